// encoder_test.cpp: compress and count_repeats on the worked pictures and their edge cases, the statistics
// it leaves on the screen, and round trips of generated pictures against a plain encoder of the same rules.
#include <gtest/gtest.h>

#include <random>

#include "picture_fixture.h"

namespace {

using picture_test::Bytes;
using picture_test::CodecMachine;
using picture_test::compressed;
using picture_test::image_from_positions;
using picture_test::no_repeat_positions;

Bytes literal_long(const Bytes& positions, int from, int to) {
    const int m = to - from;
    Bytes out = {0x60, uint8_t(m % 256), uint8_t(m / 256)};
    out.insert(out.end(), positions.begin() + from, positions.begin() + to);
    return out;
}

Bytes literal(const Bytes& positions, int from, int to) {
    Bytes out = {0x40, uint8_t(to - from)};
    out.insert(out.end(), positions.begin() + from, positions.begin() + to);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The no-repeat background with some positions replaced.
Bytes background_with(int at, const Bytes& values) {
    Bytes positions = no_repeat_positions();
    std::copy(values.begin(), values.end(), positions.begin() + at);
    return positions;
}

TEST(Compress, AllZeroImageIsOneLongRepeat) {
    std::string console;
    const Bytes stream = compressed(picture_test::image_filled(0), 15, &console);
    EXPECT_EQ(stream, (Bytes{0xA1, 0x80, 0x3E, 0x00, 0x00}));
    EXPECT_NE(console.find("PS1[16000] "), std::string::npos);
    EXPECT_NE(console.find("Total[16000] "), std::string::npos);
}

TEST(Compress, WorkedPictures) {
    const Bytes plain = no_repeat_positions();
    struct Case {
        const char* name;
        Bytes positions;
        int16_t max_block;
        Bytes expected;
    };
    const Case cases[] = {
        {"no repeats: one long literal", plain, 15, join({literal_long(plain, 0, 16000), {0x00}})},
        {"four equal bytes stay literal", background_with(100, {0xAA, 0xAA, 0xAA, 0xAA}), 15,
         join({literal_long(background_with(100, {0xAA, 0xAA, 0xAA, 0xAA}), 0, 16000), {0x00}})},
        {"five equal bytes repeat", background_with(100, Bytes(5, 0xAA)), 15,
         join({literal(plain, 0, 100), {0x81, 5, 0xAA}, literal_long(plain, 105, 16000), {0x00}})},
        {"two blocks of three repeat", background_with(100, {0xA1, 0xA2, 0xA3, 0xA1, 0xA2, 0xA3}), 15,
         join({literal(plain, 0, 100), {0x83, 2, 0xA1, 0xA2, 0xA3}, literal_long(plain, 106, 16000), {0x00}})},
        {"two blocks of two stay literal", background_with(100, {0xA1, 0xA2, 0xA1, 0xA2}), 15,
         join({literal_long(background_with(100, {0xA1, 0xA2, 0xA1, 0xA2}), 0, 16000), {0x00}})},
        {"short literal between repeats",
         background_with(100, {0x17, 0x17, 0x17, 0x17, 0x17, 0xB0, 0x19, 0x19, 0x19, 0x19, 0x19}), 15,
         join({literal(plain, 0, 100), {0x81, 5, 0x17, 0xC1, 0xB0, 0x81, 5, 0x19}, literal_long(plain, 111, 16000),
               {0x00}})},
        // Two equal blocks of 3 that end at the last position cannot start a repeat.
        {"no repeat ends at the last position", background_with(15994, {0xB1, 0xB2, 0xB3, 0xB1, 0xB2, 0xB3}), 15,
         join({literal_long(background_with(15994, {0xB1, 0xB2, 0xB3, 0xB1, 0xB2, 0xB3}), 0, 16000), {0x00}})},
        // One position earlier they fit: blocks end at 15998.
        {"a repeat may end one short of the last position",
         background_with(15993, {0xB1, 0xB2, 0xB3, 0xB1, 0xB2, 0xB3}), 15,
         join({literal_long(plain, 0, 15993), {0x83, 2, 0xB1, 0xB2, 0xB3}, literal(plain, 15999, 16000),
               {0x00}})},
        // The final literal takes the 0x40 form even for 10 bytes.
        {"final literal in the 0x40 form", [] {
             Bytes p(16000, 0);
             for (int i = 0; i < 10; ++i) p[size_t(15990 + i)] = uint8_t(i + 1);
             return p;
         }(),
         15, join({{0xA1, 0x76, 0x3E, 0x00, 0x40, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x00}})},
        {"maximum block length 0: literals only", Bytes(16000, 0), 0,
         join({literal_long(Bytes(16000, 0), 0, 16000), {0x00}})},
        {"maximum block length below 0: literals only", Bytes(16000, 0), -3,
         join({literal_long(Bytes(16000, 0), 0, 16000), {0x00}})},
        {"maximum block length 1", background_with(100, {0xA1, 0xA2, 0xA3, 0xA1, 0xA2, 0xA3}), 1,
         join({literal_long(background_with(100, {0xA1, 0xA2, 0xA3, 0xA1, 0xA2, 0xA3}), 0, 16000), {0x00}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = compressed(image_from_positions(c.positions), c.max_block);
        ASSERT_EQ(stream.size(), c.expected.size());
        EXPECT_EQ(stream, c.expected);
    }
}

TEST(Compress, LongestBlockWinsOnlyWhenItCoversMore) {
    // Period 15 throughout: length 15 covers 15990 positions; 20 acts as 15.
    Bytes periodic(16000);
    for (int p = 0; p < 16000; ++p) periodic[size_t(p)] = uint8_t(0x80 + p % 15);
    const Bytes image = image_from_positions(periodic);
    const Bytes stream = compressed(image, 20);
    EXPECT_EQ(stream, compressed(image, 15));
    ASSERT_GE(stream.size(), 3u);
    EXPECT_EQ(stream[0], 0xAF);
    EXPECT_EQ(stream[1] | stream[2] << 8, 1066);  // 1066 x 15 = 15990, the last 10 stay literal
    // With blocks up to 14 the period is not found; nothing of 14 or less repeats.
    EXPECT_EQ(compressed(image, 14).size(), 16004u);
}

TEST(Compress, StatisticsEndOnTheScreenAsPrintedEveryStep) {
    // Literal, repeats of lengths 1 and 3, literal: the rows show the last values in their places.
    CodecMachine machine;
    const Bytes image = image_from_positions(background_with(100, {0xA1, 0xA2, 0xA3, 0xA1, 0xA2, 0xA3, 9, 9, 9, 9, 9}));
    Bytes out(kCompressedBufferBytes);
    machine.run([&] { compress(image.data(), out.data(), 4); });
    auto row_text = [&](int row) {
        std::string text;
        for (int column = 0; column < 80; ++column) text += char(machine.pc.machine.text_cell(row, column) & 0xFF);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row_text(0), "NC[100]");
    EXPECT_EQ(row_text(1), "PS1[5]");
    EXPECT_EQ(row_text(2), "PS2[0]");
    EXPECT_EQ(row_text(3), "PS3[2]");
    EXPECT_EQ(row_text(4), "PS4[0]");
    EXPECT_EQ(row_text(5), "");
    EXPECT_EQ(row_text(18), "Total[111]");
    // Each value was printed when first shown, and again when it had changed once the cursor entered the
    // next byte column: NC and Total changed twice within column 0.
    const std::string& console = machine.pc.host.console_text;
    auto occurrences = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = console.find(what); at != std::string::npos; at = console.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(occurrences("PS2["), 1u);
    EXPECT_EQ(occurrences("NC["), 2u);     // 0, then 100
    EXPECT_EQ(occurrences("Total["), 2u);  // 0, then 111
}

// The encoder as its rules read, on top of count_repeats, for checking the fast one against.
Bytes plain_compress(const Bytes& image, int16_t max_block) {
    Bytes out;
    CodecMachine machine;
    machine.run([&] {
        Bytes scratch(kCompressedBufferBytes);
        compress(image.data(), scratch.data(), 0);  // fills codec_rows for the image
        const Bytes positions = picture_test::positions_of(image);
        if (max_block > 15) max_block = 15;
        int cursor = 0, start = 0;
        auto put_literal = [&](int m, bool final) {
            if (m <= 31 && !final) {
                out.push_back(uint8_t(0xC0 + m));
            } else if (m <= 255) {
                out.insert(out.end(), {0x40, uint8_t(m)});
            } else {
                out.insert(out.end(), {0x60, uint8_t(m % 256), uint8_t(m / 256)});
            }
            out.insert(out.end(), positions.begin() + start, positions.begin() + start + m);
        };
        while (cursor < 16000) {
            int n = 0, length = 0;
            for (int l = 1; l <= max_block; ++l) {
                const int k = count_repeats(int16_t(cursor % 200), int16_t(cursor / 200), int16_t(l));
                if (k == -1) break;
                if (k * l > n * length) n = k, length = l;
            }
            if (n * length >= 5) {
                if (start < cursor) put_literal(cursor - start, false);
                if (n < 256)
                    out.insert(out.end(), {uint8_t(0x80 + length), uint8_t(n)});
                else
                    out.insert(out.end(), {uint8_t(0xA0 + length), uint8_t(n % 256), uint8_t(n / 256)});
                out.insert(out.end(), positions.begin() + cursor, positions.begin() + cursor + length);
                cursor += n * length;
                start = cursor;
            } else {
                ++cursor;
            }
        }
        if (start < 16000) put_literal(16000 - start, true);
        out.push_back(0);
    });
    return out;
}

// Generated pictures, as column-order bytes.
std::vector<std::pair<std::string, Bytes>> generated_pictures() {
    std::mt19937 random(1234);
    auto byte = [&] { return uint8_t(random() & 0xFF); };
    std::vector<std::pair<std::string, Bytes>> pictures;
    Bytes p(16000);
    for (auto& b : p) b = byte();
    pictures.emplace_back("random bytes", p);
    // Four-colour noise: mostly colour 0, some pixels of the other three.
    for (auto& b : p) {
        b = 0;
        for (int k = 0; k < 4; ++k)
            if (random() % 8 == 0) b = uint8_t(b | (random() % 4) << (2 * k));
    }
    pictures.emplace_back("sparse four-colour noise", p);
    // Long runs of solid colour bytes, of random lengths up to 700, crossing column boundaries.
    const uint8_t solid[4] = {0x00, 0x55, 0xAA, 0xFF};
    for (int at = 0; at < 16000;) {
        const int run = 1 + int(random() % 700);
        const uint8_t value = solid[random() % 4];
        for (int i = at; i < std::min(16000, at + run); ++i) p[size_t(i)] = value;
        at += run;
    }
    pictures.emplace_back("long runs", p);
    // Every block length 1..15 repeated 2..40 times, separated by a few random bytes; the blocks are
    // placed to straddle column boundaries now and then.
    for (int at = 0, length = 1; at < 16000; length = length % 15 + 1) {
        const int copies = 2 + int(random() % 39);
        Bytes block(static_cast<size_t>(length));
        for (auto& b : block) b = byte();
        for (int c = 0; c < copies; ++c)
            for (int i = 0; i < length && at < 16000; ++i) p[size_t(at++)] = block[size_t(i)];
        for (int gap = int(random() % 4); gap > 0 && at < 16000; --gap) p[size_t(at++)] = byte();
    }
    pictures.emplace_back("repeats of every block length", p);
    // Runs of 32 distinct bytes alternating with two equal 3-byte blocks: the longest streams there are.
    for (int i = 0; i < 16000; ++i) {
        const int k = i % 38;
        p[size_t(i)] = k < 32 ? uint8_t(i % 16) : uint8_t(0xF0 + k % 3);
    }
    pictures.emplace_back("literal runs between 6-byte repeats", p);
    // Runs that begin just before the end of a column and carry on in the next.
    p = no_repeat_positions();
    for (int column = 0; column < 79; ++column)
        for (int i = 0; i < 9; ++i) p[size_t(column * 200 + 195 + i)] = uint8_t(0xC0 + column % 7);
    pictures.emplace_back("runs across column boundaries", p);
    return pictures;
}

TEST(Compress, GeneratedPicturesRoundTripAndMatchThePlainEncoder) {
    for (const auto& [name, positions] : generated_pictures()) {
        SCOPED_TRACE(name);
        const Bytes image = image_from_positions(positions, 0x33);
        for (int16_t max_block : {int16_t(15), int16_t(4), int16_t(1)}) {
            SCOPED_TRACE(max_block);
            const Bytes stream = compressed(image, max_block);
            ASSERT_LE(stream.size(), size_t(kCompressedBufferBytes));
            EXPECT_EQ(stream, plain_compress(image, max_block));
            // Only the encoder's operation kinds, and the stream describes exactly 16000 positions.
            size_t at = 0;
            int total = 0;
            while (stream[at] != 0x00) {
                const uint8_t op = stream[at];
                if (op >= 0xC0 && op <= 0xDF) {
                    total += op & 0x1F;
                    at += 1 + (op & 0x1F);
                } else if (op == 0x40) {
                    total += stream[at + 1];
                    at += 2 + stream[at + 1];
                } else if (op == 0x60) {
                    const int m = stream[at + 1] | stream[at + 2] << 8;
                    total += m;
                    at += 3 + size_t(m);
                } else {
                    const bool long_form = (op & 0xF0) == 0xA0;
                    ASSERT_TRUE((op & 0xF0) == 0x80 || long_form) << "operation " << int(op);
                    const int length = op & 0x0F;
                    ASSERT_TRUE(length >= 1 && length <= max_block);
                    const int n = long_form ? stream[at + 1] | stream[at + 2] << 8 : stream[at + 1];
                    ASSERT_GE(n, 2);
                    total += n * length;
                    at += (long_form ? 3 : 2) + size_t(length);
                }
                ASSERT_LT(at, stream.size());
            }
            EXPECT_EQ(at, stream.size() - 1);
            EXPECT_EQ(total, 16000);
            // Decoded over a different image: the rows come back, the gaps keep what they held.
            CodecMachine machine;
            Bytes decoded = picture_test::image_filled(0x77);
            int16_t count = 0;
            machine.run([&] { count = uncompress(stream.data(), stream.size(), decoded.data()); });
            EXPECT_EQ(count, 16000);
            EXPECT_EQ(picture_test::positions_of(decoded), positions);
            EXPECT_EQ(decoded[8000], 0x77);
            EXPECT_EQ(decoded[16383], 0x77);
        }
    }
}

TEST(CountRepeats, ResultsAtTheEdges) {
    Bytes positions = no_repeat_positions();
    for (int i = 0; i < 12; ++i) positions[size_t(400 + i)] = 0xA0;    // column 2, rows 0..11
    for (int i = 0; i < 30; ++i) positions[size_t(15970 + i)] = 0xB0;  // the last 30 positions
    const Bytes image = image_from_positions(positions);
    CodecMachine machine;
    machine.run([&] {
        Bytes scratch(kCompressedBufferBytes);
        compress(image.data(), scratch.data(), 0);
        struct Case {
            int position, length, expected;
        };
        const Case cases[] = {
            {400, 1, 12},
            {400, 2, 6},
            {400, 3, 4},
            {400, 5, 2},
            {400, 6, 2},
            {400, 7, 0},
            {401, 1, 11},
            {399, 1, 0},
            {0, 16, -2},
            {0, 1, 0},
            // 15970..15999: the first two blocks must end before 15999, the later ones may end on it.
            {15997, 1, 3},
            {15998, 1, -1},
            {15994, 3, -1},
            {15993, 3, 2},
            {15970, 1, 30},
            {15970, 2, 15},
            {15970, 4, 7},  // 7 blocks end at 15997; an 8th would reach past 15999
            {15984, 8, -1},
            {15983, 8, 2},
        };
        for (const Case& c : cases)
            EXPECT_EQ(count_repeats(int16_t(c.position % 200), int16_t(c.position / 200), int16_t(c.length)),
                      c.expected)
                << "position " << c.position << ", length " << c.length;
    });
}

}  // namespace
