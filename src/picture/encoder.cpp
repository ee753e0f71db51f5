// encoder.cpp: compress and count_repeats, which turn an image into the compressed picture stream.
//
// The encoder looks at every position for the block of 1..15 bytes that repeats at once and covers the
// most bytes (ties to the shorter block), writes a repeat when that covers 5 bytes or more, and gathers
// everything else into literals. It works on the image's 16000 row bytes gathered once into column order,
// and finds the length of a repetition by comparing the bytes against those one block further on, eight
// at a time: blocks 0..k are equal exactly when the bytes agree with that shifted copy over k blocks.
#include <bit>
#include <cstring>

#include "graphics/graphics.h"
#include "picture/picture.h"

static_assert(std::endian::native == std::endian::little, "matching_run reads bytes as little-endian words");

namespace {

uint8_t byte_at(int32_t position) { return codec_rows[position % 200][position / 200]; }

// How many bytes from p on equal the byte `shift` positions further on, up to the end of the picture.
int32_t matching_run(const uint8_t* sequence, int32_t p, int32_t shift) {
    const int32_t limit = kPicturePositions - shift - p;
    const uint8_t* a = sequence + p;
    const uint8_t* b = a + shift;
    int32_t m = 0;
    while (m + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + m, 8);
        std::memcpy(&y, b + m, 8);
        if (x != y) return m + std::countr_zero(x ^ y) / 8;  // the first differing byte
        m += 8;
    }
    while (m < limit && a[m] == b[m]) ++m;
    return m;
}

// count_repeats on the gathered column-order bytes.
int16_t repeats_at(const uint8_t* sequence, int32_t p, int32_t length) {
    if (length > kMaxBlockLength) return -2;
    if (p + 2 * length >= kPicturePositions) return -1;
    const int32_t blocks = 1 + matching_run(sequence, p, length) / length;
    return int16_t(blocks >= 2 ? blocks : 0);
}

// The running statistics and what the screen shows of them, so that a line is printed only when its value
// changed: each line is always printed at the same place, so the screen ends the same.
struct Statistics {
    int16_t block_limit;
    int32_t ps[kMaxBlockLength + 1] = {};
    int32_t nc = 0;
    int32_t total = 0;
    int32_t shown_ps[kMaxBlockLength + 1];
    int32_t shown_nc = -1;
    int32_t shown_total = -1;

    explicit Statistics(int16_t limit) : block_limit(limit) {
        for (int32_t& value : shown_ps) value = -1;
    }

    void print() {
        for (int i = 1; i <= block_limit; ++i) {
            if (shown_ps[i] == ps[i]) continue;
            set_cursor(uint8_t(i), 0);
            pc_printf("PS%i[%i] ", i, int(int16_t(ps[i])));
            shown_ps[i] = ps[i];
        }
        if (shown_nc != nc) {
            set_cursor(0, 0);
            pc_printf("NC[%i] ", int(int16_t(nc)));
            shown_nc = nc;
        }
        if (shown_total != total) {
            set_cursor(18, 0);
            pc_printf("Total[%i] ", int(int16_t(total)));
            shown_total = total;
        }
    }
};

struct StreamWriter {
    uint8_t* out;
    int32_t length = 0;

    void byte(int32_t value) { out[length++] = uint8_t(value); }
    void bytes(const uint8_t* from, int32_t n) {
        std::memcpy(out + length, from, size_t(n));
        length += n;
    }
    // A literal of m bytes; the final literal of a picture never takes the short form.
    void literal(const uint8_t* from, int32_t m, bool final) {
        if (m <= 31 && !final) {
            byte(0xC0 + m);
        } else if (m <= 255) {
            byte(0x40);
            byte(m);
        } else {
            byte(0x60);
            byte(m % 256);
            byte(m / 256);
        }
        bytes(from, m);
    }
    void repeat(const uint8_t* block, int32_t length_of_block, int32_t n) {
        if (n < 256) {
            byte(0x80 + length_of_block);
            byte(n);
        } else {
            byte(0xA0 + length_of_block);
            byte(n % 256);
            byte(n / 256);
        }
        bytes(block, length_of_block);
    }
};

}  // namespace

int16_t count_repeats(int16_t row, int16_t column, int16_t length) {
    if (length > kMaxBlockLength) return -2;
    // A block of no bytes would "repeat" without end; it has no repetition.
    if (length < 1) return 0;
    const int32_t p = int32_t(column) * 200 + row;
    if (p + 2 * length >= kPicturePositions) return -1;
    int32_t k = 0;
    for (;;) {
        bool equal = true;
        for (int32_t i = 0; i < length && equal; ++i) equal = byte_at(p + (k + 1) * length + i) == byte_at(p + i);
        if (!equal) break;
        ++k;
        if (p + (k + 2) * length - 1 > kPicturePositions - 1) break;
    }
    return int16_t(k >= 1 ? k + 1 : 0);
}

int16_t compress(const uint8_t* image, uint8_t* out, int16_t max_block) {
    for (int y = 0; y < 200; ++y) codec_rows[y] = const_cast<uint8_t*>(image) + RowOffsetTable[y];
    if (max_block > kMaxBlockLength) max_block = kMaxBlockLength;
    uint8_t sequence[kPicturePositions];
    for (int32_t p = 0; p < kPicturePositions; ++p) sequence[p] = codec_rows[p % 200][p / 200];

    Statistics statistics(max_block);
    StreamWriter stream{out};
    int32_t cursor = 0;
    int32_t literal_start = 0;
    while (cursor < kPicturePositions) {
        int32_t best_n = 0;
        int32_t best_length = 0;
        for (int32_t length = 1; length <= max_block; ++length) {
            const int32_t k = repeats_at(sequence, cursor, length);
            if (k == -1) break;
            if (k * length > best_n * best_length) {
                best_n = k;
                best_length = length;
            }
        }
        if (best_n * best_length >= 5) {
            if (literal_start < cursor) {
                const int32_t m = cursor - literal_start;
                stream.literal(sequence + literal_start, m, false);
                statistics.nc += m;
                statistics.total += m;
            }
            stream.repeat(sequence + cursor, best_length, best_n);
            cursor += best_n * best_length;
            literal_start = cursor;
            statistics.ps[best_length] += best_n;
            statistics.total += best_n * best_length;
        } else {
            ++cursor;
        }
        statistics.print();
    }
    if (literal_start < kPicturePositions) {
        const int32_t m = kPicturePositions - literal_start;
        stream.literal(sequence + literal_start, m, true);
        statistics.nc += m;
        statistics.total += m;
    }
    stream.byte(0x00);
    return int16_t(stream.length);
}
