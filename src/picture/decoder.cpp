// decoder.cpp: uncompress, which turns a compressed picture stream into an image in the CGA bank layout.
#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/graphics.h"
#include "picture/picture.h"

uint8_t* codec_rows[200];

namespace {

// The positions a stream describes, in stream order (column by column). The operations are expanded here
// first, where a run is a few wide copies, and then moved into the image's rows. Copies may run up to 48
// bytes past the positions they fill: those bytes are either filled again by the next operation or never
// moved into the image.
constexpr int32_t kSlackBytes = 64;
uint8_t column_order[kPicturePositions + kSlackBytes];

// Appends `count` literal bytes at position `written`, dropping what would lie at 16000 or beyond;
// `readable` is how many stream bytes may be read from `bytes`. Returns the new number written.
int32_t put_bytes(int32_t written, const uint8_t* bytes, int32_t count, size_t readable) {
    const int32_t taken = std::min(count, kPicturePositions - written);
    if (taken <= 32 && readable >= 32)
        std::memcpy(column_order + written, bytes, 32);  // one fixed-size copy for the short literals
    else
        std::memcpy(column_order + written, bytes, size_t(taken));
    return written + taken;
}

// Appends `copies` copies of an L-byte pattern (L = 1..15). Sixteen bytes of the pattern repeated, held
// in two registers, are stored every P bytes, P the largest multiple of L up to 16: each store starts at a
// pattern boundary, so the bytes where two stores overlap are equal.
int32_t put_copies(int32_t written, const uint8_t* pattern, int32_t length, int32_t copies) {
    static constexpr uint8_t kPeriod[16] = {0, 16, 16, 15, 16, 15, 12, 14, 16, 9, 10, 11, 12, 13, 14, 15};
    // kPhase[L][i] = i mod L: which pattern byte lies at byte i of the sixteen.
    static constexpr auto kPhase = [] {
        std::array<std::array<uint8_t, 16>, 16> phase{};
        for (int l = 1; l < 16; ++l)
            for (int i = 0; i < 16; ++i) phase[size_t(l)][size_t(i)] = uint8_t(i % l);
        return phase;
    }();
    const int32_t total = std::min(copies * length, kPicturePositions - written);
    uint64_t low = 0, high = 0;
    if (length == 1) {
        low = high = pattern[0] * 0x0101010101010101ull;
    } else {
        const auto& phase = kPhase[size_t(length)];
        for (int i = 0; i < 8; ++i) {
            low |= uint64_t(pattern[phase[size_t(i)]]) << (8 * i);
            high |= uint64_t(pattern[phase[size_t(i + 8)]]) << (8 * i);
        }
    }
    const int32_t period = kPeriod[length];
    uint8_t* out = column_order + written;
    const auto store = [&](int32_t at) {
        std::memcpy(out + at, &low, 8);
        std::memcpy(out + at + 8, &high, 8);
    };
    // Three stores cover the usual short run (P is at least 9, so at least 34 bytes) without a loop.
    store(0);
    store(period);
    store(2 * period);
    for (int32_t at = 3 * period; at < total; at += period) store(at);
    return written + total;
}

// Moves rows [0, rows) of byte columns [first, first + columns) from column_order into the image.
void transpose_columns(int32_t first, int32_t columns, int32_t rows) {
    const uint8_t* source = column_order + first * 200;
    for (int32_t c = 0; c < columns; ++c)
        for (int32_t r = 0; r < rows; ++r) codec_rows[r][first + c] = source[c * 200 + r];
}

#if defined(__SSE2__)
// Moves all 200 rows of sixteen byte columns from `first` on, in blocks of 16 rows x 16 columns
// transposed in registers; the last block, rows 184..199, writes rows 184..191 a second time.
void transpose_sixteen(int32_t first) {
    const uint8_t* source = column_order + first * 200;
    for (int32_t block = 0; block < 13; ++block) {
        const int32_t r = std::min(block * 16, 184);
        __m128i v[16];
        for (int c = 0; c < 16; ++c) v[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + c * 200 + r));
        // Four rounds of interleaving: bytes, words, double words, quad words.
        __m128i t[16];
        for (int i = 0; i < 8; ++i) {
            t[i] = _mm_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
            t[i + 8] = _mm_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
        }
        for (int h = 0; h < 16; h += 8)
            for (int i = 0; i < 4; ++i) {
                v[h + i] = _mm_unpacklo_epi16(t[h + 2 * i], t[h + 2 * i + 1]);
                v[h + i + 4] = _mm_unpackhi_epi16(t[h + 2 * i], t[h + 2 * i + 1]);
            }
        for (int q = 0; q < 16; q += 4)
            for (int i = 0; i < 2; ++i) {
                t[q + i] = _mm_unpacklo_epi32(v[q + 2 * i], v[q + 2 * i + 1]);
                t[q + i + 2] = _mm_unpackhi_epi32(v[q + 2 * i], v[q + 2 * i + 1]);
            }
        for (int q = 0; q < 16; q += 2) {
            v[q] = _mm_unpacklo_epi64(t[q], t[q + 1]);
            v[q + 1] = _mm_unpackhi_epi64(t[q], t[q + 1]);
        }
        // v[k] now holds row r + k of the sixteen columns.
        for (int k = 0; k < 16; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(codec_rows[r + k] + first), v[k]);
    }
}
#endif

// Writes the first `written` positions into the image and charges each byte column to the clock. Into
// screen memory every column is written just before its charge, so that the picture builds up column by
// column wherever the clock lets the screen be seen; into any other image sixteen columns move at a time.
void emit(int32_t written, uint8_t* image) {
    const int32_t whole = written / 200;
    const bool on_screen = image == pc_screen_memory();
    for (int32_t column = 0; column < whole;) {
        int32_t columns = 1;
#if defined(__SSE2__)
        if (!on_screen && whole - column >= 16) {
            transpose_sixteen(column);
            columns = 16;
        } else
#endif
        {
            columns = on_screen ? 1 : whole - column;
            transpose_columns(column, columns, 200);
        }
        for (int32_t c = 0; c < columns; ++c) pc_charge_block_bytes(200);
        column += columns;
    }
    const int32_t rest = written % 200;
    if (rest > 0) {
        transpose_columns(whole, 1, rest);
        pc_charge_block_bytes(uint32_t(rest));
    }
}

int32_t read_count(const uint8_t* at, bool two_bytes) { return two_bytes ? at[0] | at[1] << 8 : at[0]; }

}  // namespace

int16_t uncompress(const uint8_t* stream, uint8_t* image) {
    const int32_t length = loaded_block_length(stream);
    return uncompress(stream, length < 0 ? kUnboundedStream : size_t(length), image);
}

int16_t uncompress(const uint8_t* stream, size_t stream_bytes, uint8_t* image) {
    pc_charge_draw_call();
    for (int y = 0; y < 200; ++y) codec_rows[y] = image + RowOffsetTable[y];
    // The count of positions described, a signed word: an operation that takes it past 32767 wraps it
    // below zero, and decoding goes on, since the picture does not look full. What is written never goes
    // past the picture's last position, whatever the count says.
    int16_t count = 0;
    int32_t written = 0;  // positions written: those described, up to 16000
    bool illegal = false;
    size_t at = 0;
    while (at < stream_bytes) {
        const uint8_t operation = stream[at++];
        const uint8_t kind = operation & 0xE0;
        if (kind == 0x00) break;
        if (kind == 0x20 || kind == 0xE0) {
            illegal = true;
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
            // Of a stream without a known length only the literal's own bytes may be read.
            const size_t readable = stream_bytes == kUnboundedStream ? size_t(present) : stream_bytes - at;
            written = put_bytes(written, stream + at, present, readable);
            at += size_t(present);
            count = int16_t(count + present);
            if (present < n) break;
        } else {
            const int32_t length = operation & 0x0F;
            if (stream_bytes - at < size_t(length)) break;
            if (length > 0 && n > 0) written = put_copies(written, stream + at, length, n);
            at += size_t(length);
            count = int16_t(count + uint16_t(n * length));
        }
        if (count >= kPicturePositions) break;
    }
    emit(written, image);
    if (illegal) pc_printf("UNCOMPRESS: Illegal data format count = %i\n", int(count));
    return count;
}
