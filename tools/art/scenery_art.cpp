// scenery_art.cpp: the training range in space (bkg, bkg2) and the academy base seen from above
// (vrtbase, vb2). Each pair is one scene in two versions: the view alternates between them every frame,
// so what differs between the two twinkles. Both scenes wrap round their edges without a seam: every
// shape is drawn through the edges and the noise wraps.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "common_art.h"
#include "layout.h"
#include "pictures.h"

namespace vorth::art {

namespace {

int contrast(int n, int gain) { return std::clamp(128 + (n - 128) * gain, 0, 255); }

void wrapped_disc(Canvas& c, int cx, int cy, int r, const Paint& paint) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (dx * dx + dy * dy <= r * r + r / 2) c.set_wrapped(cx + dx, cy + dy, paint.at(cx + dx, cy + dy));
}

// ---- Space -------------------------------------------------------------------------------------------------

void nebula(Canvas& c) {
    WrappedNoise noise(0x4E4542u);
    WrappedNoise detail(0x4E4543u);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int n = contrast(noise.at(x, y), 3);
            const int d = contrast(detail.at(x * 2, y * 2), 2);
            if (n > 150) {
                const int level = std::min(5, (n - 150) / 20 + 1 + (d > 200 ? 1 : 0));
                c.set(x, y, Paint::dither(kBlack, kMagenta, level).at(x, y));
                if (n > 240 && d > 170 && bayer_threshold(x + 1, y + 2) == 0) c.set(x, y, kCyan);
            }
        }
}

void stars(Canvas& c, bool second) {
    Random random(0x57A125u);
    for (int i = 0; i < 230; ++i) {
        const int x = int(random.below(kWidth)), y = int(random.below(kHeight));
        const uint32_t kind = random.below(100);
        // One star in four twinkles: it changes brightness between the two pictures.
        const bool twinkles = random.below(4) == 0;
        const bool flip = second && twinkles;
        if (kind < 60) {
            c.set_wrapped(x, y, flip ? kMagenta : kCyan);
        } else if (kind < 88) {
            c.set_wrapped(x, y, flip ? kCyan : kWhite);
        } else {
            c.set_wrapped(x, y, kWhite);
            if (!flip) {
                c.set_wrapped(x - 1, y, kCyan);
                c.set_wrapped(x + 1, y, kCyan);
                c.set_wrapped(x, y - 1, kCyan);
                c.set_wrapped(x, y + 1, kCyan);
            }
        }
    }
}

int isqrt(int64_t v) {
    int64_t r = 0;
    while ((r + 1) * (r + 1) <= v) ++r;
    return int(r);
}

void ringed_planet(Canvas& c, int cx, int cy, int r) {
    // The ring's far half behind the planet, then the planet, then the near half in front of it.
    const int rx = r * 2, ry = r / 3;
    auto ring = [&](bool near) {
        for (int band = 0; band < 3; ++band) {
            const int bx = rx - band * 3, by = ry - band;
            for (int dx = -bx; dx <= bx; ++dx) {
                const int dy = isqrt(int64_t(by) * by * (int64_t(bx) * bx - int64_t(dx) * dx) / (int64_t(bx) * bx));
                const int y = near ? cy + dy : cy - dy;
                const bool behind = dx * dx + (y - cy) * (y - cy) <= r * r;
                if (!near && behind) continue;
                c.set_wrapped(cx + dx, y, band == 1 ? kWhite : band == 0 ? kCyan : kMagenta);
            }
        }
    };
    ring(false);
    lit_planet(c, cx, cy, r, true);
    ring(true);
}

Canvas space(bool second) {
    Canvas c;
    nebula(c);
    stars(c, second);
    ringed_planet(c, 196, 118, 24);
    // A small grey moon, cratered, across the range.
    wrapped_disc(c, 36, 40, 9, Paint::dither(kBlack, kCyan, 9));
    wrapped_disc(c, 34, 38, 6, Paint::dither(kCyan, kWhite, 6));
    wrapped_disc(c, 39, 43, 2, Paint::solid(kCyan));
    wrapped_disc(c, 31, 36, 1, Paint::solid(kCyan));
    // A range beacon near the start of the view: a marker buoy with a light that blinks.
    const int bx = 118, by = 104;
    c.vline(bx, by - 4, by + 4, kCyan);
    c.hline(bx - 3, bx + 3, by, kCyan);
    c.set(bx, by, second ? kMagenta : kWhite);
    c.set(bx, by - 5, second ? kBlack : kWhite);
    return c;
}

// ---- The base ----------------------------------------------------------------------------------------------

// The grid's path, as its centre passes: from (60, 33) 80 right, 40 down, 56 right, 48 down, 64 left and
// 24 up, ending over the pad.
constexpr int kPath[][2] = {{78, 45}, {158, 45}, {158, 85}, {214, 85}, {214, 133}, {150, 133}, {150, 109}};

void ground(Canvas& c) {
    WrappedNoise noise(0x6A0D1u);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int n = contrast(noise.at(x, y), 3);
            const int level = n < 80 ? 0 : n < 160 ? 1 : n < 220 ? 2 : 4;
            c.set(x, y, Paint::dither(kBlack, kMagenta, level).at(x, y));
        }
    // Craters: a dark rim above, a lit rim below.
    Random random(0xC4A7E4u);
    for (int i = 0; i < 16; ++i) {
        const int x = int(random.below(kWidth)), y = int(random.below(kHeight)), r = random.between(3, 7);
        for (int dx = -r; dx <= r; ++dx) {
            const int dy = isqrt(int64_t(r) * r - int64_t(dx) * dx) / 2;
            c.set_wrapped(x + dx, y - dy, kMagenta);
            if (std::abs(dx) < r) c.set_wrapped(x + dx, y + dy, kCyan);
        }
    }
}

// A roof seen from above: light top and left edges, dark bottom and right, a shadow to the lower right.
void building(Canvas& c, int x, int y, int w, int h) {
    c.fill_rect(x + 3, y + 3, w, h, Paint::solid(kBlack));
    c.fill_rect(x, y, w, h, Paint::dither(kBlack, kCyan, 8));
    c.hline(x, x + w - 1, y, kWhite);
    c.vline(x, y, y + h - 1, kWhite);
    c.hline(x + 1, x + w - 1, y + h - 1, kMagenta);
    c.vline(x + w - 1, y + 1, y + h - 1, kMagenta);
    for (int i = x + 4; i < x + w - 3; i += 6) c.vline(i, y + 2, y + h - 3, kCyan);
}

void dome(Canvas& c, int cx, int cy, int r) {
    c.fill_circle(cx + 3, cy + 3, r, Paint::solid(kBlack));
    c.fill_circle(cx, cy, r, Paint::dither(kBlack, kCyan, 10));
    c.fill_circle(cx - r / 3, cy - r / 3, r / 2, Paint::dither(kCyan, kWhite, 8));
    c.circle(cx, cy, r, kCyan);
}

// The apron of the landing field: dark plating with a dotted grid, round the grid's whole path.
void apron(Canvas& c) {
    const Rect a = {52, 26, 188, 130};
    c.fill_rect(a.x, a.y, a.w, a.h, Paint::dither(kBlack, kCyan, 1));
    for (int x = a.x; x < a.x + a.w; x += 2) {
        c.set(x, a.y, kCyan);
        c.set(x, a.y + a.h - 1, kCyan);
    }
    for (int y = a.y; y < a.y + a.h; y += 2) {
        c.set(a.x, y, kCyan);
        c.set(a.x + a.w - 1, y, kCyan);
    }
    for (int x = a.x + 20; x < a.x + a.w; x += 24)
        for (int y = a.y + 4; y < a.y + a.h - 2; y += 4) c.set(x, y, kMagenta);
}

void landing_pad(Canvas& c) {
    // The pad under the touchdown place, 28 x 12, with its corner lights dark until the craft is down.
    const Place p = kTouchdown;
    c.fill_rect(p.x - 3, p.y - 3, 34, 18, Paint::solid(kBlack));
    c.frame_rect(p.x - 2, p.y - 2, 32, 16, kCyan);
    c.fill_rect(p.x, p.y, 28, 12, Paint::dither(kBlack, kCyan, 4));
    c.frame_rect(p.x, p.y, 28, 12, kWhite);
    c.hline(p.x + 9, p.x + 18, p.y + 6, kWhite);
    c.vline(p.x + 13, p.y + 3, p.y + 9, kWhite);
    c.vline(p.x + 14, p.y + 3, p.y + 9, kWhite);
    for (int lx : {p.x + 1, p.x + 22})
        for (int ly : {p.y + 1, p.y + 10}) c.set(lx, ly, kMagenta);
}

void approach_path(Canvas& c, bool second) {
    // A dark lane along the grid's path with dotted edges and a row of lights down its middle; alternate
    // lights show in the two pictures, so they run along the lane.
    for (size_t i = 0; i + 1 < std::size(kPath); ++i) {
        const int x0 = std::min(kPath[i][0], kPath[i + 1][0]), x1 = std::max(kPath[i][0], kPath[i + 1][0]);
        const int y0 = std::min(kPath[i][1], kPath[i + 1][1]), y1 = std::max(kPath[i][1], kPath[i + 1][1]);
        c.fill_rect(x0 - 5, y0 - 5, x1 - x0 + 11, y1 - y0 + 11, Paint::solid(kBlack));
    }
    for (size_t i = 0; i + 1 < std::size(kPath); ++i) {
        const int x0 = std::min(kPath[i][0], kPath[i + 1][0]), x1 = std::max(kPath[i][0], kPath[i + 1][0]);
        const int y0 = std::min(kPath[i][1], kPath[i + 1][1]), y1 = std::max(kPath[i][1], kPath[i + 1][1]);
        for (int x = x0 - 5; x <= x1 + 5; x += 2)
            for (int y = y0 - 5; y <= y1 + 5; y += 2) {
                const bool edge = x == x0 - 5 || x >= x1 + 4 || y == y0 - 5 || y >= y1 + 4;
                if (!edge) continue;
                // Only where the lane's border meets ground, not another stretch of the lane.
                bool inside_other = false;
                for (size_t j = 0; j + 1 < std::size(kPath); ++j) {
                    if (j == i) continue;
                    const int ax = std::min(kPath[j][0], kPath[j + 1][0]) - 5,
                              bx = std::max(kPath[j][0], kPath[j + 1][0]) + 5;
                    const int ay = std::min(kPath[j][1], kPath[j + 1][1]) - 5,
                              by = std::max(kPath[j][1], kPath[j + 1][1]) + 5;
                    if (x > ax && x < bx && y > ay && y < by) inside_other = true;
                }
                if (!inside_other) c.set(x, y, kCyan);
            }
    }
    int count = 0;
    for (size_t i = 0; i + 1 < std::size(kPath); ++i) {
        const int x0 = kPath[i][0], y0 = kPath[i][1], x1 = kPath[i + 1][0], y1 = kPath[i + 1][1];
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int s = 0; s < steps; s += 8, ++count) {
            const int x = x0 + (x1 - x0) * s / steps, y = y0 + (y1 - y0) * s / steps;
            const bool lit = (count % 2 == 0) != second;
            c.set(x, y, lit ? kWhite : kMagenta);
            if (lit) {
                c.set(x - 1, y, kCyan);
                c.set(x + 1, y, kCyan);
                c.set(x, y - 1, kCyan);
                c.set(x, y + 1, kCyan);
            }
        }
    }
}

Canvas base(bool second) {
    Canvas c;
    ground(c);
    // A runway across the base, through the wrap.
    for (int x = 0; x < kWidth; ++x) {
        for (int y = 168; y < 182; ++y) c.set(x, y, kBlack);
        c.set(x, 168, kCyan);
        c.set(x, 181, kCyan);
        if ((x / 8) % 2 == 0) c.set(x, 174, kWhite);
        if ((x / 8) % 2 == 0) c.set(x, 175, kWhite);
    }
    apron(c);
    // Hangars and domes of the academy round the field.
    building(c, 8, 40, 34, 18);
    building(c, 12, 100, 28, 40);
    dome(c, 276, 44, 12);
    dome(c, 300, 84, 7);
    building(c, 252, 112, 48, 24);
    c.backed_text(256, 120, "VORTH", kWhite);
    building(c, 92, 186, 40, 12);
    building(c, 196, 186, 28, 12);
    dome(c, 30, 154, 6);
    building(c, 96, 2, 40, 14);
    building(c, 180, 4, 24, 12);
    approach_path(c, second);
    landing_pad(c);
    // Beacons on the roofs blink in turn.
    c.set(26, 40, second ? kMagenta : kWhite);
    c.set(276, 112, second ? kWhite : kMagenta);
    c.set(116, 2, second ? kWhite : kMagenta);
    return c;
}

}  // namespace

Canvas draw_scenery_a(const PictureSet&) { return space(false); }
Canvas draw_scenery_b(const PictureSet&) { return space(true); }
Canvas draw_base_a(const PictureSet&) { return base(false); }
Canvas draw_base_b(const PictureSet&) { return base(true); }

}  // namespace vorth::art
