// blitters.cpp: the sprite blitters: the eight window blitters, the shifted draws and shifts, erase, moves.
#include "graphics/graphics.h"
#include "graphics/rows.h"

using namespace graphics_rows;

namespace {

enum class WrapSide { source, target };
enum class ByteOp { copy, exclusive_or, mask_and, merge_or, grab };

void apply(ByteOp op, uint8_t& source, uint8_t& target) {
    switch (op) {
        case ByteOp::copy: target = source; break;
        case ByteOp::exclusive_or: target ^= source; break;
        case ByteOp::mask_and: target &= source; break;
        case ByteOp::merge_or: target |= source; break;
        case ByteOp::grab: source = target; break;
    }
}

// Aims the target rows of a slot at pixel column x, rows y .. y + H - 1 of image (no wrap; rows past the
// image stay empty). A null image with on_screen aims into screen memory.
void retarget_rows(int id, uint8_t* image, bool on_screen, int x, int y) {
    const int rows = shape_rows(id);
    const int column = byte_column(x);
    for (int i = 0; i < rows; ++i) {
        uint8_t* start = on_screen ? screen_row(y + i) : image_row(image, y + i);
        shape_target_row_starts[id][i] = start;
        shape_target_rows[id][i] = start ? offset_address(start, column) : nullptr;
    }
}

// One window blit: for each row, bytes 0 .. w (w the wrap column) straight on, then the rest with the
// wrapping side's address 80 bytes back, i.e. from byte column 0 of the same image row. Bytes whose source
// or target would fall outside their row are skipped.
void window_blit(int id, int bytes_per_row, WrapSide side, ByteOp op) {
    const int rows = shape_rows(id);
    const int wrap = shape_wrap_column[id];
    const int split = wrap >= 0 && wrap + 1 < bytes_per_row ? wrap + 1 : bytes_per_row;
    const intptr_t source_back = side == WrapSide::source ? kRowBytes : 0;
    const intptr_t target_back = side == WrapSide::target ? kRowBytes : 0;
    for (int i = 0; i < rows; ++i) {
        uint8_t* source_start = shape_source_row_starts[id][i];
        uint8_t* target_start = shape_target_row_starts[id][i];
        if (!source_start || !target_start) continue;
        const intptr_t s = column_in_row(shape_source_rows[id][i], source_start);
        const intptr_t t = column_in_row(shape_target_rows[id][i], target_start);
        const ByteRun straight = clip_run(0, split, s, t);
        for (intptr_t j = straight.first; j < straight.last; ++j) apply(op, source_start[s + j], target_start[t + j]);
        const ByteRun wrapped = clip_run(split, bytes_per_row, s - source_back, t - target_back);
        for (intptr_t j = wrapped.first; j < wrapped.last; ++j)
            apply(op, source_start[s - source_back + j], target_start[t - target_back + j]);
        if (bytes_per_row > 0) pc_charge_block_bytes(uint32_t(bytes_per_row));
    }
}

// The steps every window blitter shares: record the position, retarget when asked, blit.
void window_draw(int16_t id, uint8_t* image, bool on_screen, int16_t x, int16_t y, int16_t retarget, int bytes_extra,
                 WrapSide side, ByteOp op) {
    if (!valid_shape(id)) return;
    pc_charge_draw_call();
    shape_target_x[id] = x;
    shape_target_y[id] = y;
    if (retarget != 0) retarget_rows(id, image, on_screen, x, y);
    window_blit(id, shape_width[id] + bytes_extra, side, op);
}

// Source byte j of row i of a slot, through the source wrap column; 0 where it would lie outside its row.
uint8_t source_byte(int id, int i, int j, int split) {
    uint8_t* start = shape_source_row_starts[id][i];
    intptr_t column = column_in_row(shape_source_rows[id][i], start) + j;
    if (j >= split) column -= kRowBytes;
    return column >= 0 && column < kRowBytes ? start[column] : 0;
}

// A shifted draw through the current target rows: the W source bytes of each row shifted right by 2s bits
// over W + 1 target bytes, the spilled pixels carried into the next byte; replacing (keeping the pixels
// outside the shape in the two edge bytes) or XOR. Target bytes outside their row are not written.
void shifted_blit(int id, int s, bool exclusive) {
    const int rows = shape_rows(id);
    const int width = shape_width[id];
    if (width <= 0) return;
    const int wrap = shape_wrap_column[id];
    const int split = wrap >= 0 && wrap + 1 < width ? wrap + 1 : width;
    const int right = shift_in_bits[s];
    const int left = shift_out_bits[s];
    for (int i = 0; i < rows; ++i) {
        uint8_t* target_start = shape_target_row_starts[id][i];
        if (!shape_source_row_starts[id][i] || !target_start) continue;
        const intptr_t t = column_in_row(shape_target_rows[id][i], target_start);
        uint8_t carry = 0;
        for (int j = 0; j <= width; ++j) {
            const uint8_t b = j < width ? source_byte(id, i, j, split) : 0;
            const uint8_t in = uint8_t((b >> right) | carry);
            carry = uint8_t(left < 8 ? b << left : 0);
            const intptr_t column = t + j;
            if (column < 0 || column >= kRowBytes) continue;
            uint8_t& target = target_start[column];
            if (exclusive)
                target ^= in;
            else if (j == 0)
                target = uint8_t((target & lead_keep_masks[s]) | in);
            else if (j == width)
                target = uint8_t((target & tail_keep_masks[s]) | in);
            else
                target = in;
        }
        pc_charge_block_bytes(uint32_t(width + 1));
    }
}

void shifted_draw(int16_t id, int16_t x, int16_t y, bool exclusive) {
    if (!valid_shape(id)) return;
    pc_charge_draw_call();
    shape_target_x[id] = x;
    shape_target_y[id] = y;
    retarget_rows(id, nullptr, true, x, y);
    shifted_blit(id, pixel_in_byte(x), exclusive);
}

// Moves every target row address by bytes, from where it is.
void shift_sideways(int16_t id, int bytes, bool exclusive) {
    if (!valid_shape(id)) return;
    pc_charge_draw_call();
    const int rows = shape_rows(id);
    for (int i = 0; i < rows; ++i)
        if (shape_target_rows[id][i]) shape_target_rows[id][i] = offset_address(shape_target_rows[id][i], bytes);
    shifted_blit(id, pixel_in_byte(shape_target_x[id]), exclusive);
}

// Places the target rows rows below the recorded position (above for a negative count).
void shift_vertically(int16_t id, int rows_down, bool exclusive) {
    if (!valid_shape(id)) return;
    pc_charge_draw_call();
    retarget_rows(id, nullptr, true, shape_target_x[id], shape_target_y[id] + rows_down);
    shifted_blit(id, pixel_in_byte(shape_target_x[id]), exclusive);
}

}  // namespace

void draw_shape(int16_t id, int16_t x, int16_t y, int16_t retarget) {
    window_draw(id, nullptr, true, x, y, retarget, 0, WrapSide::source, ByteOp::copy);
}

void draw_shape_xor(int16_t id, int16_t x, int16_t y, int16_t retarget) {
    window_draw(id, nullptr, true, x, y, retarget, 0, WrapSide::source, ByteOp::exclusive_or);
}

void xor_shape_to_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget) {
    window_draw(id, image, false, x, y, retarget, 1, WrapSide::source, ByteOp::exclusive_or);
}

void and_shape_to_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget) {
    window_draw(id, image, false, x, y, retarget, 1, WrapSide::target, ByteOp::mask_and);
}

void grab_shape_from_wrapped_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget) {
    window_draw(id, image, false, x, y, retarget, 1, WrapSide::target, ByteOp::grab);
}

void copy_shape_to_wrapped_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget) {
    window_draw(id, image, false, x, y, retarget, 1, WrapSide::target, ByteOp::copy);
}

void xor_shape_to_wrapped_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget) {
    window_draw(id, image, false, x, y, retarget, 1, WrapSide::target, ByteOp::exclusive_or);
}

void or_shape_to_wrapped_image(uint8_t* image, int16_t id, int16_t x, int16_t y, int16_t retarget) {
    window_draw(id, image, false, x, y, retarget, 1, WrapSide::target, ByteOp::merge_or);
}

void draw_shape_shifted(int16_t id, int16_t x, int16_t y) { shifted_draw(id, x, y, false); }
void draw_shape_shifted_xor(int16_t id, int16_t x, int16_t y) { shifted_draw(id, x, y, true); }

void shift_shape_right(int16_t id, int16_t n) { shift_sideways(id, n, false); }
void shift_shape_right_xor(int16_t id, int16_t n) { shift_sideways(id, n, true); }
void shift_shape_left(int16_t id, int16_t n) { shift_sideways(id, -n, false); }
void shift_shape_left_xor(int16_t id, int16_t n) { shift_sideways(id, -n, true); }
void shift_shape_down(int16_t id, int16_t n) { shift_vertically(id, n, false); }
void shift_shape_down_xor(int16_t id, int16_t n) { shift_vertically(id, n, true); }
void shift_shape_up(int16_t id, int16_t n) { shift_vertically(id, -n, false); }
void shift_shape_up_xor(int16_t id, int16_t n) { shift_vertically(id, -n, true); }

void erase_shape(int16_t id) {
    if (!valid_shape(id)) return;
    pc_charge_draw_call();
    const int rows = shape_rows(id);
    const int width = shape_width[id];
    if (width <= 0) return;
    const int s = pixel_in_byte(shape_target_x[id]);
    for (int i = 0; i < rows; ++i) {
        uint8_t* target_start = shape_target_row_starts[id][i];
        if (!target_start) continue;
        const intptr_t t = column_in_row(shape_target_rows[id][i], target_start);
        for (int j = 0; j <= width; ++j) {
            const intptr_t column = t + j;
            if (column < 0 || column >= kRowBytes) continue;
            uint8_t& target = target_start[column];
            if (j == 0)
                target &= clear_keep_masks[s];
            else if (j == width)
                target &= tail_keep_masks[s];
            else
                target = 0;
        }
        pc_charge_block_bytes(uint32_t(width + 1));
    }
}

void move_shape_right(int16_t id, int16_t n) {
    erase_shape(id);
    shift_shape_right(id, n);
}
void move_shape_left(int16_t id, int16_t n) {
    erase_shape(id);
    shift_shape_left(id, n);
}
void move_shape_up(int16_t id, int16_t n) {
    erase_shape(id);
    shift_shape_up(id, n);
}
void move_shape_down(int16_t id, int16_t n) {
    erase_shape(id);
    shift_shape_down(id, n);
}
void move_shape_right_xor(int16_t id, int16_t n) {
    erase_shape(id);
    shift_shape_right_xor(id, n);
}
void move_shape_left_xor(int16_t id, int16_t n) {
    erase_shape(id);
    shift_shape_left_xor(id, n);
}
void move_shape_up_xor(int16_t id, int16_t n) {
    erase_shape(id);
    shift_shape_up_xor(id, n);
}
void move_shape_down_xor(int16_t id, int16_t n) {
    erase_shape(id);
    shift_shape_down_xor(id, n);
}
