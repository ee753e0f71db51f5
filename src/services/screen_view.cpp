// screen_view.cpp: fitting, prescaling, colouring and screenshots of the machine's display.
#include "services/screen_view.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "services/file_writer.h"

namespace vorth {
namespace {

// The RGB colour of each index that render_indices gives in the current mode.
std::vector<uint32_t> index_colours(const Machine& machine) {
    // Mode 4 and up paint with a small palette whose entries are positions in the CGA table, so
    // each is looked up here. The text modes below 4 index the table directly and get it whole.
    const auto& cga = Machine::cga_colours();
    if (machine.video_mode() >= 4) {
        std::vector<uint32_t> colours;
        for (uint8_t n : machine.mode4_palette()) colours.push_back(cga[n]);
        return colours;
    }
    return {cga.begin(), cga.end()};
}

}  // namespace

ViewRect fit_picture(int window_width, int window_height, int integer_scale) {
    ViewRect rect;
    if (integer_scale > 0) {
        // The tighter side decides: a 1000 x 700 window allows 3 across but 2 down, so k is 2 and
        // the picture is 640 x 480 at (180, 110). When k is 0, rect.width stays 0, which sends the
        // window on to the plain fit.
        const int k = std::min(window_width / kFrameWidth, window_height / kFrameHeight);
        if (k >= 1) {
            rect.width = k * kFrameWidth;
            rect.height = k * kFrameHeight;
        }
    }
    if (rect.width == 0) {
        // Cross-multiplying in 64 bits compares the two shapes without rounding or int overflow. A
        // 1920 x 1080 window is wider than 4:3, so its height rules and the picture is 1440 x
        // 1080; otherwise the width rules.
        if (int64_t(window_width) * kFrameHeight > int64_t(window_height) * kFrameWidth) {
            rect.height = window_height;
            rect.width = int(int64_t(window_height) * kFrameWidth / kFrameHeight);
        } else {
            rect.width = window_width;
            rect.height = int(int64_t(window_width) * kFrameHeight / kFrameWidth);
        }
    }
    rect.x = (window_width - rect.width) / 2;
    rect.y = (window_height - rect.height) / 2;
    return rect;
}

WindowSize opening_window_size(int usable_width, int usable_height, int integer_scale) {
    const bool known = usable_width > 0 && usable_height > 0;
    // The narrowest window whose 4:3 picture is 1000 rows high: 1000 x 4 / 3, rounded up.
    constexpr int kWholeRowsHeight = 1000;
    // This gives 1334. The rounding up matters to fit_picture: at 1334 the height is the limit and
    // the picture gets all 1000 rows, while at 1333 the width would be the limit and leave 999.
    constexpr int kWholeRowsWidth = (kWholeRowsHeight * kFrameWidth + kFrameHeight - 1) / kFrameHeight;
    if (integer_scale <= 0 && known && usable_width >= kWholeRowsWidth && usable_height >= kWholeRowsHeight)
        return {kWholeRowsWidth, kWholeRowsHeight};
    // With a usable area of 1280 x 680, scale 3 needs 720 rows and drops to 2, giving 640 x 480.
    // The loop stops at 1, so a desktop smaller than 320 x 240 still gets a window of that size.
    int k = integer_scale > 0 ? integer_scale : 3;
    if (known)
        while (k > 1 && (k * kFrameWidth > usable_width || k * kFrameHeight > usable_height)) --k;
    return {k * kFrameWidth, k * kFrameHeight};
}

void render_display(const Machine& machine, bool blink_on, std::vector<uint8_t>& indices, DisplayPicture& picture,
                    int first_row, int end_row) {
    const size_t size = machine.video_mode() < 4 ? 640 * 200 : 320 * 200;
    // From text mode's 640 columns to graphics mode's 320 the buffers shrink with the picture: a window
    // showing the menu keeps no pages it does not use.
    if (picture.pixels.capacity() > size) {
        // Swapping with an empty vector gives the memory back, which clear or resize would not do.
        // It also leaves both sizes at 0, so the check below asks for a full redraw.
        std::vector<uint8_t>().swap(indices);
        std::vector<uint32_t>().swap(picture.pixels);
    }
    // Buffers of another size hold no earlier rows worth keeping, so the caller's partial range is
    // widened to the whole display.
    if (picture.pixels.size() != size || indices.size() != size) {
        first_row = 0;
        end_row = 200;
    }
    machine.render_indices(indices, picture.width, picture.height, blink_on, first_row, end_row);
    const std::vector<uint32_t> colours = index_colours(machine);
    std::array<uint32_t, 256> colour_of{};
    // The colours repeat through all 256 entries, so the pixel loop can look up any byte without a
    // range check. With four colours, index 5 gets colour 1.
    for (size_t i = 0; i < colour_of.size(); ++i) colour_of[i] = colours[i % colours.size()];
    picture.pixels.resize(indices.size());
    const size_t begin = size_t(std::max(first_row, 0)) * size_t(picture.width);
    // Only the rows asked for are recoloured. The others keep the colours they were given earlier,
    // so after a palette change the caller has to ask for all rows.
    const size_t end = std::min(size_t(std::max(end_row, 0)) * size_t(picture.width), indices.size());
    for (size_t i = begin; i < end; ++i) picture.pixels[i] = colour_of[indices[i]];
}

std::vector<AreaScaler::Span> AreaScaler::spans(int source, int output) {
    std::vector<Span> result(static_cast<size_t>(output));
    for (int o = 0; o < output; ++o) {
        // The output pixel covers [o, o + 1) * source / output display pixels; counted in 1/output.
        const int64_t begin = int64_t(o) * source, end = int64_t(o + 1) * source;
        Span& span = result[size_t(o)];
        span.first = int(begin / output);
        uint32_t total = 0;
        for (int64_t s = span.first; s * output < end; ++s) {
            const int64_t covered = std::min(end, (s + 1) * output) - std::max(begin, s * output);
            span.weights.push_back(uint32_t(covered * 65536 / source));
            total += span.weights.back();
        }
        span.weights.back() += 65536 - total;  // rounding: the weights add up exactly
        // Rounded to the nearest 1/256, this can reach 256 itself, which blend accepts as the
        // second colour alone.
        if (span.weights.size() == 2) span.second_256 = (span.weights[1] + 128) >> 8;
    }
    return result;
}

namespace {

// a and b mixed, b weighing w / 256: red and blue in one multiplication, green in another.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    // Red and blue share one word because a weighted sum of a channel, with the added half for
    // rounding, stays below 65536 and so never carries from blue into red. This holds only while w
    // is between 0 and 256.
    const uint32_t rb = (((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8) & 0xFF00FF;
    const uint32_t g = (((a & 0x00FF00) * v + (b & 0x00FF00) * w + 0x008000) >> 8) & 0x00FF00;
    return 0xFF000000u | rb | g;
}

// Any number of colours with weights in 1/65536 (a picture made smaller than the display).
struct Mix {
    uint64_t r = 0, g = 0, b = 0;
    void add(uint32_t c, uint64_t w) {
        r += w * ((c >> 16) & 0xFF);
        g += w * ((c >> 8) & 0xFF);
        b += w * (c & 0xFF);
    }
    uint32_t colour() const {
        auto channel = [](uint64_t v) { return uint32_t(std::min<uint64_t>(255, (v + 32768) >> 16)); };
        return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
};

}  // namespace

// Fills one row of rows_ from source_, within columns_ only, so take must have set across_,
// columns_ and the new source row before calling it.
void AreaScaler::scale_row_across(int y) {
    const uint32_t* source = &source_[size_t(y) * size_t(source_width_)];
    // A whole number of output pixels for each display pixel (the usual 960 across for 320): write_rows
    // takes the display rows themselves.
    if (multiple_) return;
    uint32_t* row = &rows_[size_t(y) * size_t(width_)];
    for (int x = columns_.first; x < columns_.end; ++x) {
        const Span& span = across_[size_t(x)];
        const size_t taps = span.weights.size();
        if (taps == 1) {
            row[x] = 0xFF000000u | source[span.first];
        } else if (taps == 2) {
            row[x] = blend(source[span.first], source[span.first + 1], span.second_256);
        } else {
            Mix mix;
            for (size_t i = 0; i < taps; ++i) mix.add(source[span.first + int(i)], span.weights[i]);
            row[x] = mix.colour();
        }
    }
}

AreaScaler::Rows AreaScaler::take(const DisplayPicture& picture, int width, int height, int first_row, int end_row,
                                  int first_column, int end_column) {
    // Keeps its own copy of the picture and compares the next one against it, so that write_rows
    // and changed_bands work from the last take. A change of either size rebuilds the weights and
    // drops that copy. The picture must not be empty, since its width is a divisor here.
    const bool resized =
        picture.width != source_width_ || picture.height != source_height_ || width != width_ || height != height_;
    if (resized) {
        source_width_ = picture.width;
        source_height_ = picture.height;
        width_ = width;
        height_ = height;
        across_ = spans(picture.width, width);
        down_ = spans(picture.height, height);
        // Only the width has to be a whole multiple: 960 for 320 gives 3, while 1334 for 320 gives
        // 0 and needs rows_. The height may still be blended, which write_rows does directly from
        // source_.
        multiple_ = width % picture.width == 0 ? width / picture.width : 0;
        rows_.assign(multiple_ ? 0 : size_t(picture.height) * size_t(width), 0);
        rows_.shrink_to_fit();
        std::vector<uint32_t>().swap(source_);
    }
    // The display rows that changed, each scaled across anew.
    int changed_first = picture.height, changed_end = 0;
    changed_.assign(size_t(picture.height), 0);
    // An empty source_, left by a resize or by scale, differs in size from the picture, so every
    // row and column is then taken as changed, whatever range the caller gave.
    const bool all = source_.size() != picture.pixels.size();
    if (all) {
        source_ = picture.pixels;
        first_row = 0;
        end_row = picture.height;
        first_column = 0;
        end_column = picture.width;
    }
    // The output columns that cover display columns [first_column, end_column).
    columns_ = {width, 0};
    for (int x = 0; x < width; ++x) {
        const Span& span = across_[size_t(x)];
        if (span.first < end_column && span.first + int(span.weights.size()) > first_column) {
            columns_.first = std::min(columns_.first, x);
            columns_.end = x + 1;
        }
    }
    for (int y = std::max(first_row, 0); y < std::min(end_row, picture.height); ++y) {
        const size_t at = size_t(y) * size_t(picture.width);
        if (!all) {
            // The whole row is compared and copied, but only columns_ is scaled again. A change
            // outside the caller's columns would enter source_ here and go unnoticed by the next
            // take, so the caller's range must hold every change.
            if (std::equal(&picture.pixels[at], &picture.pixels[at] + picture.width, &source_[at])) continue;
            std::copy(&picture.pixels[at], &picture.pixels[at] + picture.width, &source_[at]);
        }
        scale_row_across(y);
        changed_[size_t(y)] = 1;
        changed_first = std::min(changed_first, y);
        changed_end = y + 1;
    }
    if (changed_first >= changed_end) return {0, 0};
    // The output rows that cover any of them.
    Rows rows{height, 0};
    for (int y = 0; y < height; ++y) {
        const Span& span = down_[size_t(y)];
        // At 200 rows to 720, a change in display row 1 alone gives output rows [3, 8), including
        // the blended rows at both edges. The range runs from the first to the last match and may
        // hold unchanged rows, which changed_bands leaves out.
        if (span.first < changed_end && span.first + int(span.weights.size()) > changed_first) {
            rows.first = std::min(rows.first, y);
            rows.end = y + 1;
        }
    }
    return rows;
}

std::vector<AreaScaler::Rows> AreaScaler::changed_bands(Rows rows) const {
    std::vector<Rows> bands;
    for (int y = rows.first; y < rows.end; ++y) {
        const Span& span = down_[size_t(y)];
        bool changed = false;
        for (size_t j = 0; j < span.weights.size() && !changed; ++j)
            changed = size_t(span.first) + j < changed_.size() && changed_[size_t(span.first) + j] != 0;
        if (!changed) continue;
        // A changed row that directly follows the last band lengthens it, so the bands come out in
        // order, apart from each other and never empty.
        if (!bands.empty() && bands.back().end == y)
            bands.back().end = y + 1;
        else
            bands.push_back({y, y + 1});
    }
    return bands;
}

void AreaScaler::write_rows(Rows rows, uint32_t* out, int pitch, Rows columns) const {
    const int begin = std::max(columns.first, 0), end = std::min(columns.end, width_);
    for (int y = rows.first; y < rows.end; ++y) {
        const Span& span = down_[size_t(y)];
        // Row rows.first lands at the start of out, but columns keep their full offset, so out
        // must leave room for the columns before begin as well.
        uint32_t* target = out + size_t(y - rows.first) * size_t(pitch);
        const size_t taps = span.weights.size();
        if (multiple_) {
            // An output row showing the same single display row as the one above it is a copy of that
            // one (two or three of them for each display row in the default window).
            const Span& previous = down_[size_t(std::max(y - 1, 0))];
            // The first row of a call cannot be copied, because the row above it was not written
            // by this call. Both rows must also rest on one display row alone, as a blended row
            // differs from its neighbours.
            if (y > rows.first && taps == 1 && previous.weights.size() == 1 && previous.first == span.first) {
                std::copy(target - pitch + begin, target - pitch + end, target + begin);
                continue;
            }
            // Each display pixel mixed down once, then repeated across its whole output pixels.
            const int k = multiple_;
            const uint32_t* above = &source_[size_t(span.first) * size_t(source_width_)];
            auto value_at = [&](int sx) {
                if (taps == 1) return 0xFF000000u | above[sx];
                if (taps == 2) return blend(above[sx], above[sx + source_width_], span.second_256);
                Mix mix;
                for (size_t j = 0; j < taps; ++j)
                    mix.add(above[j * size_t(source_width_) + size_t(sx)], span.weights[j]);
                return mix.colour();
            };
            auto clipped = [&](int sx) {
                std::fill(target + std::max(sx * k, begin), target + std::min(sx * k + k, end), value_at(sx));
            };
            // The display pixels [lo, hi) are touched, [inner_lo, inner_hi) of them wholly.
            const int lo = begin / k, hi = (end + k - 1) / k;
            // The max keeps the inner range from running backwards when the columns lie inside one
            // display pixel. For [4, 5) it stays at 2, so the last loop does not draw pixel 1 a
            // second time.
            const int inner_lo = (begin + k - 1) / k, inner_hi = std::max(inner_lo, end / k);
            for (int sx = lo; sx < std::min(inner_lo, hi); ++sx) clipped(sx);
            if (k == 3) {
                for (int sx = inner_lo; sx < inner_hi; ++sx) {
                    const uint32_t value = value_at(sx);
                    uint32_t* three = target + 3 * sx;
                    three[0] = value;
                    three[1] = value;
                    three[2] = value;
                }
            } else {
                for (int sx = inner_lo; sx < inner_hi; ++sx) std::fill_n(target + sx * k, k, value_at(sx));
            }
            for (int sx = inner_hi; sx < hi; ++sx) clipped(sx);
            continue;
        }
        // Here the rows are already scaled across and opaque, so only the vertical weights remain
        // to be applied. Neighbouring display rows lie width_ apart in rows_.
        const uint32_t* first = &rows_[size_t(span.first) * size_t(width_)];
        if (taps == 1) {
            std::copy(first + begin, first + end, target + begin);
        } else if (taps == 2) {
            const uint32_t* second = first + width_;
            for (int x = begin; x < end; ++x) target[x] = blend(first[x], second[x], span.second_256);
        } else {
            for (int x = begin; x < end; ++x) {
                Mix mix;
                for (size_t j = 0; j < taps; ++j) mix.add(first[j * size_t(width_) + size_t(x)], span.weights[j]);
                target[x] = mix.colour();
            }
        }
    }
}

void AreaScaler::scale(const DisplayPicture& picture, int width, int height, uint32_t* out, int pitch) {
    // Emptying the copy makes take go through the whole picture. Its result is not needed, since
    // every output row is written anyway.
    source_.clear();
    take(picture, width, height);
    write_rows({0, height}, out, pitch);
}

RgbImage screenshot_image(const Machine& machine, bool blink_on) {
    std::vector<uint8_t> indices;
    DisplayPicture picture;
    render_display(machine, blink_on, indices, picture);
    // Whole display pixels across (3 for 320, 2 for 640), and the height that gives 4:3.
    RgbImage image;
    image.width = picture.width * (picture.width >= 640 ? 2 : 3);
    // Each display line becomes 3.6 rows in a 720-row image and 4.8 in a 960-row one, so some rows
    // are blends of two lines, while the columns stay whole.
    image.height = image.width * 3 / 4;
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    AreaScaler scaler;
    scaler.scale(picture, image.width, image.height, image.pixels.data(), image.width);
    // write_rows sets the top byte to 0xFF, and the image is to hold plain 0xRRGGBB.
    for (uint32_t& pixel : image.pixels) pixel &= 0xFFFFFF;
    return image;
}

IndexedImage snapshot_image(const Machine& machine) {
    IndexedImage image;
    // The blink phase is fixed, so a snapshot does not depend on when in the blink it was taken.
    machine.render_indices(image.pixels, image.width, image.height, true);
    image.palette = index_colours(machine);
    return image;
}

std::filesystem::path save_screenshot(const std::filesystem::path& directory, std::string_view png, std::string& error,
                                      const char* prefix) {
    char name[32];
    for (int n = 1; n <= 9999; ++n) {
        // The prefix is cut to 16 characters, so with four digits, the extension and the closing
        // zero the name takes at most 25 of the 32 bytes.
        std::snprintf(name, sizeof name, "%.16s%04d.png", prefix, n);
        const std::filesystem::path path = directory / name;
        std::error_code probing;
        // symlink_status looks at the link itself, so even a link to nothing counts as taken. If
        // the look fails, the name counts as free and create_new_file gets to report the reason.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, probing))) continue;
        if (create_new_file(path, png, error)) return path;
        // Taken between the look and the write (another vorth in the same folder): try the next name.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, probing))) continue;
        // The write failed although the name is still free, so the cause is not a clash of names
        // and the search ends with the error from create_new_file.
        return {};
    }
    error = std::string("every name from ") + prefix + "0001.png to " + prefix + "9999.png is taken in " +
            directory.string();
    return {};
}

}  // namespace vorth
