// shapes.cpp: the shape tables, claiming and aiming windows onto images, scrolling screen rows, XOR blocks.
#include <cstring>

#include "graphics/graphics.h"
#include "graphics/rows.h"

using namespace graphics_rows;

int16_t shape_source_x[kShapeSlots];
int16_t shape_source_y[kShapeSlots];
int16_t shape_target_x[kShapeSlots];
int16_t shape_target_y[kShapeSlots];
int16_t shape_wrap_column[kShapeSlots];
int16_t shape_width[kShapeSlots];
int16_t shape_height[kShapeSlots];
uint8_t** shape_source_rows[kShapeSlots];
uint8_t** shape_target_rows[kShapeSlots];
int16_t shape_count;

namespace graphics_rows {

uint8_t** shape_source_row_starts[kShapeSlots];
uint8_t** shape_target_row_starts[kShapeSlots];

void reset_shape_tables() {
    std::memset(shape_source_x, 0, sizeof shape_source_x);
    std::memset(shape_source_y, 0, sizeof shape_source_y);
    std::memset(shape_target_x, 0, sizeof shape_target_x);
    std::memset(shape_target_y, 0, sizeof shape_target_y);
    std::memset(shape_wrap_column, 0, sizeof shape_wrap_column);
    std::memset(shape_width, 0, sizeof shape_width);
    std::memset(shape_height, 0, sizeof shape_height);
    for (int s = 0; s < kShapeSlots; ++s) {
        shape_source_rows[s] = shape_target_rows[s] = nullptr;
        shape_source_row_starts[s] = shape_target_row_starts[s] = nullptr;
    }
    shape_count = 0;
}

}  // namespace graphics_rows

namespace {

// Frees the row arrays of a slot and forgets them, so that a draw of a released slot finds no rows instead
// of freed memory.
void free_slot_rows(int s) {
    pc_farfree(shape_source_rows[s]);
    pc_farfree(shape_target_rows[s]);
    pc_farfree(shape_source_row_starts[s]);
    pc_farfree(shape_target_row_starts[s]);
    shape_source_rows[s] = shape_target_rows[s] = nullptr;
    shape_source_row_starts[s] = shape_target_row_starts[s] = nullptr;
}

// 79 - x / 4 when a row of W bytes from pixel column x reaches the right edge, else -1.
int16_t wrap_column_for(int x, int width) { return int16_t(x + 4 * width >= 320 ? 79 - x / 4 : -1); }

uint8_t** allocate_rows(int rows) { return static_cast<uint8_t**>(pc_farcalloc(size_t(rows) * sizeof(uint8_t*))); }

// Aims the rows of one side at pixel column x of image, row i at image row y + i, wrapping vertically.
void aim_wrapped(uint8_t** rows, uint8_t** starts, int count, uint8_t* image, int x, int y) {
    const int column = ColumnByteTable[wrap_pixel_column(x)];
    for (int i = 0; i < count; ++i) {
        starts[i] = image_row(image, wrap_row(y + i));
        rows[i] = starts[i] ? starts[i] + column : nullptr;
    }
}

}  // namespace

int16_t register_shape(uint8_t* image, int16_t x, int16_t y, int16_t width, int16_t height) {
    if (shape_count == kShapeSlots) {
        pc_print("No More Shape Room In Tables\n");
        return 0;
    }
    const int16_t s = shape_count;
    // Far memory for the row arrays does not run out on this machine; if it ever did, the slot is still
    // claimed but holds no rows, and every draw of it does nothing.
    if (height > 0) {
        shape_source_rows[s] = allocate_rows(height);
        shape_target_rows[s] = allocate_rows(height);
        shape_source_row_starts[s] = allocate_rows(height);
        shape_target_row_starts[s] = allocate_rows(height);
        if (!shape_source_rows[s] || !shape_target_rows[s] || !shape_source_row_starts[s] ||
            !shape_target_row_starts[s])
            free_slot_rows(s);
    }
    // Windows sit on the image's cylinder: a column outside 0..319 is taken round it.
    const int column_x = wrap_pixel_column(x);
    shape_wrap_column[s] = wrap_column_for(column_x, width);
    shape_width[s] = width;
    shape_height[s] = height;
    const int rows = shape_rows(s);
    for (int i = 0; i < rows; ++i) {
        // No vertical wrap here: rows past the image stay empty.
        uint8_t* start = image_row(image, y + i);
        shape_source_row_starts[s][i] = start;
        shape_source_rows[s][i] = start ? start + ColumnByteTable[column_x] : nullptr;
    }
    shape_source_x[s] = x;
    shape_source_y[s] = y;
    shape_count = int16_t(s + 1);
    return s;
}

void release_shapes() {
    for (int s = 0; s < shape_count; ++s) free_slot_rows(s);
}

void set_shape_source(uint8_t* image, int16_t id, int16_t x, int16_t y) {
    if (!valid_shape(id)) return;
    shape_wrap_column[id] = wrap_column_for(wrap_pixel_column(x), shape_width[id]);
    aim_wrapped(shape_source_rows[id], shape_source_row_starts[id], shape_rows(id), image, x, y);
    shape_source_x[id] = x;
    shape_source_y[id] = y;
}

void set_shape_target(uint8_t* image, int16_t id, int16_t x, int16_t y) {
    if (!valid_shape(id)) return;
    shape_wrap_column[id] = wrap_column_for(wrap_pixel_column(x), shape_width[id]);
    aim_wrapped(shape_target_rows[id], shape_target_row_starts[id], shape_rows(id), image, x, y);
}

void scroll_rows_up(int16_t first, int16_t last, int16_t distance) {
    pc_charge_draw_call();
    for (int r = first; r <= last; ++r) {
        const uint8_t* from = screen_row(r);
        uint8_t* to = screen_row(r - distance);
        if (!from || !to) continue;
        for (int b = 0; b < kRowBytes; ++b) to[b] = from[b];
        pc_charge_block_bytes(kRowBytes);
    }
}

void xor_block_to_screen(const uint8_t* source, int16_t x, int16_t y, int16_t width, int16_t height) {
    const ClippedBlock b = clip_block_to_screen(x, y, width, height);
    pc_charge_draw_call();
    if (!source || b.width <= 0 || b.height <= 0) return;
    const int column = ColumnByteTable[b.left];
    for (int i = 0; i < b.height; ++i) {
        uint8_t* start = screen_row(b.top + i);
        if (!start) continue;
        uint8_t* row = start + column;
        const uint8_t* from = source + (b.skip_rows + i) * width + b.skip_bytes;
        for (int j = 0; j < b.width; ++j) row[j] ^= from[j];
        pc_charge_block_bytes(uint32_t(b.width));
    }
}
