// decoder_test.cpp: uncompress on worked streams, ignored bits, empty operations, the 16000 limit, column
// crossing, damaged streams and the column-by-column build-up on the screen.
#include <gtest/gtest.h>

#include <map>

#include "picture_fixture.h"

namespace {

using picture_test::Bytes;
using picture_test::CodecMachine;
using picture_test::offset_of;

constexpr uint8_t kMarker = 0x5A;

struct DecodeCase {
    const char* name;
    Bytes stream;
    std::map<int, uint8_t> writes;  // image offset -> value; every other byte keeps the marker
    int16_t result;
};

Bytes repeat(uint8_t value, int n) { return Bytes(size_t(n), value); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::map<int, uint8_t> positions(int first, const Bytes& values) {
    std::map<int, uint8_t> out;
    for (size_t i = 0; i < values.size(); ++i) out[offset_of(first + int(i))] = values[i];
    return out;
}

TEST(Uncompress, WorkedStreamsAndOperationForms) {
    const std::map<int, uint8_t> aa55 = {{0, 0xAA}, {8192, 0x55}, {80, 0xAA}, {8272, 0x55}, {160, 0xAA}, {8352, 0x55}};
    const std::map<int, uint8_t> one23 = {{0, 0x01}, {8192, 0x02}, {80, 0x03}};
    const DecodeCase cases[] = {
        {"short literal", {0xC3, 0x11, 0x22, 0x33, 0x00}, {{0, 0x11}, {8192, 0x22}, {80, 0x33}}, 3},
        {"repeat", {0x82, 0x03, 0xAA, 0x55, 0x00}, aa55, 6},
        {"repeat, bit 4 ignored", {0x92, 0x03, 0xAA, 0x55, 0x00}, aa55, 6},
        {"long repeat, bit 4 ignored", {0xB2, 0x03, 0x00, 0xAA, 0x55, 0x00}, aa55, 6},
        {"literal", {0x40, 0x03, 0x01, 0x02, 0x03, 0x00}, one23, 3},
        {"literal, low bits ignored", {0x5F, 0x03, 0x01, 0x02, 0x03, 0x00}, one23, 3},
        {"long literal, low bits ignored", {0x7F, 0x03, 0x00, 0x01, 0x02, 0x03, 0x00}, one23, 3},
        {"end 00", {0x00, 0xC1, 0x77}, {}, 0},
        {"end 01", {0x01, 0xC1, 0x77}, {}, 0},
        {"end 1F", {0x1F, 0xC1, 0x77}, {}, 0},
        {"illegal 21", {0x21, 0xC1, 0x77}, {}, 0},
        {"illegal E0 after a literal", {0xC1, 0x77, 0xE0, 0xC1, 0x66}, {{0, 0x77}}, 1},
        {"empty short literal goes on", {0xC0, 0xC1, 0x77, 0x00}, {{0, 0x77}}, 1},
        {"empty literal goes on", {0x40, 0x00, 0xC1, 0x77, 0x00}, {{0, 0x77}}, 1},
        {"repeat of L = 0 goes on", {0x80, 0x05, 0xC1, 0x77, 0x00}, {{0, 0x77}}, 1},
        {"long repeat of L = 0 goes on", {0xA0, 0x05, 0x01, 0xC1, 0x77, 0x00}, {{0, 0x77}}, 1},
        {"repeat with n = 0 skips its pattern", {0x83, 0x00, 0xAA, 0xBB, 0xCC, 0xC1, 0x77, 0x00}, {{0, 0x77}}, 1},
        // 199 zero bytes, then three bytes from position 199: row 199 of column 0, rows 0 and 1 of column 1.
        {"run across a column boundary",
         {0xA1, 0xC7, 0x00, 0x00, 0xC3, 0x11, 0x22, 0x33, 0x00},
         [] {
             auto w = positions(0, repeat(0x00, 199));
             w[16112] = 0x11;
             w[1] = 0x22;
             w[8193] = 0x33;
             return w;
         }(),
         202},
        // From 15990 a literal of 20: ten bytes written, the other ten (illegal bytes) never read as
        // operations.
        {"literal from 15990 to 16010",
         concat({{0xA1, 0x76, 0x3E, 0x00, 0x40, 20}, repeat(0x11, 10), repeat(0x21, 10), {0xC1, 0x99}}),
         [] {
             auto w = positions(0, repeat(0x00, 15990));
             for (const auto& [at, value] : positions(15990, repeat(0x11, 10))) w[at] = value;
             return w;
         }(),
         16010},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CodecMachine machine;
        Bytes image = picture_test::image_filled(kMarker);
        int16_t result = -1;
        machine.run([&] { result = uncompress(c.stream.data(), c.stream.size(), image.data()); });
        EXPECT_EQ(result, c.result);
        for (int i = 0; i < kPictureBufferBytes; ++i) {
            const auto found = c.writes.find(i);
            const uint8_t expected = found == c.writes.end() ? kMarker : found->second;
            if (image[size_t(i)] != expected) {
                ADD_FAILURE() << "offset " << i << " is " << int(image[size_t(i)]) << ", expected " << int(expected);
                break;
            }
        }
        const bool illegal = std::string(c.name).rfind("illegal", 0) == 0;
        EXPECT_EQ(machine.pc.host.console_text,
                  illegal ? "UNCOMPRESS: Illegal data format count = " + std::to_string(c.result) + "\n" : "");
    }
}

TEST(Uncompress, FullPictureStopsWithoutEndByteAndKeepsTheGaps) {
    CodecMachine machine;
    Bytes image = picture_test::image_filled(kMarker);
    // L = 1, n = 16000; the byte after it would be an illegal operation if it were read.
    const Bytes stream = {0xA1, 0x80, 0x3E, 0xFF, 0x21};
    int16_t result = 0;
    machine.run([&] { result = uncompress(stream.data(), image.data()); });
    EXPECT_EQ(result, 16000);
    EXPECT_EQ(machine.pc.host.console_text, "");
    for (int i = 0; i < kPictureBufferBytes; ++i) {
        const bool in_rows = (i < 8000) || (i >= 8192 && i < 16192);
        ASSERT_EQ(image[size_t(i)], in_rows ? 0xFF : kMarker) << "offset " << i;
    }
}

TEST(Uncompress, EveryPositionLandsAtItsRowAndColumn) {
    // Long literals of position-dependent bytes, for whole pictures and for prefixes that end inside a
    // group of columns or inside a column: every written position holds its own byte, every other byte of
    // the image its old value.
    for (const int written : {16000, 15999, 15800, 3217, 3200, 200, 199, 1}) {
        SCOPED_TRACE(written);
        Bytes values(kPicturePositions);
        for (int p = 0; p < kPicturePositions; ++p) values[size_t(p)] = uint8_t(p * 7 + p / 200 * 13 + 1);
        Bytes stream = {0x60, uint8_t(written & 0xFF), uint8_t(written >> 8)};
        stream.insert(stream.end(), values.begin(), values.begin() + written);
        stream.push_back(0x00);
        CodecMachine machine;
        Bytes image = picture_test::image_filled(kMarker);
        int16_t result = 0;
        machine.run([&] { result = uncompress(stream.data(), stream.size(), image.data()); });
        EXPECT_EQ(result, written);
        Bytes expected = picture_test::image_filled(kMarker);
        for (int p = 0; p < written; ++p) expected[size_t(offset_of(p))] = values[size_t(p)];
        for (int i = 0; i < kPictureBufferBytes; ++i)
            ASSERT_EQ(image[size_t(i)], expected[size_t(i)]) << "offset " << i;
    }
}

TEST(Uncompress, HugeCountsWrapAsASignedWordAndWriteNothingPastThePicture) {
    // The count is a signed word: past 32767 it wraps below zero and decoding goes on to the next
    // operation; whatever the count, nothing is written past position 15999 nor outside the 200 rows.
    const Bytes fifteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    struct Case {
        const char* name;
        Bytes stream;
        int16_t result;
        const char* console;
    };
    const Case cases[] = {
        // 15 x 3000 = 45000 positions: -20536, then the illegal byte is read and reported.
        {"45000 positions, then an illegal byte", concat({{0xAF, 0xB8, 0x0B}, fifteen, {0x25, 0x00}}), -20536,
         "UNCOMPRESS: Illegal data format count = -20536\n"},
        // 15 x 65535 = 983025 positions: -15.
        {"983025 positions, then an illegal byte", concat({{0xAF, 0xFF, 0xFF}, fifteen, {0x21}}), -15,
         "UNCOMPRESS: Illegal data format count = -15\n"},
        // Wrapped to -15, then 16015 more positions bring the count to 16000: decoding stops there and the
        // illegal byte after it is never read.
        {"wrapped, then back to 16000", concat({{0xAF, 0xFF, 0xFF}, fifteen, {0xA1, 0x8F, 0x3E, 0x77, 0x21}}), 16000,
         ""},
        // Wrapped to -20536, then an end byte: decoding ends there, quietly.
        {"wrapped, then an end byte", concat({{0xAF, 0xB8, 0x0B}, fifteen, {0x00, 0x21}}), -20536, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodecMachine machine;
        Bytes image = picture_test::image_filled(kMarker);
        int16_t result = 0;
        machine.run([&] { result = uncompress(c.stream.data(), c.stream.size(), image.data()); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(machine.pc.host.console_text, c.console);
        // The first operation filled the picture; a later one wrote nothing.
        for (const int p : {0, 1, 14, 15, 7999, 15999})
            EXPECT_EQ(image[size_t(offset_of(p))], p % 15 + 1) << "position " << p;
        for (int i = 8000; i < 8192; ++i) ASSERT_EQ(image[size_t(i)], kMarker) << "offset " << i;
        for (int i = 16192; i < kPictureBufferBytes; ++i) ASSERT_EQ(image[size_t(i)], kMarker) << "offset " << i;
    }
}

TEST(Uncompress, StreamCutInsideAnOperationStopsAtItsEnd) {
    struct Cut {
        const char* name;
        Bytes stream;  // exactly the bytes there are: the sanitizer build catches a read past them
        std::map<int, uint8_t> writes;
        int16_t result;
    };
    const Cut cuts[] = {
        {"literal data cut short", {0x40, 0x05, 0x11, 0x22}, {{0, 0x11}, {8192, 0x22}}, 2},
        {"short literal cut short", {0xC4, 0x11}, {{0, 0x11}}, 1},
        {"long literal count cut", {0xC1, 0x11, 0x60, 0x05}, {{0, 0x11}}, 1},
        {"literal count missing", {0xC1, 0x11, 0x40}, {{0, 0x11}}, 1},
        {"repeat pattern cut", {0x83, 0x05, 0xAA, 0xBB}, {}, 0},
        {"long repeat count cut", {0xA1, 0x05}, {}, 0},
        {"last operation complete, no end byte", {0xC2, 0x11, 0x22}, {{0, 0x11}, {8192, 0x22}}, 2},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        CodecMachine machine;
        Bytes image = picture_test::image_filled(kMarker);
        auto* stream = new uint8_t[c.stream.size()];
        std::copy(c.stream.begin(), c.stream.end(), stream);
        int16_t result = -1;
        machine.run([&] { result = uncompress(stream, c.stream.size(), image.data()); });
        delete[] stream;
        EXPECT_EQ(result, c.result);
        for (int i = 0; i < kPictureBufferBytes; ++i) {
            const auto found = c.writes.find(i);
            ASSERT_EQ(image[size_t(i)], found == c.writes.end() ? kMarker : found->second) << "offset " << i;
        }
    }
}

TEST(Uncompress, AStreamOfUnknownLengthIsReadOnlyAsFarAsItsOperations) {
    // Not a block from load_file: nothing bounds the stream but its end operation. Held in a block of
    // exactly its size, so that the sanitizer build catches any read past it.
    CodecMachine machine;
    Bytes image = picture_test::image_filled(kMarker);
    const Bytes bytes = {0xC3, 0x11, 0x22, 0x33, 0x00};
    auto* stream = new uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), stream);
    int16_t result = -1;
    machine.run([&] { result = uncompress(stream, image.data()); });
    delete[] stream;
    EXPECT_EQ(result, 3);
    EXPECT_EQ(image[80], 0x33);
    EXPECT_EQ(image[160], kMarker);
}

TEST(Uncompress, TheTwoZeroBytesBehindALoadedFileArePartOfItsStream) {
    // A file cut inside an operation decodes as it would with the zeros load_file puts behind it; nothing
    // past them is read.
    struct Cut {
        const char* name;
        Bytes file;
        std::vector<std::pair<size_t, uint8_t>> writes;
        int16_t result;
    };
    const Cut cuts[] = {
        {"short literal", {0xC3, 0x11, 0x22}, {{0, 0x11}, {8192, 0x22}, {80, 0x00}}, 3},
        {"repeat pattern",
         {0x82, 0x03, 0xAA},
         {{0, 0xAA}, {8192, 0}, {80, 0xAA}, {8272, 0}, {160, 0xAA}, {8352, 0}},
         6},
        {"literal past the zeros", {0x40, 200, 0x11, 0x22}, {{0, 0x11}, {8192, 0x22}, {80, 0}, {8272, 0}}, 4},
        {"long repeat count", {0xA1, 0x05}, {{0, 0}, {8192, 0}, {80, 0}, {8272, 0}, {160, 0}}, 5},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        CodecMachine machine;
        machine.pc.write_file("cut.cpr", c.file);
        Bytes image = picture_test::image_filled(kMarker);
        int16_t result = -1;
        machine.run([&] {
            uint8_t* block = nullptr;
            load_file("cut.cpr", &block);
            EXPECT_EQ(loaded_block_length(block), int32_t(c.file.size() + 2));
            result = uncompress(block, image.data());
            pc_farfree(block);
        });
        EXPECT_EQ(result, c.result);
        Bytes expected = picture_test::image_filled(kMarker);
        for (const auto& [offset, value] : c.writes) expected[offset] = value;
        EXPECT_EQ(image, expected);
    }
}

// Snapshots of the screen taken by the tick handler while a picture decodes straight into it.
std::vector<Bytes> g_snapshots;
void snapshot_screen() {
    const uint8_t* screen = pc_screen_memory();
    g_snapshots.emplace_back(screen, screen + kScreenBytes);
}

TEST(Uncompress, IntoScreenMemoryBuildsUpColumnByColumn) {
    CodecMachine machine;
    g_snapshots.clear();
    const Bytes stream = {0xA1, 0x80, 0x3E, 0xFF, 0x00};
    double seconds = 0;
    machine.run([&] {
        set_video_mode(4);
        pc_set_tick_vector(snapshot_screen);
        const double start = vorth::current_machine().now_seconds();
        uncompress(stream.data(), pc_screen_memory());
        seconds = vorth::current_machine().now_seconds() - start;
        pc_set_tick_vector(nullptr);
    });
    // 16000 bytes at the block-copy pace: a visible fraction of a second, not an instant.
    EXPECT_GT(seconds, 0.03);
    EXPECT_LT(seconds, 0.5);
    ASSERT_FALSE(g_snapshots.empty());
    bool seen_partial = false;
    for (const Bytes& screen : g_snapshots) {
        // The screen shows whole byte columns from the left and nothing beyond them.
        int written = 0;
        while (written < kPicturePositions && screen[size_t(offset_of(written))] == 0xFF) ++written;
        for (int p = written; p < kPicturePositions; ++p) ASSERT_EQ(screen[size_t(offset_of(p))], 0) << p;
        EXPECT_EQ(written % 200, 0);
        if (written > 0 && written < kPicturePositions) seen_partial = true;
    }
    EXPECT_TRUE(seen_partial);
}

}  // namespace
