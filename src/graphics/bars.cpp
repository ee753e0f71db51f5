// bars.cpp: the edge-mask tables, XOR and clear bars, single pixels, stepping lines and boxes.
#include "graphics/graphics.h"
#include "graphics/rows.h"

using namespace graphics_rows;

const uint8_t lead_keep_masks[4] = {0xFF, 0xC0, 0xF0, 0xFC};
const uint8_t clear_keep_masks[4] = {0x00, 0xC0, 0xF0, 0xFC};
const uint8_t shift_in_bits[4] = {0, 2, 4, 6};
const uint8_t shift_out_bits[4] = {8, 6, 4, 2};
const uint8_t tail_keep_masks[4] = {0xFF, 0x3F, 0x0F, 0x03};

namespace {

// Offset in screen memory of bar row y. The bars step through screen memory by address (each row 8192
// bytes on, or 8112 back, from the one before), so rows 200..203 fall into the 192 unseen bytes after each
// bank; a row that would run over the end of its bank, and any row above the screen, is -1: not drawn.
int bar_row_offset(int y) {
    if (y < 0) return -1;
    const int pair = y / 2;
    if ((pair + 1) * kRowBytes > 8192) return -1;
    return pair * kRowBytes + (y & 1) * 8192;
}

// Walks the H rows of a bar of W bytes from pixel (x, y); for each row calls edge(byte, first or last),
// middle(byte) for the W - 1 whole bytes in between, on the bytes inside the row.
template <typename First, typename Middle, typename Last>
void bar_rows(int width, int height, int x, int y, First first, Middle middle, Last last) {
    pc_charge_draw_call();
    if (width <= 0) return;
    uint8_t* screen = pc_screen_memory();
    const int column = x >> 2;
    for (int m = 0; m < height; ++m) {
        const int offset = bar_row_offset(y + m);
        if (offset < 0) continue;
        uint8_t* row = screen + offset;
        for (int j = 0; j <= width; ++j) {
            const int c = column + j;
            if (c < 0 || c >= kRowBytes) continue;
            if (j == 0)
                first(row[c]);
            else if (j == width)
                last(row[c]);
            else
                middle(row[c]);
        }
        pc_charge_block_bytes(uint32_t(width + 1));
    }
}

}  // namespace

void xor_bar(int16_t pattern, int16_t width, int16_t height, int16_t x, int16_t y) {
    const int s = pixel_in_byte(x);
    const uint8_t p = uint8_t(pattern);
    const uint8_t lead = uint8_t(p >> shift_in_bits[s]);
    const uint8_t tail = uint8_t(shift_out_bits[s] < 8 ? p << shift_out_bits[s] : 0);
    bar_rows(
        width, height, x, y, [&](uint8_t& t) { t ^= lead; }, [&](uint8_t& t) { t ^= p; },
        [&](uint8_t& t) { t ^= tail; });
}

void clear_bar(int16_t width, int16_t height, int16_t x, int16_t y) {
    const int s = pixel_in_byte(x);
    bar_rows(
        width, height, x, y, [&](uint8_t& t) { t &= clear_keep_masks[s]; }, [](uint8_t& t) { t = 0; },
        [&](uint8_t& t) { t &= tail_keep_masks[s]; });
}

void plot_pixel(int16_t colour, int16_t x, int16_t y) {
    pc_charge_cell_bytes(1);
    if (x < 0 || x >= 320 || y < 0 || y >= 200) return;
    uint8_t& target = pc_screen_memory()[(y - y % 2) * 40 + (y % 2) * 8192 + x / 4];
    const uint8_t value = colour >= 0 && colour <= 3 ? uint8_t(colour * 64) : 0;
    const int k = 2 * (x % 4);
    target &= uint8_t(~(0xC0 >> k));
    if (colour != 0) target |= uint8_t(value >> k);
}

void draw_line(int16_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    pc_charge_draw_call();
    const double dx = double(x2) - double(x1);
    const double dy = double(y2) - double(y1);
    // A zero difference along the main direction gives step 0: the loop then plots the single point
    // (x1, y1), the whole of what such a line can show.
    if (dx >= dy) {
        const int step = dx != 0 ? int(10.0 * dy / dx) : 0;
        int y = y1, a = 0;
        for (int x = x1; x <= x2; ++x) {
            plot_pixel(colour, int16_t(x), int16_t(y));
            a += step;
            if (a >= 10) {
                ++y;
                a -= 10;
            }
        }
    } else {
        const int step = dy != 0 ? int(10.0 * dx / dy) : 0;
        int x = x1, a = 0;
        for (int y = y1; y <= y2; ++y) {
            plot_pixel(colour, int16_t(x), int16_t(y));
            a += step;
            if (a >= 10) {
                ++x;
                a -= 10;
            }
        }
    }
}

void draw_box(int16_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    draw_line(colour, x1, y1, x2, y1);
    draw_line(colour, x1, y2, x2, y2);
    draw_line(colour, x1, y1, x1, y2);
    draw_line(colour, x2, y1, x2, y2);
}

void fill_box(int16_t fill, int16_t outline, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    draw_box(outline, x1, y1, x2, y2);
    for (int y = y1 + 1; y <= y2 - 1; ++y) draw_line(fill, x1, int16_t(y), x2, int16_t(y));
}
