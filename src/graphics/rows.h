// rows.h: the engine's own helpers for aiming at image rows and keeping every access inside the row aimed at.
//
// Not part of the engine's interface: only the files of this folder include it.
#pragma once

#include <cstdint>

#include "graphics/graphics.h"

namespace graphics_rows {

// Bytes in one pixel row.
constexpr int kRowBytes = 80;

// Per slot, H row starts beside each of the two row arrays: element i is the first byte of the image row
// that row address i was aimed into (null for an empty row). A row address may lie left or right of its
// row (a draw at a negative x, a shifted shape); only the bytes inside the row are touched.
extern uint8_t** shape_source_row_starts[kShapeSlots];
extern uint8_t** shape_target_row_starts[kShapeSlots];

// Byte column of pixel column x: ColumnByteTable inside the screen, rounded down outside it.
inline int byte_column(int x) { return x >= 0 && x < 320 ? ColumnByteTable[x] : x >> 2; }
// x mod 4, rounded down for a negative x, so that byte_column(x) * 4 + pixel_in_byte(x) = x.
inline int pixel_in_byte(int x) { return x & 3; }
// Row y of an image starting at image, or null for no image or a row outside 0..199.
inline uint8_t* image_row(uint8_t* image, int y) {
    return image && y >= 0 && y < 200 ? image + RowOffsetTable[y] : nullptr;
}
inline const uint8_t* image_row(const uint8_t* image, int y) {
    return image && y >= 0 && y < 200 ? image + RowOffsetTable[y] : nullptr;
}
// Row y of screen memory, or null outside rows 0..199.
inline uint8_t* screen_row(int y) { return y >= 0 && y < 200 ? RowPointerTable[y] : nullptr; }
// y reduced into 0..199 (the vertical wrap of the images, taken as often as needed).
inline int wrap_row(int y) { return ((y % 200) + 200) % 200; }
// x reduced into 0..319 (the horizontal wrap of the images).
inline int wrap_pixel_column(int x) { return ((x % 320) + 320) % 320; }

// An address column bytes from a row start, which may lie outside the row: kept as a number until used.
inline uint8_t* offset_address(uint8_t* row_start, intptr_t column) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(row_start) + uintptr_t(column));
}
// The column of an address within the row that starts at row_start (negative or past 79 when outside).
inline intptr_t column_in_row(const uint8_t* address, const uint8_t* row_start) {
    return intptr_t(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(row_start));
}

// A packed block (rows of `width` bytes one after another) clipped to the screen: a negative x or y moves
// to 0 and shortens the block, an overhang on the right or at the bottom is cut.
// The visible bytes keep their places in the block: skip_bytes and skip_rows are the parts cut off on the
// left and at the top.
struct ClippedBlock {
    int left, top, width, height, skip_bytes, skip_rows;
};
inline ClippedBlock clip_block_to_screen(int x, int y, int width, int height) {
    ClippedBlock b{x, y, width, height, x < 0 ? -x / 4 : 0, y < 0 ? -y : 0};
    if (b.left < 0) {
        b.width += b.left / 4;
        b.left = 0;
    }
    if (b.left + 4 * b.width > 320) b.width -= (b.left + 4 * b.width - 320) / 4;
    if (b.top < 0) {
        b.height += b.top;
        b.top = 0;
    }
    if (b.top + b.height > 200) b.height = 200 - b.top;
    return b;
}

// The part [first, last) of bytes j in [from, to) for which two row columns column_a + j and column_b + j
// both lie inside a row (0..79); empty when first >= last.
struct ByteRun {
    intptr_t first, last;
};
inline ByteRun clip_run(intptr_t from, intptr_t to, intptr_t column_a, intptr_t column_b) {
    intptr_t first = from, last = to;
    if (first < -column_a) first = -column_a;
    if (first < -column_b) first = -column_b;
    if (last > kRowBytes - column_a) last = kRowBytes - column_a;
    if (last > kRowBytes - column_b) last = kRowBytes - column_b;
    return {first, last};
}

// True for a ShapeId of the tables.
inline bool valid_shape(int id) { return id >= 0 && id < kShapeSlots; }
// Rows that the slot's arrays hold: H, or 0 when the slot has none (never claimed, released, or H < 1).
inline int shape_rows(int id) {
    return shape_source_rows[id] && shape_target_rows[id] && shape_source_row_starts[id] && shape_target_row_starts[id]
               ? shape_height[id]
               : 0;
}

// Forgets the shape tables: every column back to zero, no row arrays (the machine has reclaimed them).
void reset_shape_tables();

}  // namespace graphics_rows
