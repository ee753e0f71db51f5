// encoder.cpp: compress and count_repeats, which turn an image into the compressed picture stream.
//
// The encoder looks at every position for the block of 1..15 bytes that repeats at once and covers the
// most bytes (ties to the shorter block), writes a repeat when that covers 5 bytes or more, and gathers
// everything else into literals. It works on the image's 16000 row bytes gathered once into column order.
// Only the block lengths L whose byte L positions on equals the byte at the cursor can repeat there; one
// vector compare finds them all. The length of a repetition is found by comparing the bytes
// against those one block further on, eight at a time: blocks 0..k are equal exactly when the bytes agree
// with that shifted copy over k blocks.
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Bit L (1..15) set when the byte at p equals the byte at p + L: only those lengths can repeat at p.
// Reads the 16 bytes after p.
uint32_t equal_ahead(const uint8_t* sequence, int32_t p) {
#if defined(__SSE2__)
    const __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sequence + p + 1));
    const __m128i here = _mm_set1_epi8(char(sequence[p]));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(ahead, here))) << 1;
#else
    uint32_t mask = 0;
    for (int32_t length = 1; length <= kMaxBlockLength; ++length)
        mask |= uint32_t(sequence[p] == sequence[p + length]) << length;
    return mask;
#endif
}

// count_repeats on the gathered column-order bytes.
int16_t repeats_at(const uint8_t* sequence, int32_t p, int32_t length) {
    if (length > kMaxBlockLength) return -2;
    if (p + 2 * length >= kPicturePositions) return -1;
    const int32_t blocks = 1 + matching_run(sequence, p, length) / length;
    return int16_t(blocks >= 2 ? blocks : 0);
}

// The running statistics, printed after the encoder's steps. Every line is printed at the same place and
// its values only grow, so the screen ends the same whichever steps print it: a line is printed again only
// when its value changed, and at most once for each byte column the cursor enters (and after the last
// step), since each printed character is a BIOS call that would otherwise cost far more than the encoding.
struct Statistics {
    int16_t block_limit;
    int32_t ps[kMaxBlockLength + 1] = {};
    int32_t nc = 0;
    int32_t total = 0;
    int32_t shown_ps[kMaxBlockLength + 1];
    int32_t shown_nc = -1;
    int32_t shown_total = -1;
    int32_t shown_column = -1;
    bool changed = true;

    explicit Statistics(int16_t limit) : block_limit(limit) {
        for (int32_t& value : shown_ps) value = -1;
    }

    void print_after_step(int32_t cursor) {
        if (!changed) return;
        if (cursor / 200 == shown_column && cursor < kPicturePositions) return;
        shown_column = cursor / 200;
        changed = false;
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
    // Sixteen spare bytes behind the picture let equal_ahead read whole vectors at its end.
    uint8_t sequence[kPicturePositions + 16] = {};
    for (int32_t column = 0; column < 80; ++column)
        for (int32_t row = 0; row < 200; ++row) sequence[column * 200 + row] = codec_rows[row][column];

    Statistics statistics(max_block);
    StreamWriter stream{out};
    int32_t cursor = 0;
    int32_t literal_start = 0;
    while (cursor < kPicturePositions) {
        int32_t best_n = 0;
        int32_t best_length = 0;
        // The lengths tried stop where two blocks no longer fit before the last position; of those, the
        // lengths whose second block starts with a different byte find no repetition and are passed over.
        const int32_t longest = std::min<int32_t>(max_block, (kPicturePositions - 1 - cursor) / 2);
        uint32_t candidates = longest >= 1 ? equal_ahead(sequence, cursor) & ((2u << longest) - 2u) : 0;
        while (candidates) {
            const int32_t length = std::countr_zero(candidates);
            candidates &= candidates - 1;
            const int32_t k = repeats_at(sequence, cursor, length);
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
            statistics.changed = true;
        } else {
            ++cursor;
        }
        statistics.print_after_step(cursor);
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
