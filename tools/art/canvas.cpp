// canvas.cpp: the drawing primitives of the data generator, all in integer arithmetic.
#include "canvas.h"

#include <algorithm>
#include <cstdlib>

namespace vorth::art {

// The shifts and XORs never turn a non-zero state into zero, which would repeat for ever; the
// constructor replaces a zero seed for that reason.
uint32_t Random::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// For n = 10, 2^32 leaves remainder 6, so the top 6 values are redrawn and 4294967290, a multiple
// of 10, remain. A redraw uses up an extra number of the sequence.
uint32_t Random::below(uint32_t n) {
    // Rejects the top part of the range that would make some results more likely than others.
    const uint32_t limit = uint32_t(0xFFFFFFFFu - (0xFFFFFFFFu % n + 1) % n);
    uint32_t value = next();
    while (value > limit) value = next();
    return value % n;
}

int bayer_threshold(int x, int y) {
    // Each of 0..15 occurs once, so level k turns exactly k pixels of every 4 x 4 block to `high`.
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The pattern is tied to the canvas position, not to the shape, so neighbouring fills with the
    // same paint join without a seam.
    return kBayer[y & 3][x & 3];
}

uint8_t Paint::at(int x, int y) const { return bayer_threshold(x, y) < level ? high : low; }

namespace {
int wrap(int value, int size) {
    // The remainder takes the sign of `value`: -1 % 320 is -1, which the next line turns into 319.
    const int r = value % size;
    return r < 0 ? r + size : r;
}
}  // namespace

uint8_t Canvas::get_wrapped(int x, int y) const { return pixels[size_t(wrap(y, kHeight) * kWidth + wrap(x, kWidth))]; }

void Canvas::set_wrapped(int x, int y, uint8_t colour) {
    pixels[size_t(wrap(y, kHeight) * kWidth + wrap(x, kWidth))] = colour;
}

void Canvas::fill(const Paint& paint) { fill_rect(0, 0, kWidth, kHeight, paint); }

// Clipping is left to set(), so the rectangle may hang over the edges; a width or height of 0 or
// less draws nothing.
void Canvas::fill_rect(int x, int y, int w, int h, const Paint& paint) {
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) this->paint(column, row, paint);
}

void Canvas::frame_rect(int x, int y, int w, int h, uint8_t colour) {
    hline(x, x + w - 1, y, colour);
    hline(x, x + w - 1, y + h - 1, colour);
    vline(x, y, y + h - 1, colour);
    vline(x + w - 1, y, y + h - 1, colour);
}

// Both ends are drawn, in whichever order they are given.
void Canvas::hline(int x0, int x1, int y, uint8_t colour) {
    if (x0 > x1) std::swap(x0, x1);
    for (int x = x0; x <= x1; ++x) set(x, y, colour);
}

void Canvas::vline(int x, int y0, int y1, uint8_t colour) {
    if (y0 > y1) std::swap(y0, y1);
    for (int y = y0; y <= y1; ++y) set(x, y, colour);
}

namespace {
// Calls `plot` for each point from start to end, both included. From (0, 0) to (4, 2) that gives
// (0,0), (1,1), (2,1), (3,2), (4,2).
template <typename Plot>
void bresenham(int x0, int y0, int x1, int y1, Plot plot) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        plot(x0, y0);
        if (x0 == x1 && y0 == y1) break;
        // Taken once before both tests, so that the x step's change to `error` cannot affect the y
        // decision; when both pass, the step is diagonal.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}
}  // namespace

void Canvas::line(int x0, int y0, int x1, int y1, uint8_t colour) {
    bresenham(x0, y0, x1, y1, [&](int x, int y) { set(x, y, colour); });
}

void Canvas::line_wrapped(int x0, int y0, int x1, int y1, uint8_t colour) {
    // Only the plotted points are wrapped, so ends beyond the edge set the direction: x from 318
    // to 322 colours 318, 319, 0, 1 and 2.
    bresenham(x0, y0, x1, y1, [&](int x, int y) { set_wrapped(x, y, colour); });
}

// Walks one eighth of the circle and mirrors it; `error` tells when x must shrink. Radius 3 visits
// (3,0), (3,1) and (2,2); radius 0 sets just the centre.
void Canvas::circle(int cx, int cy, int r, uint8_t colour) {
    int x = r, y = 0, error = 1 - r;
    while (x >= y) {
        const int points[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (const auto& p : points) set(cx + p[0], cy + p[1], colour);
        ++y;
        if (error < 0) {
            error += 2 * y + 1;
        } else {
            --x;
            error += 2 * (y - x) + 1;
        }
    }
}

void Canvas::fill_circle(int cx, int cy, int r, const Paint& paint) { fill_ellipse(cx, cy, r, r, paint); }

void Canvas::fill_ellipse(int cx, int cy, int rx, int ry, const Paint& paint) {
    // A pixel belongs when (dx / rx)^2 + (dy / ry)^2 <= 1, tested in integers with a half-pixel allowance.
    const int64_t rx2 = int64_t(rx) * rx, ry2 = int64_t(ry) * ry;
    // With radii 4 and 2 the limit is 64 + 5 = 69, so offset (1, 2), which scores 68, is included.
    // The products grow with the fourth power of the radii, hence 64 bits.
    const int64_t limit = rx2 * ry2 + (rx2 + ry2) / 4;
    for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx)
            if (int64_t(dx) * dx * ry2 + int64_t(dy) * dy * rx2 <= limit) this->paint(cx + dx, cy + dy, paint);
}

void Canvas::fill_triangle(int x0, int y0, int x1, int y1, int x2, int y2, const Paint& paint) {
    fill_polygon({{x0, y0}, {x1, y1}, {x2, y2}}, paint);
}

void Canvas::fill_polygon(const std::vector<std::array<int, 2>>& points, const Paint& paint) {
    if (points.size() < 3) return;
    int top = points[0][1], bottom = points[0][1];
    for (const auto& p : points) {
        top = std::min(top, p[1]);
        bottom = std::max(bottom, p[1]);
    }
    std::vector<int> crossings;
    for (int y = top; y <= bottom; ++y) {
        // Scanline through the pixel centre y + 1/2, in units of half pixels to stay in integers.
        const int64_t scan = 2 * int64_t(y) + 1;
        crossings.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % points.size()];
            const int64_t ay = 2 * int64_t(a[1]), by = 2 * int64_t(b[1]);
            // Doubled vertices are even and `scan` is odd, so no scanline passes through a vertex.
            // Horizontal edges are skipped here, which keeps `den` from being 0.
            if ((ay <= scan) == (by <= scan)) continue;
            // x at the scanline, times 2, rounded toward the left: compared with pixel centres below.
            const int64_t num = 2 * int64_t(a[0]) * (by - ay) + 2 * int64_t(b[0] - a[0]) * (scan - ay);
            const int64_t den = by - ay;
            crossings.push_back(int(num / den));
        }
        // Edges are met in outline order, so the crossings must be sorted before they are paired
        // into inside spans.
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels whose centre 2x + 1 lies between the two crossings.
            const int from = (crossings[i]) / 2;
            // A square from 0 to 4 has crossings 0 and 8, giving pixels 0..3; the centre of pixel
            // 4, at 9, lies outside.
            const int to = (crossings[i + 1] - 1) / 2;
            for (int x = from; x <= to; ++x) this->paint(x, y, paint);
        }
    }
}

void Canvas::flood_fill(int x, int y, const Paint& paint) {
    const uint8_t from = get(x, y);
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
    // A dithered paint may write the starting colour back, so colour alone cannot show that a
    // pixel is done; without this record the loop might never end.
    std::vector<uint8_t> seen(kPixels, 0);
    std::vector<std::array<int, 2>> stack{{x, y}};
    while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        if (px < 0 || px >= kWidth || py < 0 || py >= kHeight) continue;
        const size_t at = size_t(py * kWidth + px);
        // Neighbours are pushed unchecked and a pixel can be on the stack several times; the tests
        // after popping discard the surplus.
        if (seen[at] || pixels[at] != from) continue;
        seen[at] = 1;
        pixels[at] = paint.at(px, py);
        stack.push_back({px + 1, py});
        stack.push_back({px - 1, py});
        stack.push_back({px, py + 1});
        stack.push_back({px, py - 1});
    }
}

// Source pixels outside the other canvas read as 0, so they are copied as black.
void Canvas::blit(const Canvas& source, int sx, int sy, int w, int h, int dx, int dy) {
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) set(dx + column, dy + row, source.get(sx + column, sy + row));
}

void Canvas::blit_transparent(const Canvas& source, int sx, int sy, int w, int h, int dx, int dy) {
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
            if (const uint8_t c = source.get(sx + column, sy + row)) set(dx + column, dy + row, c);
}

// Swaps 0 with 3 and 1 with 2, so a second call restores the picture.
void Canvas::invert_rect(int x, int y, int w, int h) {
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) set(column, row, uint8_t(3 - get(column, row)));
}

void Canvas::recolour(int x, int y, int w, int h, uint8_t from, uint8_t to) {
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            if (get(column, row) == from) set(column, row, to);
}

// Pixels outside the canvas count as colour 0, and an empty rectangle gives true.
bool Canvas::rect_is(int x, int y, int w, int h, uint8_t colour) const {
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            if (get(column, row) != colour) return false;
    return true;
}

void Canvas::starfield(Random& random, int x, int y, int w, int h, int count, bool wrapped) {
    for (int i = 0; i < count; ++i) {
        const int sx = x + int(random.below(uint32_t(w)));
        const int sy = y + int(random.below(uint32_t(h)));
        // All three numbers are drawn before the kind is looked at, so neither the kind of star
        // nor `wrapped` alters the positions of later ones. Both w and h must be at least 1.
        const uint32_t kind = random.below(100);
        auto put = [&](int px, int py, uint8_t c) { wrapped ? set_wrapped(px, py, c) : set(px, py, c); };
        if (kind < 55) {
            put(sx, sy, kCyan);
        } else if (kind < 80) {
            put(sx, sy, kWhite);
        } else if (kind < 92) {
            put(sx, sy, kMagenta);
        } else {
            // A bright star: a white centre with a small cross.
            put(sx, sy, kWhite);
            // The arms may reach one pixel outside the given rectangle.
            put(sx - 1, sy, kCyan);
            put(sx + 1, sy, kCyan);
            put(sx, sy - 1, kCyan);
            put(sx, sy + 1, kCyan);
        }
    }
}

std::array<uint8_t, kImageBytes> to_cga(const Canvas& canvas) {
    std::array<uint8_t, kImageBytes> image{};
    for (int y = 0; y < kHeight; ++y) {
        // Row 3, for example, starts at 1 * 80 + 8192 = 8272.
        const int row = (y / 2) * 80 + (y % 2) * 8192;
        for (int x = 0; x < kWidth; ++x) {
            const int shift = 6 - 2 * (x % 4);
            // The OR relies on the image starting as zeros. Colour 2 at x = 5 goes into byte 1 of
            // the row, shifted by 4, as 0x20.
            image[size_t(row + x / 4)] |= uint8_t((canvas.get(x, y) & 3) << shift);
        }
    }
    return image;
}

// Undoes to_cga. The last byte read is 8192 + 99 * 80 + 79 = 16191, so `image` must hold at least
// 16192 bytes; the gaps after the banks are not read.
Canvas from_cga(const uint8_t* image) {
    Canvas canvas;
    for (int y = 0; y < kHeight; ++y) {
        const int row = (y / 2) * 80 + (y % 2) * 8192;
        for (int x = 0; x < kWidth; ++x) canvas.set(x, y, uint8_t((image[row + x / 4] >> (6 - 2 * (x % 4))) & 3));
    }
    return canvas;
}

}  // namespace vorth::art
