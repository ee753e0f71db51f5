// transitions.cpp: the screen transitions: the dissolve, the blinds, and the row, column and corner wipes.
#include "graphics/graphics.h"
#include "graphics/rows.h"

using namespace graphics_rows;

namespace {

constexpr int kBank1 = 8192;
constexpr int kCellsPerBank = 8000;
constexpr int kRowPairs = 100;
// The dissolve charges its work every this many cells, so that it shows its progress as it goes.
constexpr int kDissolveChargeCells = 32;

// Copies the cell at offset o of bank 0 (byte o of bank 0, then byte o + 8192 of bank 1).
inline void copy_cell(uint8_t* screen, const uint8_t* image, int o) {
    screen[o] = image[o];
    screen[o + kBank1] = image[o + kBank1];
}

// Copies byte columns [first, last) of image row y to the screen.
void copy_row_bytes(uint8_t* screen, const uint8_t* image, int y, int first, int last) {
    const int offset = RowOffsetTable[y];
    for (int c = first; c < last; ++c) screen[offset + c] = image[offset + c];
}

}  // namespace

void dissolve_copy(const uint8_t* image, const int16_t* order, int16_t first, int16_t last) {
    pc_charge_draw_call();
    if (!image || !order) return;
    // Only the table's own 8000 entries are read, and only offsets inside bank 0 are copied: an entry
    // outside 0..7999 would address the gaps or lie past the end of bank 1.
    const int from = first < 0 ? 0 : first;
    const int to = last > kCellsPerBank - 1 ? kCellsPerBank - 1 : last;
    uint8_t* screen = pc_screen_memory();
    int pending = 0;
    for (int i = from; i <= to; ++i) {
        const int o = order[i];
        if (o >= 0 && o < kCellsPerBank) copy_cell(screen, image, o);
        if (++pending == kDissolveChargeCells) {
            pc_charge_cell_bytes(2 * pending);
            pending = 0;
        }
    }
    if (pending > 0) pc_charge_cell_bytes(uint32_t(2 * pending));
}

void wipe_blinds(const uint8_t* image) {
    pc_charge_draw_call();
    if (!image) return;
    uint8_t* screen = pc_screen_memory();
    for (int t = 0; t < 20; ++t) {
        for (int strip = 3; strip >= 0; --strip) {
            const int c = strip * 20 + 19 - t;
            for (int n = kRowPairs - 1; n >= 0; --n) {
                const int o = n * kRowBytes + c;
                screen[kBank1 + o] = image[kBank1 + o];
                screen[o] = image[o];
            }
            pc_charge_cell_bytes(2 * kRowPairs);
        }
    }
}

void wipe_picture(const uint8_t* image, int16_t direction, int16_t delay) {
    pc_charge_draw_call();
    if (!image) return;
    const int d = direction;
    uint8_t* screen = pc_screen_memory();
    if (d == 0 || d == 3) {
        for (int i = 0; i < kRowPairs; ++i) {
            const int n = (i * d) / 3 + ((99 - i) * (3 - d)) / 3;
            for (int c = 0; c < kRowBytes; ++c) copy_cell(screen, image, n * kRowBytes + c);
            pc_charge_block_bytes(2 * kRowBytes);
            if (delay > 0) pc_charge_loop_iterations(uint32_t(delay));
        }
    } else if (d == 1 || d == 2) {
        for (int i = 0; i < kRowBytes; ++i) {
            const int c = (d - 1) * i + (2 - d) * (79 - i);
            for (int j = 0; j < kRowPairs; ++j) {
                const int n = (d - 1) * j + (2 - d) * (99 - j);
                copy_cell(screen, image, n * kRowBytes + c);
            }
            pc_charge_cell_bytes(2 * kRowPairs);
            if (delay > 0) pc_charge_loop_iterations(uint32_t(delay));
        }
    }
}

void wipe_growing_rectangle(const uint8_t* image) {
    pc_charge_draw_call();
    if (!image) return;
    uint8_t* screen = pc_screen_memory();
    for (int t = 0; t < 40; ++t) {
        const int c = 2 * t;
        const int r = 5 * (t + 1);
        // The two new byte columns, down to the new bottom row.
        for (int y = 0; y < r; ++y) copy_row_bytes(screen, image, y, c, c + 2);
        pc_charge_cell_bytes(uint32_t(2 * r));
        // The five new rows, from byte column c - 1 down to 0.
        for (int y = r - 5; y < r; ++y) {
            const int offset = RowOffsetTable[y];
            for (int b = c - 1; b >= 0; --b) screen[offset + b] = image[offset + b];
        }
        if (c > 0) pc_charge_cell_bytes(uint32_t(5 * c));
    }
}

void wipe_up_rows(const uint8_t* image, int16_t delay) {
    pc_charge_draw_call();
    if (!image) return;
    uint8_t* screen = pc_screen_memory();
    for (int n = kRowPairs - 1; n >= 0; --n) {
        copy_row_bytes(screen, image, 2 * n + 1, 0, kRowBytes);
        pc_charge_block_bytes(kRowBytes);
        busy_delay(delay);
        copy_row_bytes(screen, image, 2 * n, 0, kRowBytes);
        pc_charge_block_bytes(kRowBytes);
        busy_delay(delay);
    }
}

void wipe_from_corner(const uint8_t* image) {
    pc_charge_draw_call();
    if (!image) return;
    uint8_t* screen = pc_screen_memory();
    for (int j = 1; j < kRowBytes; ++j) {
        for (int c = 0; c < j; ++c) {
            for (int n = 0; n < j; ++n) copy_cell(screen, image, n * kRowBytes + c);
            pc_charge_cell_bytes(uint32_t(2 * j));
        }
    }
}
