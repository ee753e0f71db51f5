// canvas.h: the data generator's drawing surface: 320 x 200 colour numbers 0..3 with integer-only shapes,
// ordered dithering, starfields and text, and the conversion to the CGA bank layout.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorth::art {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kPixels = kWidth * kHeight;
constexpr int kImageBytes = 16384;

// The colour numbers of palette 1.
constexpr uint8_t kBlack = 0, kCyan = 1, kMagenta = 2, kWhite = 3;

// The generator's own random numbers (xorshift32): fixed seeds give the same sequence everywhere.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    uint32_t next();
    // 0 .. n - 1, without modulo bias; n must be at least 1.
    uint32_t below(uint32_t n);
    // low .. high inclusive.
    int between(int low, int high) { return low + int(below(uint32_t(high - low + 1))); }

private:
    uint32_t state_;
};

// How a filled area is coloured: `high` where the 4 x 4 ordered-dither threshold lies below `level`
// (0..16), `low` elsewhere. Level 16 is solid `high`, level 0 solid `low`.
struct Paint {
    uint8_t low = kBlack;
    uint8_t high = kWhite;
    int level = 16;

    static Paint solid(uint8_t colour) { return {colour, colour, 16}; }
    static Paint dither(uint8_t low, uint8_t high, int level) { return {low, high, level}; }
    uint8_t at(int x, int y) const;
};

// The 4 x 4 ordered-dither threshold (0..15) of a pixel.
int bayer_threshold(int x, int y);

struct Canvas {
    std::array<uint8_t, kPixels> pixels{};

    uint8_t get(int x, int y) const {
        return (x >= 0 && x < kWidth && y >= 0 && y < kHeight) ? pixels[size_t(y * kWidth + x)] : 0;
    }
    // Reads and writes through the edges: the picture as a torus.
    uint8_t get_wrapped(int x, int y) const;
    void set(int x, int y, uint8_t colour) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels[size_t(y * kWidth + x)] = colour;
    }
    void set_wrapped(int x, int y, uint8_t colour);
    void paint(int x, int y, const Paint& paint) { set(x, y, paint.at(x, y)); }

    void fill(const Paint& paint);
    void fill_rect(int x, int y, int w, int h, const Paint& paint);
    void frame_rect(int x, int y, int w, int h, uint8_t colour);
    void hline(int x0, int x1, int y, uint8_t colour);
    void vline(int x, int y0, int y1, uint8_t colour);
    void line(int x0, int y0, int x1, int y1, uint8_t colour);
    // A line drawn through the edges of the torus.
    void line_wrapped(int x0, int y0, int x1, int y1, uint8_t colour);
    void circle(int cx, int cy, int r, uint8_t colour);
    void fill_circle(int cx, int cy, int r, const Paint& paint);
    void fill_ellipse(int cx, int cy, int rx, int ry, const Paint& paint);
    // A filled triangle (integer edge test).
    void fill_triangle(int x0, int y0, int x1, int y1, int x2, int y2, const Paint& paint);
    // A filled convex or concave polygon by even-odd scanlines through pixel centres.
    void fill_polygon(const std::vector<std::array<int, 2>>& points, const Paint& paint);
    // Replaces the 4-connected area of the colour at (x, y) with the paint.
    void flood_fill(int x, int y, const Paint& paint);
    // Copies a rectangle of another canvas (or of this one, when the areas do not overlap).
    void blit(const Canvas& source, int sx, int sy, int w, int h, int dx, int dy);
    // Copies the non-zero pixels of a rectangle of another canvas.
    void blit_transparent(const Canvas& source, int sx, int sy, int w, int h, int dx, int dy);
    // Every pixel of the rectangle becomes 3 - colour.
    void invert_rect(int x, int y, int w, int h);
    // Replaces one colour by another inside a rectangle.
    void recolour(int x, int y, int w, int h, uint8_t from, uint8_t to);
    bool rect_is(int x, int y, int w, int h, uint8_t colour) const;

    // Scatters stars: `count` single pixels over the rectangle, with a share of brighter crosses.
    void starfield(Random& random, int x, int y, int w, int h, int count, bool wrapped = false);

    // The machine's 8 x 8 face; returns the width drawn.
    int text(int x, int y, std::string_view text, uint8_t colour);
    // Centres 8 x 8 text on a column.
    void text_centred(int centre_x, int y, std::string_view text, uint8_t colour);
    // 8 x 8 text on a black backing one pixel larger than the text, so that no star or pattern touches it.
    void backed_text(int x, int y, std::string_view text, uint8_t colour);
    void backed_text_centred(int centre_x, int y, std::string_view text, uint8_t colour);
    // The big bold title face, with an optional shadow colour (0 means none) and the dark columns between
    // letters; returns the width drawn.
    int big_text(int x, int y, std::string_view text, uint8_t colour, uint8_t shadow = 0, int gap = 2);
    void big_text_centred(int centre_x, int y, std::string_view text, uint8_t colour, uint8_t shadow = 0);
};

int text_width(std::string_view text);
int big_text_width(std::string_view text, int gap = 2);
int big_text_height();

// The picture in the CGA bank layout: row y at (y / 2) * 80 (even) or 8192 + (y / 2) * 80 (odd), four pixels
// a byte with the leftmost in bits 7-6. The 192-byte gaps after each bank are 0.
std::array<uint8_t, kImageBytes> to_cga(const Canvas& canvas);
Canvas from_cga(const uint8_t* image);

}  // namespace vorth::art
