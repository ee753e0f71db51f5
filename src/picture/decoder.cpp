// decoder.cpp: uncompress, which turns a compressed picture stream into an image in the CGA bank layout.
#include <algorithm>
#include <cstring>

#include "graphics/graphics.h"
#include "picture/picture.h"

uint8_t* codec_rows[200];

namespace {

// Writes bytes at the next positions, down one byte column after another, and charges each finished
// column to the clock so that a picture decoded into screen memory builds up column by column. Nothing is
// written at position 16000 or beyond.
struct Emitter {
    int16_t row = 0;
    int16_t column = 0;
    int16_t rows_charged = 0;  // rows of the current column not yet charged

    bool full() const { return column >= 80; }

    void put(const uint8_t* bytes, int32_t count) {
        while (count > 0 && !full()) {
            const int32_t run = std::min<int32_t>(count, 200 - row);
            for (int32_t i = 0; i < run; ++i) codec_rows[row + i][column] = bytes[i];
            bytes += run;
            count -= run;
            row = int16_t(row + run);
            if (row == 200) {
                pc_charge_block_bytes(uint32_t(200 - rows_charged));
                rows_charged = 0;
                row = 0;
                ++column;
            }
        }
    }

    // Charges the rows written in a column left unfinished.
    void finish() {
        if (row > rows_charged) pc_charge_block_bytes(uint32_t(row - rows_charged));
        rows_charged = row;
    }
};

constexpr int32_t kCopiesBytes = 240;

int32_t read_count(const uint8_t* at, bool two_bytes) { return two_bytes ? at[0] | at[1] << 8 : at[0]; }

}  // namespace

int16_t uncompress(const uint8_t* stream, uint8_t* image) {
    const int32_t length = loaded_block_length(stream);
    return uncompress(stream, length < 0 ? kUnboundedStream : size_t(length), image);
}

int16_t uncompress(const uint8_t* stream, size_t stream_bytes, uint8_t* image) {
    pc_charge_draw_call();
    for (int y = 0; y < 200; ++y) codec_rows[y] = image + RowOffsetTable[y];
    Emitter out;
    // The count of positions described. It is kept wider than a word so that a huge count in a damaged
    // stream cannot wrap below 16000 and let decoding run on.
    int32_t count = 0;
    size_t at = 0;
    while (at < stream_bytes) {
        const uint8_t operation = stream[at++];
        const uint8_t kind = operation & 0xE0;
        if (kind == 0x00) break;
        if (kind == 0x20 || kind == 0xE0) {
            out.finish();
            pc_printf("UNCOMPRESS: Illegal data format count = %i\n", int(count));
            break;
        }
        const bool two_byte_count = kind == 0x60 || kind == 0xA0;
        int32_t n;
        if (kind == 0xC0) {
            n = operation & 0x1F;
        } else {
            const size_t count_bytes = two_byte_count ? 2 : 1;
            if (stream_bytes - at < count_bytes) break;
            n = read_count(stream + at, two_byte_count);
            at += count_bytes;
        }
        if (kind == 0x40 || kind == 0x60 || kind == 0xC0) {
            // A literal cut short by the stream's end writes the bytes that are there.
            const int32_t present = int32_t(std::min<size_t>(size_t(n), stream_bytes - at));
            out.put(stream + at, present);
            at += size_t(present);
            count += present;
            if (present < n) break;
        } else {
            const int32_t length = operation & 0x0F;
            if (stream_bytes - at < size_t(length)) break;
            const uint8_t* pattern = stream + at;
            at += size_t(length);
            count += n * length;
            if (length > 0) {
                // Whole copies of the pattern, a few hundred bytes at a time.
                uint8_t copies[kCopiesBytes];
                const int32_t per_chunk = std::min(n, kCopiesBytes / length);
                for (int32_t copy = 0; copy < per_chunk; ++copy)
                    std::memcpy(copies + copy * length, pattern, size_t(length));
                for (int32_t left = n; left > 0 && !out.full(); left -= per_chunk)
                    out.put(copies, std::min(left, per_chunk) * length);
            }
        }
        if (count >= kPicturePositions) break;
    }
    out.finish();
    return int16_t(std::min<int32_t>(count, INT16_MAX));
}
