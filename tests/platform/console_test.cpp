// console_test.cpp: the video BIOS: mode sets, the colour-select register and teletype output in both modes.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/font.h"
#include "support/test_machine.h"

namespace {

using vorth::current_machine;
using vorth::testing::TestMachine;

uint16_t cell(int row, int column) { return current_machine().text_cell(row, column); }
char character_at(int row, int column) { return char(cell(row, column) & 0xFF); }
int cursor_row() { return current_machine().cursor_row(); }
int cursor_column() { return current_machine().cursor_column(); }

// Colour number of pixel (x, y) in mode 4.
int pixel(int x, int y) {
    const uint8_t* screen = pc_screen_memory();
    const uint8_t byte = screen[(y & 1) * 8192 + (y >> 1) * 80 + x / 4];
    return (byte >> (6 - 2 * (x % 4))) & 3;
}

void fill_screen_colour(uint8_t colour) {
    const uint8_t pattern = uint8_t(colour * 0x55);
    std::fill(pc_screen_memory(), pc_screen_memory() + kScreenBytes, pattern);
}

// True when the 8 x 8 cell shows the glyph of `ch` in colour 3 on colour 0, every pixel of it.
bool mode4_cell_shows(int row, int column, uint8_t ch) {
    const uint8_t* glyph = vorth::font8x8_glyph(ch);
    for (int line = 0; line < 8; ++line)
        for (int bit = 0; bit < 8; ++bit) {
            const int expected = (glyph[line] & (0x80 >> bit)) ? 3 : 0;
            if (pixel(column * 8 + bit, row * 8 + line) != expected) return false;
        }
    return true;
}

TEST(VideoMode, TextModeSetClearsScreenAndHomesCursor) {
    TestMachine pc;
    pc.run([] {
        pc_set_video_mode(4);
        pc_set_cursor_position(0, 7, 9);
        pc_set_video_mode(3);
        EXPECT_EQ(current_machine().video_mode(), 3);
        EXPECT_EQ(cursor_row(), 0);
        EXPECT_EQ(cursor_column(), 0);
        for (int row = 0; row < 25; ++row)
            for (int column = 0; column < 80; ++column) ASSERT_EQ(cell(row, column), 0x0720) << row << "," << column;
    });
    EXPECT_NE(std::find(pc.host.events.begin(), pc.host.events.end(), "mode 3"), pc.host.events.end());
}

TEST(VideoMode, GraphicsModeSetClearsToColourZeroAndWrites0x30) {
    TestMachine pc;
    pc.run([] {
        pc_set_colour_palette(1, 0);
        pc_set_colour_palette(0, 5);
        pc_set_video_mode(4);
        auto& m = current_machine();
        EXPECT_EQ(m.video_mode(), 4);
        EXPECT_EQ(m.colour_select(), 0x30);
        EXPECT_TRUE(
            std::all_of(pc_screen_memory(), pc_screen_memory() + kScreenBytes, [](uint8_t b) { return b == 0; }));
        // Black, light cyan, light magenta, white.
        EXPECT_EQ(m.mode4_palette(), (std::array<uint8_t, 4>{0, 11, 13, 15}));
    });
}

TEST(VideoMode, ColourSelectRegister) {
    struct Case {
        uint8_t id, value, expected_register;
        std::array<uint8_t, 4> expected_palette;
    };
    // Each step starts from the register the previous one left.
    const Case steps[] = {
        {1, 0, 0x10, {0, 10, 12, 14}},  // palette 0 keeps intensity
        {1, 1, 0x30, {0, 11, 13, 15}},  // palette 1
        {1, 2, 0x10, {0, 10, 12, 14}},  // only bit 0 of the value counts
        {0, 0x01, 0x01, {1, 2, 4, 6}},  // background replaces the low five bits: intensity goes
        {1, 1, 0x21, {1, 3, 5, 7}},     // palette select keeps the background
        {0, 0x1E, 0x3E, {14, 11, 13, 15}}, {0, 0xE0, 0x20, {0, 3, 5, 7}},  // bits above 4 of the value are ignored
    };
    TestMachine pc;
    pc.run([&] {
        pc_set_video_mode(4);
        for (const Case& step : steps) {
            pc_set_colour_palette(step.id, step.value);
            EXPECT_EQ(current_machine().colour_select(), step.expected_register)
                << "id " << int(step.id) << " value " << int(step.value);
            EXPECT_EQ(current_machine().mode4_palette(), step.expected_palette);
        }
    });
}

TEST(TextTeletype, PrintsAtCursorKeepingAttributeAndWraps) {
    TestMachine pc;
    pc.run([] {
        pc_set_video_mode(3);
        pc_screen_memory()[(2 * 80 + 5) * 2 + 1] = 0x1E;
        pc_set_cursor_position(0, 2, 5);
        pc_print("AB");
        EXPECT_EQ(cell(2, 5), 0x1E41);
        EXPECT_EQ(cell(2, 6), 0x0742);
        EXPECT_EQ(cursor_row(), 2);
        EXPECT_EQ(cursor_column(), 7);
        // The last column wraps to the next row.
        pc_set_cursor_position(0, 3, 79);
        pc_print("XY");
        EXPECT_EQ(character_at(3, 79), 'X');
        EXPECT_EQ(character_at(4, 0), 'Y');
        EXPECT_EQ(cursor_row(), 4);
        EXPECT_EQ(cursor_column(), 1);
        // Control codes the teletype does not act on are drawn as characters.
        pc_print("\x01\x1b");
        EXPECT_EQ(character_at(4, 1), '\x01');
        EXPECT_EQ(character_at(4, 2), '\x1b');
    });
}

TEST(TextTeletype, CarriageReturnLineFeedAndBackspace) {
    TestMachine pc;
    pc.run([] {
        pc_set_video_mode(3);
        pc_print("ABC\rX");  // CR alone: back to column 0 of the same row
        EXPECT_EQ(character_at(0, 0), 'X');
        EXPECT_EQ(character_at(0, 1), 'B');
        EXPECT_EQ(cursor_column(), 1);
        pc_print("\nZ");  // a C line end is CR LF
        EXPECT_EQ(character_at(1, 0), 'Z');
        pc_print("QR\b");  // BS steps left without erasing
        EXPECT_EQ(cursor_column(), 2);
        EXPECT_EQ(character_at(1, 2), 'R');
        pc_print("S");
        EXPECT_EQ(character_at(1, 2), 'S');
        pc_print("\b\b\b\b\b\b");  // and stops at column 0
        EXPECT_EQ(cursor_row(), 1);
        EXPECT_EQ(cursor_column(), 0);
    });
}

TEST(TextTeletype, LastRowScrollsWithTheAttributeAtTheCursor) {
    TestMachine pc;
    pc.run([] {
        pc_set_video_mode(3);
        pc_set_cursor_position(0, 0, 0);
        pc_print("top");
        pc_set_cursor_position(0, 1, 0);
        pc_print("second");
        // A line end is CR then LF: the LF finds the cursor at column 0 and scrolls with that attribute.
        pc_screen_memory()[(24 * 80 + 0) * 2 + 1] = 0x4F;
        pc_set_cursor_position(0, 24, 0);
        pc_print("end");
        pc_print("\n");
        EXPECT_EQ(character_at(0, 0), 's');  // "top" scrolled away
        EXPECT_EQ(character_at(23, 0), 'e');
        EXPECT_EQ(cursor_row(), 24);
        EXPECT_EQ(cursor_column(), 0);
        for (int column = 0; column < 80; ++column) ASSERT_EQ(cell(24, column), 0x4F20) << column;
        // Printing into the last cell scrolls too, and the cursor lands at the start of the bottom row.
        pc_set_cursor_position(0, 24, 79);
        pc_print("W");
        EXPECT_EQ(character_at(23, 79), 'W');
        EXPECT_EQ(cursor_row(), 24);
        EXPECT_EQ(cursor_column(), 0);
    });
}

TEST(Teletype, BellBeepsWithoutMovingOrDrawing) {
    for (const uint8_t mode : {3, 4}) {
        TestMachine pc;
        pc.run([mode] {
            pc_set_video_mode(mode);
            pc_set_cursor_position(0, 5, 6);
            std::vector<uint8_t> before(pc_screen_memory(), pc_screen_memory() + kScreenBytes);
            const double start = current_machine().now_seconds();
            pc_print("\a");
            EXPECT_EQ(cursor_row(), 5);
            EXPECT_EQ(cursor_column(), 6);
            EXPECT_EQ(std::vector<uint8_t>(pc_screen_memory(), pc_screen_memory() + kScreenBytes), before);
            const double seconds = current_machine().now_seconds() - start;
            EXPECT_GT(seconds, 0.1);
            EXPECT_LT(seconds, 0.6);
            EXPECT_FALSE(current_machine().speaker_on());
        });
        const auto& events = pc.host.events;
        const auto tone =
            std::find_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("tone ", 0) == 0; });
        ASSERT_NE(tone, events.end()) << "mode " << int(mode);
        EXPECT_NE(std::find(tone, events.end(), "silence"), events.end());
    }
}

TEST(GraphicsTeletype, DrawsWholeCellsInColour3) {
    TestMachine pc;
    pc.run([] {
        pc_set_video_mode(4);
        fill_screen_colour(1);
        pc_set_cursor_position(0, 3, 10);
        pc_print("Hi!");
        EXPECT_TRUE(mode4_cell_shows(3, 10, 'H'));
        EXPECT_TRUE(mode4_cell_shows(3, 11, 'i'));
        EXPECT_TRUE(mode4_cell_shows(3, 12, '!'));
        EXPECT_EQ(pixel(13 * 8, 3 * 8), 1);  // the next cell is untouched
        EXPECT_EQ(pixel(10 * 8, 3 * 8 - 1), 1);
        EXPECT_EQ(cursor_column(), 13);
        // 40 columns: the last one wraps.
        pc_set_cursor_position(0, 4, 39);
        pc_print("ab");
        EXPECT_TRUE(mode4_cell_shows(4, 39, 'a'));
        EXPECT_TRUE(mode4_cell_shows(5, 0, 'b'));
        EXPECT_EQ(cursor_row(), 5);
        EXPECT_EQ(cursor_column(), 1);
        // CR, BS and LF move as in text mode.
        pc_print("c\rd");
        EXPECT_TRUE(mode4_cell_shows(5, 0, 'd'));
        EXPECT_TRUE(mode4_cell_shows(5, 1, 'c'));
        pc_print("\b\b");
        EXPECT_EQ(cursor_column(), 0);
        pc_print("\n");
        EXPECT_EQ(cursor_row(), 6);
        EXPECT_EQ(cursor_column(), 0);
    });
}

TEST(GraphicsTeletype, LastRowScrollsEightPixelRowsFillingColourZero) {
    TestMachine pc;
    pc.run([] {
        pc_set_video_mode(4);
        // Each pixel row y in colour (y / 8) % 4 except the last text row, all colour 2.
        uint8_t* screen = pc_screen_memory();
        for (int y = 0; y < 200; ++y)
            std::fill_n(screen + (y & 1) * 8192 + (y >> 1) * 80, 80, uint8_t((y < 192 ? (y / 8) % 4 : 2) * 0x55));
        pc_set_cursor_position(0, 24, 0);
        pc_print("\n");
        for (int y = 0; y < 184; ++y) ASSERT_EQ(pixel(17, y), ((y + 8) / 8) % 4) << y;
        for (int y = 184; y < 192; ++y) ASSERT_EQ(pixel(17, y), 2) << y;
        for (int y = 192; y < 200; ++y)
            for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
        EXPECT_EQ(cursor_row(), 24);
        // Printing into the last cell scrolls the glyph up one text row.
        pc_set_cursor_position(0, 24, 39);
        pc_print("Q");
        EXPECT_TRUE(mode4_cell_shows(23, 39, 'Q'));
        EXPECT_EQ(cursor_row(), 24);
        EXPECT_EQ(cursor_column(), 0);
    });
}

TEST(Console, HostSeesTextAsPrintedInBothModes) {
    TestMachine pc;
    pc.run([] {
        pc_set_video_mode(4);
        pc_print("graphics\n");
        pc_set_video_mode(3);
        pc_printf("text %d%s", 42, "!");
    });
    EXPECT_EQ(pc.host.console_text, "graphics\ntext 42!");
}

}  // namespace
