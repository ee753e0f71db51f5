// rects.cpp: the rectangle blitter, numbered tiles of a sheet, and the raster-op block blit.
#include "graphics/graphics.h"
#include "graphics/rows.h"

using namespace graphics_rows;

namespace {

// Where row m of a rectangle lies on one side: byte n of it is image[first + n], which exists while
// 0 <= first + n < limit. In the CGA bank layout that is the 80-byte image row; in the paired-row layout
// it is the image's 16384 bytes.
struct RectRow {
    bool present;
    long first;
    long limit;
    long base;
};

RectRow rect_row(bool paired, int column, int row, int m, int width) {
    if (paired) return {true, 80L * (m / 2) + (m % 2) * long(width), kImageBytes, 0};
    const int y = row + m;
    if (y < 0 || y >= 200) return {false, 0, 0, 0};
    return {true, column, kRowBytes, RowOffsetTable[y]};
}

// The copy of blit_rect on full-width numbers (blit_tile's sheet positions can pass 32767).
void copy_rect(const uint8_t* source, uint8_t* target, long sx, long sy, long tx, long ty, int width, int height,
               int mode) {
    pc_charge_draw_call();
    if (!source) source = pc_screen_memory();
    if (!target) target = pc_screen_memory();
    if (width <= 0 || height <= 0) return;
    const bool source_paired = mode >= 2;
    const bool target_paired = (mode & 1) != 0;
    const int s = int(tx & 3);
    const int right = 2 * s;
    const int left = 8 - 2 * s;
    // Positions far outside the images cannot show anything.
    if (!source_paired && (sy < -height || sy >= 200 || sx < -4L * width || sx >= 320)) return;
    if (!target_paired && (ty < -height || ty >= 200 || tx < -4L * width - 4 || tx >= 320)) return;
    const int source_column = int(sx >> 2);
    const int target_column = int(tx >> 2);
    for (int m = 0; m < height; ++m) {
        const RectRow from = rect_row(source_paired, source_column, int(sy), m, width);
        const RectRow to = rect_row(target_paired, target_column, int(ty), m, width);
        if (!from.present || !to.present) continue;
        // The bytes of the row that the source holds; the copy is clipped to them, and of the target bytes
        // only those inside its row are written.
        long n0 = 0, n1 = width;
        if (n0 < -from.first) n0 = -from.first;
        if (n1 > from.limit - from.first) n1 = from.limit - from.first;
        if (n0 >= n1) continue;
        const uint8_t* in = source + from.base + from.first;
        uint8_t* out = target + to.base + to.first;
        auto inside = [&](long n) { return to.first + n >= 0 && to.first + n < to.limit; };
        // The s pixels left of tx in the first target byte are kept (none when s = 0).
        uint8_t carry = inside(n0) && left < 8 ? uint8_t(out[n0] & (0xFF << left)) : 0;
        for (long n = n0; n < n1; ++n) {
            const uint8_t b = in[n];
            const uint8_t value = uint8_t((b >> right) | carry);
            carry = uint8_t(left < 8 ? b << left : 0);
            if (inside(n)) out[n] = value;
        }
        // The last target byte keeps its 4 - s right pixels.
        if (s != 0 && inside(n1)) out[n1] = uint8_t((out[n1] & (0xFF >> right)) | carry);
        pc_charge_block_bytes(uint32_t(n1 - n0 + (s != 0 ? 1 : 0)));
    }
}

}  // namespace

void blit_rect(const uint8_t* source, uint8_t* target, int16_t sx, int16_t sy, int16_t tx, int16_t ty, int16_t width,
               int16_t height, int16_t mode) {
    copy_rect(source, target, sx, sy, tx, ty, width, height, mode);
}

void blit_tile(const uint8_t* sheet, int16_t k, int16_t tx, int16_t ty, int16_t width, int16_t height) {
    // A tile wider than the sheet (or of no width) has no place on it: nothing is drawn.
    const int per_row = width > 0 ? 80 / width : 0;
    if (per_row == 0) {
        pc_charge_draw_call();
        return;
    }
    const long sx = long(k % per_row) * width * 4;
    const long sy = long(k / per_row) * height;
    copy_rect(sheet, nullptr, sx, sy, tx, ty, width, height, 0);
}

void shape(int16_t type, const uint8_t* block, int16_t x, int16_t y, int16_t width, int16_t height) {
    if (x >= 320 || y >= 200) return;
    const ClippedBlock b = clip_block_to_screen(x, y, width, height);
    if (type < 0 || type > 3) {
        pc_print("FATAL ERROR in Shape! Invallid function type!\n");
        pc_exit(255);
    }
    pc_charge_draw_call();
    if (!block || b.width <= 0 || b.height <= 0) return;
    const int column = ColumnByteTable[b.left];
    for (int i = 0; i < b.height; ++i) {
        uint8_t* start = screen_row(b.top + i);
        if (!start) continue;
        uint8_t* row = start + column;
        const uint8_t* from = block + (b.skip_rows + i) * width + b.skip_bytes;
        for (int j = 0; j < b.width; ++j) {
            switch (type) {
                case 0: row[j] = from[j]; break;
                case 1: row[j] |= from[j]; break;
                case 2: row[j] &= from[j]; break;
                default: row[j] ^= from[j]; break;
            }
        }
        pc_charge_block_bytes(uint32_t(b.width));
    }
}
