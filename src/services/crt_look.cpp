// crt_look.cpp: scanlines, beam spread and phosphor glow, through tables made once for each size.
#include "services/crt_look.h"

#include <algorithm>
#include <cmath>
#include <map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
// Where the processor has AVX2 (most of those of the last ten years), the window's rows are written eight
// pixels at a time; the page's WebAssembly has its 128-bit SIMD only.
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__) && (defined(__GNUC__) || defined(__clang__))
#define VORTH_CRT_AVX2 1
#include <immintrin.h>
#endif

namespace vorth {
namespace {

// The strengths, chosen by looking at the menu, the crawl and the combat at 960 x 720 and larger.
//
// The beam's height, as the standard deviation of its profile in display lines: a dim beam is thin and
// leaves a dark gap between its line and the next; a bright one is wider and fills the gap in part, so
// bright pictures keep their brightness and dim ones show their lines clearly.
constexpr double kBeamSigmaDim = 0.22;
constexpr double kBeamSigmaBright = 0.31;
// How far a bright line's rows may be raised to make up for its middle, which cannot be shown brighter
// than white: enough to keep a picture of bright colours nearly as bright as the sharp one, not so much
// that the gaps between bright lines close.
constexpr double kMostGain = 1.05;
// Across a line, a lit pixel's light spreads into its dark neighbours: at most this share of it in the
// output pixel next to the edge, falling off over this many display pixels. Taken as the brighter of the
// neighbour's light and the pixel's own, channel by channel, so colours never mix into grey.
constexpr double kSpreadShare = 0.45;
constexpr double kSpreadReach = 0.3;
// The phosphor's glow after the beam has left a pixel: it falls to 1/e in this time, and counts as dark
// below this channel value. The beam comes back once a refresh: what a pixel showed before it changed is
// a refresh older in the first frame that shows the change, so a blinking bar's old state is a faint
// ghost for a frame or two, never a second picture as bright as the new one.
constexpr double kGlowSeconds = 0.006;
constexpr int kDarkBelow = 6;
constexpr double kRefreshSeconds = 1.0 / 60.0;

inline uint32_t channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Each channel the brighter of a and b.
inline uint32_t brighter(uint32_t a, uint32_t b) {
    return std::max(a & 0xFF0000, b & 0xFF0000) | std::max(a & 0xFF00, b & 0xFF00) | std::max(a & 0xFF, b & 0xFF);
}

// True when a is brighter than b in some channel.
inline bool brighter_somewhere(uint32_t a, uint32_t b) { return brighter(a, b) != (b & 0xFFFFFF); }

// c dimmed to w / 256 (w at most 256).
inline uint32_t dimmed(uint32_t c, uint32_t w) {
    return ((((c & 0xFF00FF) * w) >> 8) & 0xFF00FF) | ((((c & 0xFF00) * w) >> 8) & 0xFF00);
}

// a and b mixed, b weighing w / 256.
inline uint32_t mixed(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    const uint32_t rb = (((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8) & 0xFF00FF;
    const uint32_t g = (((a & 0x00FF00) * v + (b & 0x00FF00) * w + 0x008000) >> 8) & 0x00FF00;
    return rb | g;
}

// The share of a beam centred at `centre` with standard deviation `sigma` that falls in [a, b).
double gaussian_share(double a, double b, double centre, double sigma) {
    const double k = 1.0 / (sigma * std::sqrt(2.0));
    return 0.5 * (std::erf((b - centre) * k) - std::erf((a - centre) * k));
}

// The share of a flat line [centre - 0.5, centre + 0.5) that falls in [a, b).
double box_share(double a, double b, double centre) {
    return std::max(0.0, std::min(b, centre + 0.5) - std::max(a, centre - 0.5));
}

}  // namespace

std::optional<Look> parse_look(std::string_view word) {
    if (word == "sharp") return Look::sharp;
    if (word == "crt") return Look::crt;
    return std::nullopt;
}

const char* look_name(Look look) { return look == Look::crt ? "crt" : "sharp"; }

int CrtLook::scanline_strength_256(int source_height, int height) {
    // Output rows to a display line, in 1/256: 2 rows give 0, 3 rows and more give 256.
    const int64_t rows_256 = int64_t(height) * 256 / std::max(source_height, 1);
    return int(std::clamp<int64_t>(rows_256 - 512, 0, 256));
}

void CrtLook::build_row_tables(int source_height, int height) {
    const double strength = scanline_strength_256(source_height, height) / 256.0;
    const double span = double(source_height) / height;  // display lines one output row covers
    down_.assign(size_t(height), {});
    shapes_.clear();
    // The shapes by where the row starts within its line (in 1/1024) and the side of its neighbour.
    std::map<int, int> shape_of;
    struct Shares {
        double own[256], neighbour[256];
    };
    std::vector<Shares> shares;
    for (int y = 0; y < height; ++y) {
        const double top = y * span, centre = top + span / 2;
        const int line = std::clamp(int(centre), 0, source_height - 1);
        const bool above = centre - line < 0.5;
        Row& row = down_[size_t(y)];
        row.line = line;
        row.neighbour = above ? line - 1 : line + 1;
        if (row.neighbour < 0 || row.neighbour >= source_height) row.neighbour = -1;
        const int key = int(std::lround((top - line) * 1024)) * 2 + (above ? 1 : 0);
        const auto [at, fresh] = shape_of.emplace(key, int(shares.size()));
        row.shape = at->second;
        if (!fresh) continue;
        // Relative to the row's line, which spans [0, 1); the neighbour's centre is a line away.
        const double a = top - line, b = a + span, own_centre = 0.5, neighbour_centre = above ? -0.5 : 1.5;
        Shares s{};
        for (int v = 0; v < 256; ++v) {
            const double sigma = kBeamSigmaDim + (kBeamSigmaBright - kBeamSigmaDim) * v / 255.0;
            auto share = [&](double c) {
                return ((1 - strength) * box_share(a, b, c) + strength * gaussian_share(a, b, c, sigma)) / span;
            };
            s.own[v] = v * share(own_centre);
            s.neighbour[v] = v * share(neighbour_centre);
        }
        shares.push_back(s);
    }
    // The two nearest lines carry nearly all of a row's light; the rest (the beams further away) is made
    // up so that a flat field keeps its brightness on average over the rows of this height.
    std::vector<int> uses(shares.size(), 0);
    for (const Row& row : down_) ++uses[size_t(row.shape)];
    // Where the beam's middle would be brighter than a channel can show, the rest of its rows take up
    // some of the difference (as a bright line blooms), up to kMostGain.
    std::vector<double> gain(256, 1.0);
    for (int v = 1; v < 256; ++v) {
        auto shown = [&](double g) {
            double total = 0;
            for (size_t k = 0; k < shares.size(); ++k)
                total += uses[k] * std::min(255.0, g * (shares[k].own[v] + shares[k].neighbour[v]));
            return total;
        };
        double low = 0.5, high = kMostGain;
        for (int step = 0; step < 30; ++step) {
            const double g = (low + high) / 2;
            (shown(g) < double(v) * height ? low : high) = g;
        }
        gain[size_t(v)] = low;
    }
    // Each table fitted as a*v + b*v*v/256 by least squares, channel values counted as they come in
    // pictures (all of them alike).
    auto fit = [](const double* values, const std::vector<double>& gains, int16_t& a, int16_t& b) {
        double xx = 0, xy = 0, yy = 0, xt = 0, yt = 0;
        for (int v = 0; v < 256; ++v) {
            const double x = v, y = double(v * v >> 8), t = values[v] * gains[size_t(v)];
            xx += x * x;
            xy += x * y;
            yy += y * y;
            xt += x * t;
            yt += y * t;
        }
        const double det = xx * yy - xy * xy;
        a = int16_t(std::lround(std::clamp((xt * yy - yt * xy) / det * 512, -32000.0, 32000.0)));
        b = int16_t(std::lround(std::clamp((yt * xx - xt * xy) / det * 512, -32000.0, 32000.0)));
    };
    shapes_.resize(shares.size());
    for (size_t k = 0; k < shares.size(); ++k) {
        RowShape& shape = shapes_[k];
        fit(shares[k].own, gain, shape.own, shape.own_squared);
        fit(shares[k].neighbour, gain, shape.neighbour, shape.neighbour_squared);
    }
}

void CrtLook::build_tables(int source_width, int source_height, int width, int height) {
    source_width_ = source_width;
    source_height_ = source_height;
    width_ = width;
    height_ = height;
    across_.assign(size_t(width), {});
    const double span = double(source_width) / width;  // display pixels one output column covers
    for (int x = 0; x < width; ++x) {
        Column& column = across_[size_t(x)];
        const double left = x * span, right = left + span, centre = left + span / 2;
        column.pixel = std::clamp(int(centre), 0, source_width - 1);
        // Enlarged less than twice, a column that straddles two pixels mixes them, as the sharp scaler does.
        if (span > 0.5) {
            const int first = std::clamp(int(left), 0, source_width - 1);
            const double into_next = std::clamp(right - (first + 1), 0.0, span);
            column.pixel = first;
            if (first + 1 < source_width) column.next_256 = uint16_t(std::lround(into_next / span * 256));
        }
        const double from_left = centre - column.pixel, from_right = column.pixel + 1 - centre;
        auto spread = [](double distance) {
            return uint16_t(
                std::lround(256 * kSpreadShare * std::exp(-(distance / kSpreadReach) * (distance / kSpreadReach))));
        };
        column.left_256 = column.pixel > 0 ? spread(from_left) : 0;
        column.right_256 = column.pixel + 1 < source_width ? spread(from_right) : 0;
    }
    // Where each display pixel's columns end; runs of whole columns when no column mixes two pixels.
    runs_ = span <= 0.5;
    pixel_end_.assign(size_t(source_width), 0);
    for (int x = 0; x < width; ++x) pixel_end_[size_t(across_[size_t(x)].pixel)] = x + 1;
    column_of_.assign(size_t(source_width) + 1, width);
    for (int x = width - 1; x >= 0; --x) column_of_[size_t(across_[size_t(x)].pixel)] = x;
    for (int q = source_width - 1; q >= 0; --q)
        column_of_[size_t(q)] = std::min(column_of_[size_t(q)], column_of_[size_t(q) + 1]);
    build_row_tables(source_height, height);
    beams_.assign(size_t(source_height) * size_t(width), 0xFF000000u);
}

void CrtLook::make_beam_row(int y, int first, int end) {
    const uint32_t* glow = &glow_[size_t(y) * size_t(source_width_)];
    uint32_t* beam = &beams_[size_t(y) * size_t(width_)];
    // Enlarged twice or more, each display pixel is a run of whole columns: where no neighbour is brighter
    // in any channel (the usual case: its neighbours' colour, or darker ones) the run is that colour, with
    // no spread to reckon, since a neighbour's light spread is never brighter than the neighbour.
    if (runs_ && first < end) {
        const int limit = across_[size_t(end - 1)].pixel;
        for (int x = first; x < end;) {
            // The display pixels of one colour from here on: their columns are that colour, but for those of
            // a pixel at either end whose neighbour beyond is brighter.
            const int pixel = across_[size_t(x)].pixel;
            const uint32_t colour = glow[pixel];
            int last = pixel;
            while (last < limit && glow[last + 1] == colour) ++last;
            const int stop = std::min(end, pixel_end_[size_t(last)]);
            int fill_from = x, fill_to = stop;
            if (pixel > 0 && brighter_somewhere(glow[pixel - 1], colour))
                fill_from = std::min(stop, pixel_end_[size_t(pixel)]);
            if (last + 1 < source_width_ && brighter_somewhere(glow[last + 1], colour))
                fill_to = std::max(fill_from, last > 0 ? pixel_end_[size_t(last) - 1] : 0);
            for (; x < fill_from; ++x) beam[x] = spread_column(glow, across_[size_t(x)]);
            std::fill(beam + fill_from, beam + fill_to, colour);
            for (x = fill_to; x < stop; ++x) beam[x] = spread_column(glow, across_[size_t(x)]);
        }
        return;
    }
    for (int x = first; x < end; ++x) beam[x] = spread_column(glow, across_[size_t(x)]);
}

// One output column of a line's beam: its display pixel (mixed with the next where the column straddles
// two), and the light of its neighbours spread into it.
uint32_t CrtLook::spread_column(const uint32_t* glow, const Column& column) {
    const uint32_t pixel = glow[column.pixel];
    uint32_t own = pixel;
    if (column.next_256) own = mixed(own, glow[column.pixel + 1], column.next_256);
    // A neighbour of the pixel's own colour adds nothing to it (the usual case).
    if (column.left_256 && (column.next_256 || glow[column.pixel - 1] != pixel))
        own = brighter(own, dimmed(glow[column.pixel - 1], column.left_256));
    if (column.right_256 && (column.next_256 || glow[column.pixel + 1] != pixel))
        own = brighter(own, dimmed(glow[column.pixel + 1], column.right_256));
    return own;
}

CrtLook::CrtLook() {
    for (int frames = 0; frames <= kLongestFade; ++frames) {
        const double kept = std::exp(-frames * kRefreshSeconds / kGlowSeconds);
        for (int v = 0; v < 256; ++v) {
            const int left = frames == 0 ? v : int(v * kept);
            fall_[size_t(frames)][size_t(v)] = uint8_t(left < kDarkBelow ? 0 : left);
        }
    }
}

CrtLook::Rows CrtLook::take(const DisplayPicture& picture, int width, int height, double seconds, int first_row,
                            int end_row, int first_column, int end_column) {
    const int sw = picture.width, sh = picture.height;
    if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0) return {0, 0};
    const bool resized = sw != source_width_ || sh != source_height_ || width != width_ || height != height_;
    if (resized) build_tables(sw, sh, width, height);
    changed_.assign(size_t(sh), 0);
    if (resized || source_.size() != picture.pixels.size()) {
        // Everything anew, with no fade from whatever was shown before.
        source_ = picture.pixels;
        glow_ = source_;
        fading_.assign(size_t(sh), 0);
        fading_rows_ = 0;
        shown_seconds_ = seconds;
        std::fill(changed_.begin(), changed_.end(), 1);
        line_columns_.assign(size_t(sh), Rows{0, width});
        for (int y = 0; y < sh; ++y) make_beam_row(y, 0, width);
        columns_ = {0, width};
        return {0, height};
    }
    first_row = std::max(first_row, 0);
    end_row = std::min(end_row, sh);
    first_column = std::max(first_column, 0);
    end_column = std::min(end_column, sw);
    // The refreshes since the last take (0: the same frame again), and the phosphor's fall over them, as
    // a table from a channel's glow to what is left of it.
    const double elapsed = seconds - shown_seconds_;
    int frames = elapsed > 0 ? int(std::lround(elapsed / kRefreshSeconds)) : 0;
    // The refresh after a change, when the picture has not changed again, shows its faint ghost once more
    // rather than a frame of its own that only takes the ghost away: the next change (due within a refresh
    // in the crawl and in combat) or the refresh after takes it away, two refreshes of fall at once. The
    // ghost is a sixteenth of the light at most.
    if (frames == 1 && fading_rows_ > 0 && !held_ &&
        !picture_changed(picture, first_row, end_row, first_column, end_column)) {
        held_ = true;
        columns_ = {0, 0};
        return {0, 0};
    }
    held_ = false;
    if (frames > kLongestFade || elapsed < 0) {
        frames = kLongestFade;
        shown_seconds_ = seconds;
    } else {
        shown_seconds_ += frames * kRefreshSeconds;
    }
    // A pixel that fades goes on from its last frame; one that has just changed was lit at the last
    // refresh, which the screen repeats while the picture stands still.
    const uint8_t* fading_fall = fall_[size_t(frames)].data();
    const uint8_t* changed_fall = fall_[size_t(std::min(frames, 1))].data();

    int changed_first = sw, changed_end = 0;
    line_columns_.resize(size_t(sh));
    for (int y = 0; y < sh; ++y) {
        const bool looked_at = y >= first_row && y < end_row;
        if (!looked_at && !fading_[size_t(y)]) continue;
        const size_t at = size_t(y) * size_t(sw);
        const uint32_t* target = &picture.pixels[at];
        uint32_t* source = &source_[at];
        uint32_t* glow = &glow_[at];
        // Fading lines are looked at whole; otherwise only the columns that may have changed.
        const int begin = fading_[size_t(y)] ? 0 : first_column, end = fading_[size_t(y)] ? sw : end_column;
        // A line that does not fade glows as its picture: unchanged, it has nothing to do.
        if (!fading_[size_t(y)] && (begin >= end || std::equal(target + begin, target + end, source + begin))) continue;
        bool still_fading = false;
        int line_first = sw, line_end = 0;
        for (int x = begin; x < end; ++x) {
#ifdef __SSE2__
            // Four pixels at a time that show their picture and did not change (most of a changed line).
            if (looked_at && (x & 3) == 0)
                while (x + 4 <= end) {
                    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + x));
                    const __m128i same =
                        _mm_and_si128(_mm_cmpeq_epi32(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x))),
                                      _mm_cmpeq_epi32(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(glow + x))));
                    if (_mm_movemask_epi8(same) != 0xFFFF) break;
                    x += 4;
                }
            if (x >= end) break;
#endif
            const uint32_t now = looked_at ? target[x] : source[x];
            const uint32_t before = glow[x];
            if (now == before && now == source[x]) continue;
            uint32_t after;
            // The beam lights what is brighter at once; what went darker glows on, a frame older.
            const uint8_t* fall = now != source[x] ? changed_fall : fading_fall;
            after = brighter(now, uint32_t(fall[channel(before, 16)]) << 16 | uint32_t(fall[channel(before, 8)]) << 8 |
                                      fall[channel(before, 0)]);
            source[x] = now;
            if (after != now) still_fading = true;
            if (after == before) continue;
            glow[x] = after;
            changed_[size_t(y)] = 1;
            line_first = std::min(line_first, x);
            line_end = x + 1;
        }
        if (line_first < line_end) {
            // The output columns whose own pixel or a neighbour's changed in this line.
            line_columns_[size_t(y)] = {column_of_[size_t(std::max(line_first - 1, 0))],
                                        column_of_[size_t(std::min(line_end + 1, sw))]};
            changed_first = std::min(changed_first, line_first);
            changed_end = std::max(changed_end, line_end);
        }
        if (fading_[size_t(y)] != uint8_t(still_fading)) {
            fading_rows_ += still_fading ? 1 : -1;
            fading_[size_t(y)] = still_fading;
        }
    }
    if (changed_first >= changed_end) {
        columns_ = {0, 0};
        return {0, 0};
    }
    // The output columns whose own pixel or a neighbour's changed, in any line.
    columns_ = {column_of_[size_t(std::max(changed_first - 1, 0))], column_of_[size_t(std::min(changed_end + 1, sw))]};
    for (int y = 0; y < sh; ++y)
        if (changed_[size_t(y)]) make_beam_row(y, line_columns_[size_t(y)].first, line_columns_[size_t(y)].end);
    Rows rows{height, 0};
    for (int y = 0; y < height; ++y) {
        const Row& row = down_[size_t(y)];
        if (changed_[size_t(row.line)] || (row.neighbour >= 0 && changed_[size_t(row.neighbour)])) {
            rows.first = std::min(rows.first, y);
            rows.end = y + 1;
        }
    }
    return rows;
}

bool CrtLook::picture_changed(const DisplayPicture& picture, int first_row, int end_row, int first_column,
                              int end_column) const {
    if (first_column >= end_column) return false;
    for (int y = first_row; y < end_row; ++y) {
        const size_t at = size_t(y) * size_t(picture.width);
        if (!std::equal(&picture.pixels[at + size_t(first_column)], &picture.pixels[at + size_t(end_column)],
                        &source_[at + size_t(first_column)]))
            return true;
    }
    return false;
}

CrtLook::Rows CrtLook::band_columns(Rows band) const {
    Rows columns{width_, 0};
    for (int y = std::max(band.first, 0); y < std::min(band.end, height_); ++y)
        for (const int line : {down_[size_t(y)].line, down_[size_t(y)].neighbour})
            if (line >= 0 && changed_[size_t(line)]) {
                columns.first = std::min(columns.first, line_columns_[size_t(line)].first);
                columns.end = std::max(columns.end, line_columns_[size_t(line)].end);
            }
    return columns.first < columns.end ? columns : Rows{0, 0};
}

std::vector<CrtLook::Rows> CrtLook::changed_bands(Rows rows) const {
    std::vector<Rows> bands;
    for (int y = std::max(rows.first, 0); y < std::min(rows.end, height_); ++y) {
        const Row& row = down_[size_t(y)];
        if (!changed_[size_t(row.line)] && !(row.neighbour >= 0 && changed_[size_t(row.neighbour)])) continue;
        if (!bands.empty() && bands.back().end == y)
            bands.back().end = y + 1;
        else
            bands.push_back({y, y + 1});
    }
    return bands;
}

namespace {

// One channel of an output row: a * v + b * (v * v >> 8), a and b in 1/512, as the SIMD lanes reckon it.
inline int share(int v, int a, int b) { return ((v << 7) * a >> 16) + (((v * v >> 8) << 7) * b >> 16); }

#ifdef VORTH_CRT_AVX2
// Sixteen channels in 16-bit lanes, as write_rows' lanes reckons eight.
__attribute__((target("avx2"), always_inline)) inline __m256i lanes_avx2(__m256i v, __m256i w, __m256i va, __m256i vb,
                                                                         __m256i vc, __m256i vd) {
    const __m256i v2 = _mm256_srli_epi16(_mm256_mullo_epi16(v, v), 8);
    const __m256i w2 = _mm256_srli_epi16(_mm256_mullo_epi16(w, w), 8);
    __m256i sum = _mm256_add_epi16(_mm256_mulhi_epi16(_mm256_slli_epi16(v, 7), va),
                                   _mm256_mulhi_epi16(_mm256_slli_epi16(v2, 7), vb));
    sum = _mm256_add_epi16(sum, _mm256_mulhi_epi16(_mm256_slli_epi16(w, 7), vc));
    return _mm256_add_epi16(sum, _mm256_mulhi_epi16(_mm256_slli_epi16(w2, 7), vd));
}

// Columns [x, end) of an output row, eight at a time, as write_rows' SSE2 loop reckons them four at a time
// (the same integer steps, so the same pixels), column x into target[x - out_column]; returns the first
// column left for it.
__attribute__((target("avx2"))) int write_row_avx2(const uint32_t* own, const uint32_t* other, uint32_t* target,
                                                   int out_column, int x, int end, int a, int b, int c, int d,
                                                   bool rgba) {
    const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i colour = _mm256_set1_epi32(0xFFFFFF);
    const __m256i green_alpha = _mm256_set1_epi32(int(0xFF00FF00u)), low_byte = _mm256_set1_epi32(0xFF),
                  third_byte = _mm256_set1_epi32(0xFF0000);
    const __m256i va = _mm256_set1_epi16(int16_t(a)), vb = _mm256_set1_epi16(int16_t(b));
    const __m256i vc = _mm256_set1_epi16(int16_t(c)), vd = _mm256_set1_epi16(int16_t(d));
    for (; x + 8 <= end; x += 8) {
        const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(own + x));
        const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(other + x));
        if (_mm256_testz_si256(_mm256_or_si256(o, n), colour)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + (x - out_column)), opaque);
            continue;
        }
        // Unpacked and packed again within each 128-bit half: the pixels stay in their order.
        const __m256i low = lanes_avx2(_mm256_unpacklo_epi8(o, zero), _mm256_unpacklo_epi8(n, zero), va, vb, vc, vd);
        const __m256i high = lanes_avx2(_mm256_unpackhi_epi8(o, zero), _mm256_unpackhi_epi8(n, zero), va, vb, vc, vd);
        __m256i eight = _mm256_or_si256(_mm256_packus_epi16(low, high), opaque);
        if (rgba)
            eight = _mm256_or_si256(_mm256_and_si256(eight, green_alpha),
                                    _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(eight, 16), low_byte),
                                                    _mm256_and_si256(_mm256_slli_epi32(eight, 16), third_byte)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + (x - out_column)), eight);
    }
    return x;
}

// Asked once, at start-up (the processor's features read first, whatever the order of initialisers).
const bool kHasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

}  // namespace

void CrtLook::write_rows(Rows rows, uint32_t* out, int pitch, Rows columns, Pixels pixels, int out_column,
                         bool changed_only) const {
    const bool rgba = pixels == Pixels::rgba_bytes;
    const int first = std::max(columns.first, 0), last = std::min(columns.end, width_);
    if (first >= last) return;
    for (int y = rows.first; y < rows.end; ++y) {
        const Row& row = down_[size_t(y)];
        int begin = first, end = last;
        if (changed_only) {
            // Only the columns where the row's line or its neighbour changed: the others show as they did.
            Rows changed{width_, 0};
            for (const int line : {row.line, row.neighbour})
                if (line >= 0 && changed_[size_t(line)]) {
                    changed.first = std::min(changed.first, line_columns_[size_t(line)].first);
                    changed.end = std::max(changed.end, line_columns_[size_t(line)].end);
                }
            begin = std::max(begin, changed.first);
            end = std::min(end, changed.end);
            if (begin >= end) continue;
        }
        const RowShape& shape = shapes_[size_t(row.shape)];
        const bool alone = row.neighbour < 0 || (shape.neighbour == 0 && shape.neighbour_squared == 0);
        const uint32_t* own = &beams_[size_t(row.line) * size_t(width_)];
        const uint32_t* other = alone ? own : &beams_[size_t(row.neighbour) * size_t(width_)];
        const int a = shape.own, b = shape.own_squared, c = alone ? 0 : shape.neighbour,
                  d = alone ? 0 : shape.neighbour_squared;
        // Column x goes to target[x - out_column].
        uint32_t* target = out + size_t(y - rows.first) * size_t(pitch);
        int x = begin;
#ifdef VORTH_CRT_AVX2
        if (kHasAvx2) x = write_row_avx2(own, other, target, out_column, x, end, a, b, c, d, rgba);
#endif
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int(0xFF000000u));
        const __m128i colour = _mm_set1_epi32(0xFFFFFF);
        const __m128i green_alpha = _mm_set1_epi32(int(0xFF00FF00u)), low_byte = _mm_set1_epi32(0xFF),
                      third_byte = _mm_set1_epi32(0xFF0000);
        const __m128i va = _mm_set1_epi16(int16_t(a)), vb = _mm_set1_epi16(int16_t(b));
        const __m128i vc = _mm_set1_epi16(int16_t(c)), vd = _mm_set1_epi16(int16_t(d));
        // Eight channels (two pixels) in 16-bit lanes: v << 7 times a coefficient, the high half kept.
        auto lanes = [&](__m128i v, __m128i w) {
            const __m128i v2 = _mm_srli_epi16(_mm_mullo_epi16(v, v), 8), w2 = _mm_srli_epi16(_mm_mullo_epi16(w, w), 8);
            __m128i sum =
                _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(v, 7), va), _mm_mulhi_epi16(_mm_slli_epi16(v2, 7), vb));
            sum = _mm_add_epi16(sum, _mm_mulhi_epi16(_mm_slli_epi16(w, 7), vc));
            return _mm_add_epi16(sum, _mm_mulhi_epi16(_mm_slli_epi16(w2, 7), vd));
        };
        for (; x + 4 <= end; x += 4) {
            const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + x));
            const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + x));
            // Black under both beams (most of the game's pictures) stays black.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(o, n), colour), zero)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target + (x - out_column)), opaque);
                continue;
            }
            const __m128i low = lanes(_mm_unpacklo_epi8(o, zero), _mm_unpacklo_epi8(n, zero));
            const __m128i high = lanes(_mm_unpackhi_epi8(o, zero), _mm_unpackhi_epi8(n, zero));
            __m128i four = _mm_or_si128(_mm_packus_epi16(low, high), opaque);
            // R and B change places (little-endian words 0xFFBBGGRR).
            if (rgba)
                four = _mm_or_si128(_mm_and_si128(four, green_alpha),
                                    _mm_or_si128(_mm_and_si128(_mm_srli_epi32(four, 16), low_byte),
                                                 _mm_and_si128(_mm_slli_epi32(four, 16), third_byte)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + (x - out_column)), four);
        }
#endif
        for (; x < end; ++x) {
            const uint32_t o = own[x], n = other[x];
            uint32_t pixel = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const int v = int(channel(o, shift)), w = int(channel(n, shift));
                pixel |= uint32_t(std::clamp(share(v, a, b) + share(w, c, d), 0, 255)) << (rgba ? 16 - shift : shift);
            }
            target[x - out_column] = pixel;
        }
    }
}

}  // namespace vorth
