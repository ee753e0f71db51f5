// font_test.cpp: the machine's 8 x 8 font and the data generator's lettering: glyphs drawn, distinct and
// spaced; box drawing that joins; big text measured, styled and clipped; a preview sheet of both faces.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "art/big_font.h"
#include "platform/pc.h"
#include "services/png_io.h"
#include "support/test_machine.h"

namespace {

namespace lettering = vorth::lettering;
using Glyph = std::array<uint8_t, 8>;

Glyph glyph_of(int code) {
    const uint8_t* rows = vorth::font8x8_glyph(uint8_t(code));
    Glyph glyph{};
    for (int line = 0; line < 8; ++line) glyph[line] = rows[line];
    return glyph;
}

Glyph glyph_from(const std::array<const char*, 8>& rows) {
    Glyph glyph{};
    for (int line = 0; line < 8; ++line)
        for (int column = 0; column < 8; ++column)
            if (rows[line][column] == '#') glyph[line] |= uint8_t(0x80 >> column);
    return glyph;
}

std::string picture(const Glyph& glyph) {
    std::string text = "\n";
    for (const uint8_t row : glyph) {
        for (int column = 0; column < 8; ++column) text += (row & (0x80 >> column)) ? '#' : '.';
        text += '\n';
    }
    return text;
}

bool row_lit(int code, int line) { return vorth::font8x8_glyph(uint8_t(code))[line] != 0; }

constexpr Glyph kBlank{};

TEST(Font8x8, PrintableGlyphsAreDrawnAndDistinct) {
    EXPECT_EQ(glyph_of(' '), kBlank);
    EXPECT_EQ(glyph_of(0x00), kBlank);
    EXPECT_EQ(glyph_of(0xFF), kBlank);
    std::map<Glyph, char> seen;
    for (int code = 33; code <= 126; ++code) {
        const Glyph glyph = glyph_of(code);
        EXPECT_NE(glyph, kBlank) << char(code);
        const auto [first, fresh] = seen.emplace(glyph, char(code));
        EXPECT_TRUE(fresh) << char(code) << " looks like " << first->second;
    }
}

// Spacing: column 7 of every printable glyph is dark, so neighbours never touch, except the underscore,
// which joins into a line. Row 7 is dark, so text rows stand apart, except in the descenders.
TEST(Font8x8, GlyphsLeaveTheLastColumnAndRowDark) {
    const std::string descenders = ",;_gjpqy";
    for (int code = 32; code <= 126; ++code) {
        if (code != '_') {
            for (int line = 0; line < 8; ++line)
                EXPECT_EQ(vorth::font8x8_glyph(uint8_t(code))[line] & 1, 0) << char(code) << " row " << line;
        }
        const bool descends = descenders.find(char(code)) != std::string::npos;
        EXPECT_EQ(row_lit(code, 7), descends) << char(code) << picture(glyph_of(code));
    }
}

// Capitals and digits stand on rows 0..6; lower case on rows 2..6, with ascenders from row 0 and
// descenders into row 7. A glyph drawn a row too high or low shows here.
TEST(Font8x8, LettersShareTheirBaselineAndHeights) {
    struct Group {
        const char* letters;
        int top;     // first lit row
        int bottom;  // last lit row
    };
    const Group groups[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0, 6},
        {"acemnorsuvwxz", 2, 6},
        {"bdhkl", 0, 6},
        {"gpqy", 2, 7},
    };
    for (const Group& group : groups) {
        for (const char* letter = group.letters; *letter; ++letter) {
            int top = -1, bottom = -1;
            for (int line = 0; line < 8; ++line)
                if (row_lit(*letter, line)) {
                    if (top < 0) top = line;
                    bottom = line;
                }
            EXPECT_EQ(top, group.top) << *letter << picture(glyph_of(*letter));
            EXPECT_EQ(bottom, group.bottom) << *letter << picture(glyph_of(*letter));
        }
    }
}

// The lines of box-drawing characters reach the cell's edges where they leave it, single lines at
// columns 3-4 or row 3 and double lines at columns 1-2 and 5-6 or rows 2 and 4, so neighbouring cells
// join; no other edge pixel is lit. Arms in the order up, down, left, right: 0 none, 1 single, 2 double.
TEST(Font8x8, BoxDrawingLinesMeetTheCellEdges) {
    const char* arms[] = {
        "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020", "2010", "1020", "0110", "1001",
        "1011", "0111", "1101", "0011", "1111", "1102", "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222",
        "1022", "2011", "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101",
    };
    const uint8_t upright[] = {0x00, 0x18, 0x66};                             // columns of none, single, double
    const std::array<bool, 8> level[] = {{}, {0, 0, 0, 1}, {0, 0, 1, 0, 1}};  // rows of the same
    for (int index = 0; index < 40; ++index) {
        const int code = 0xB3 + index;
        const Glyph glyph = glyph_of(code);
        const char* weights = arms[index];
        EXPECT_EQ(glyph[0], upright[weights[0] - '0']) << std::hex << code << picture(glyph);
        EXPECT_EQ(glyph[7], upright[weights[1] - '0']) << std::hex << code << picture(glyph);
        for (int line = 0; line < 8; ++line) {
            EXPECT_EQ((glyph[line] & 0x80) != 0, level[weights[2] - '0'][line]) << std::hex << code << picture(glyph);
            EXPECT_EQ((glyph[line] & 0x01) != 0, level[weights[3] - '0'][line]) << std::hex << code << picture(glyph);
        }
    }
}

// Where double lines turn, branch or cross a single line, the two strokes stay apart.
TEST(Font8x8, DoubleLinesJoinAsParallelTracks) {
    struct Case {
        int code;
        std::array<const char*, 8> rows;
    };
    const Case cases[] = {
        {0xC9, {"........", "........", ".#######", ".##.....", ".##..###", ".##..##.", ".##..##.", ".##..##."}},
        {0xCE, {".##..##.", ".##..##.", "###..###", "........", "###..###", ".##..##.", ".##..##.", ".##..##."}},
        {0xD1, {"........", "........", "########", "........", "########", "...##...", "...##...", "...##..."}},
        {0xC7, {".##..##.", ".##..##.", ".##..##.", ".##..###", ".##..##.", ".##..##.", ".##..##.", ".##..##."}},
        {0xD7, {".##..##.", ".##..##.", ".##..##.", "########", ".##..##.", ".##..##.", ".##..##.", ".##..##."}},
        {0xD5, {"........", "........", "...#####", "...##...", "...#####", "...##...", "...##...", "...##..."}},
    };
    for (const Case& c : cases) EXPECT_EQ(picture(glyph_of(c.code)), picture(glyph_from(c.rows))) << std::hex << c.code;
}

TEST(Font8x8, BlocksFillTheirPartOfTheCell) {
    const std::pair<int, Glyph> blocks[] = {
        {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0xDC, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0xDD, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
        {0xDE, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
        {0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& [code, expected] : blocks) EXPECT_EQ(glyph_of(code), expected) << std::hex << code;
}

// Accented letters keep their letter's body and carry the mark above it (or the cedilla below); codes
// without a drawing show one small box, unlike any letter or digit.
TEST(Font8x8, AccentedLettersAndUndrawnCodes) {
    const std::pair<int, char> accented[] = {{0x81, 'u'}, {0x82, 'e'}, {0x84, 'a'}, {0x94, 'o'}, {0xA4, 'n'}};
    for (const auto& [code, base] : accented) {
        for (int line = 2; line < 8; ++line)
            EXPECT_EQ(vorth::font8x8_glyph(uint8_t(code))[line], vorth::font8x8_glyph(uint8_t(base))[line])
                << std::hex << code;
        EXPECT_TRUE(row_lit(code, 0) || row_lit(code, 1)) << std::hex << code;
    }
    for (int line = 0; line < 7; ++line) EXPECT_EQ(glyph_of(0x87)[line], glyph_of('c')[line]);
    EXPECT_TRUE(row_lit(0x87, 7));

    const Glyph box = glyph_of(0x8E);
    EXPECT_NE(box, kBlank);
    for (const int code : {0x8F, 0x9E, 0xAB, 0xE2, 0xF4}) EXPECT_EQ(glyph_of(code), box) << std::hex << code;
    for (int code = 32; code <= 126; ++code) EXPECT_NE(glyph_of(code), box) << char(code);
    EXPECT_NE(glyph_of(0xFE), box);
}

// ---- The big face ----------------------------------------------------------------------------------------

using Image = std::vector<uint8_t>;

Image blank_image() { return Image(size_t(lettering::kImageWidth * lettering::kImageHeight), 0); }

uint8_t at(const Image& image, int x, int y) { return image[size_t(y * lettering::kImageWidth + x)]; }

// The bounds of the lit pixels of an image; left > right when none is lit.
struct Bounds {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

Bounds lit_bounds(const Image& image) {
    Bounds bounds;
    for (int y = 0; y < lettering::kImageHeight; ++y)
        for (int x = 0; x < lettering::kImageWidth; ++x)
            if (at(image, x, y)) {
                bounds.left = std::min(bounds.left, x);
                bounds.right = std::max(bounds.right, x);
                bounds.top = std::min(bounds.top, y);
                bounds.bottom = std::max(bounds.bottom, y);
            }
    return bounds;
}

TEST(BigFont, MeasuresProportionalTextWithTabularDigits) {
    EXPECT_EQ(lettering::big_text_width(""), 0);
    EXPECT_EQ(lettering::big_text_width(" "), 6);
    EXPECT_EQ(lettering::big_text_width("I"), 4);
    EXPECT_EQ(lettering::big_text_width("IM"),
              lettering::big_text_width("I") + lettering::kBigLetterGap + lettering::big_text_width("M"));
    EXPECT_EQ(lettering::big_text_width("IM", 5), 4 + 5 + 16);
    EXPECT_EQ(lettering::big_text_width("IM", -9), 4 + 16);
    for (const char digit : std::string("0123456789")) EXPECT_EQ(lettering::big_text_width(std::string(1, digit)), 12);
    for (int code = 32; code <= 126; ++code) EXPECT_TRUE(lettering::big_font_has(char(code))) << char(code);
    // Anything else shows a hollow box of its own width.
    EXPECT_FALSE(lettering::big_font_has('\n'));
    EXPECT_FALSE(lettering::big_font_has(char(0xC4)));
    EXPECT_EQ(lettering::big_text_width("\t"), 12);
    Image image = blank_image();
    lettering::draw_big_text(image.data(), 10, 10, "\x01", 3);
    EXPECT_EQ(at(image, 10, 10), 3);
    EXPECT_EQ(at(image, 15, 18), 0);
}

// Each glyph stays inside its measured width and its line, is lit, and differs from every other; capitals
// and digits fill rows 0..15 exactly, and only descenders reach below.
TEST(BigFont, GlyphsFitTheirCellsAndDiffer) {
    const std::string descenders = "gjpqy,;_|";
    std::map<std::string, char> seen;
    for (int code = 33; code <= 126; ++code) {
        const std::string text(1, char(code));
        Image image = blank_image();
        lettering::draw_big_text(image.data(), 20, 30, text, 3);
        const Bounds bounds = lit_bounds(image);
        ASSERT_LE(bounds.left, bounds.right) << text;
        EXPECT_GE(bounds.left, 20) << text;
        EXPECT_LT(bounds.right, 20 + lettering::big_text_width(text)) << text;
        EXPECT_GE(bounds.top, 30) << text;
        EXPECT_EQ(bounds.bottom >= 30 + lettering::kBigCapHeight, descenders.find(char(code)) != std::string::npos)
            << text;
        EXPECT_LT(bounds.bottom, 30 + lettering::kBigLineHeight) << text;
        if (std::isupper(code) || std::isdigit(code)) {
            EXPECT_EQ(bounds.top, 30) << text;
            EXPECT_EQ(bounds.bottom, 30 + lettering::kBigCapHeight - 1) << text;
        }
        const auto [first, fresh] = seen.emplace(std::string(image.begin(), image.end()), char(code));
        EXPECT_TRUE(fresh) << text << " looks like " << first->second;
    }
}

// "I" is a 4 x 16 bar: around it the outline ring, and beneath both the shadow, two pixels down and right.
TEST(BigFont, OutlineAndShadowLieBeneathTheLetters) {
    Image image = blank_image();
    lettering::BigTextStyle style;
    style.colour = 3;
    style.outline_colour = 1;
    style.shadow_colour = 2;
    style.shadow_dx = 2;
    style.shadow_dy = 2;
    lettering::draw_big_text(image.data(), 20, 20, "I", style);
    EXPECT_EQ(at(image, 20, 20), 3);
    EXPECT_EQ(at(image, 23, 35), 3);
    EXPECT_EQ(at(image, 19, 19), 1);
    EXPECT_EQ(at(image, 24, 30), 1);
    EXPECT_EQ(at(image, 22, 36), 1);
    EXPECT_EQ(at(image, 25, 30), 2);
    EXPECT_EQ(at(image, 26, 38), 2);
    EXPECT_EQ(at(image, 21, 38), 2);
    EXPECT_EQ(at(image, 27, 30), 0);
    EXPECT_EQ(at(image, 18, 30), 0);
    EXPECT_EQ(at(image, 20, 39), 0);
    const Bounds bounds = lit_bounds(image);
    EXPECT_EQ(bounds.left, 19);
    EXPECT_EQ(bounds.top, 19);
    EXPECT_EQ(bounds.right, 26);
    EXPECT_EQ(bounds.bottom, 38);
}

// Text that runs over any edge of the image is cut there; nothing is written outside the image.
TEST(LetteringTest, DrawingClipsAtTheImageEdges) {
    const size_t pixels = size_t(lettering::kImageWidth * lettering::kImageHeight);
    const size_t guard = 4096;
    std::vector<uint8_t> memory(pixels + 2 * guard, 0xEE);
    uint8_t* image = memory.data() + guard;
    std::fill(image, image + pixels, 0);
    lettering::BigTextStyle style;
    style.outline_colour = 1;
    style.shadow_colour = 2;
    lettering::draw_big_text(image, -30, -8, "EDGE", style);
    lettering::draw_big_text(image, 290, 190, "EDGE", style);
    lettering::draw_big_text(image, -5000, 5000, "FAR", style);
    style.letter_gap = -40;  // letters may not run back over each other, nor out of their mask
    lettering::draw_big_text(image, 100, 100, "WWW", style);
    lettering::draw_small_text(image, 316, 196, "Edge", 3, 0);
    lettering::draw_small_text(image, -4, -4, "Edge", 3, 0);
    for (size_t i = 0; i < guard; ++i) {
        ASSERT_EQ(memory[i], 0xEE) << i;
        ASSERT_EQ(memory[guard + pixels + i], 0xEE) << i;
    }
    // What falls inside is drawn: the corner of "EDGE" at the top left, the "E" of "Edge" at the bottom
    // right with its cell filled.
    EXPECT_EQ(image[10], 3);
    EXPECT_EQ(image[size_t(196 * 320 + 316)], 3);
    EXPECT_EQ(image[size_t(196 * 320 + 319)], 3);
    EXPECT_EQ(image[size_t(197 * 320 + 318)], 0);
}

TEST(LetteringTest, SmallTextIsTheMachineFaceCellByCell) {
    Image image(size_t(320 * 200), 2);
    lettering::draw_small_text(image.data(), 8, 16, "A_", 1);
    lettering::draw_small_text(image.data(), 8, 24, "A", 3, 0);
    EXPECT_EQ(lettering::small_text_width("A_"), 16);
    const uint8_t* a = vorth::font8x8_glyph('A');
    for (int line = 0; line < 8; ++line)
        for (int column = 0; column < 8; ++column) {
            const bool on = a[line] & (0x80 >> column);
            EXPECT_EQ(at(image, 8 + column, 16 + line), on ? 1 : 2);  // no background: the rest stays
            EXPECT_EQ(at(image, 8 + column, 24 + line), on ? 3 : 0);  // background 0 fills the cell
        }
    EXPECT_EQ(at(image, 16, 23), 1);  // the underscore in the second cell
    const int x = lettering::draw_big_text_centred(image.data(), 100, "MENU", lettering::BigTextStyle{});
    EXPECT_EQ(x, (320 - lettering::big_text_width("MENU")) / 2);
}

// ---- Preview ---------------------------------------------------------------------------------------------

// Palette 1 of mode 4, and a dim blue for the cells of enlarged glyphs.
constexpr uint32_t kPreviewPalette[5] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF, 0x202050};
constexpr uint8_t kCellColour = 4;

vorth::IndexedImage paletted(int width, int height) {
    vorth::IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width * height), 0);
    image.palette.assign(std::begin(kPreviewPalette), std::end(kPreviewPalette));
    return image;
}

void paste(vorth::IndexedImage& to, const Image& from, int x, int y, int scale) {
    for (int sy = 0; sy < 200 * scale; ++sy)
        for (int sx = 0; sx < 320 * scale; ++sx)
            if (x + sx < to.width && y + sy < to.height)
                to.pixels[size_t((y + sy) * to.width + x + sx)] = at(from, sx / scale, sy / scale);
}

// Lines of big text, wrapped to a given width in pixels.
std::vector<std::string> wrapped(const std::string& text, int width) {
    std::vector<std::string> lines(1);
    for (const char character : text) {
        if (lettering::big_text_width(lines.back() + character) > width) lines.emplace_back();
        lines.back() += character;
    }
    return lines;
}

// Writes the preview sheets into the build directory: a mode 4 screen drawn by the video BIOS, a text
// mode screen with the whole character set, both faces at 1x, and both faces at 4x.
TEST(FontPreview, WritesPreviewSheets) {
    std::string printable;
    for (int code = 32; code <= 126; ++code) printable += char(code);
    const std::filesystem::path directory = VORTH_BUILD_DIR;
    std::string error;

    // The console in both modes, drawn by the machine itself.
    vorth::testing::TestMachine pc;
    std::vector<uint8_t> mode4, mode3;
    int width = 0, height = 0;
    pc.run([&] {
        pc_set_video_mode(4);
        pc_print(printable.substr(0, 40).c_str());
        pc_print(printable.substr(40, 40).c_str());
        pc_print((printable.substr(80) + "\n\n").c_str());
        pc_print("Loading Training Mission...\n");
        pc_print("UNCOMPRESS: Illegal data format count = 3\n");
        pc_print("No More Shape Room In Tables\n");
        pc_print(" Loading Menu...\n\n");
        pc_print("The quick brown fox jumps over the lazy\ndog. PACK MY BOX WITH FIVE DOZEN JUGS!\n");
        pc_print("0O 1lI| 5S 8B 2Z g9q ({[<>]}) #$%&@*\n");
        vorth::current_machine().render_indices(mode4, width, height);
        pc_set_video_mode(3);
        uint8_t* screen = pc_screen_memory();
        for (int code = 0; code < 256; ++code) {
            const int cell = (2 + code / 32) * 80 + 4 + (code % 32) * 2;
            screen[cell * 2] = uint8_t(code);
            screen[cell * 2 + 1] = 0x07;
        }
        pc_set_cursor_position(0, 12, 0);
        pc_print((printable + "\n").c_str());
        pc_print("Loading Training Mission...   UNCOMPRESS: Illegal data format count = 3\n");
        // Two framed boxes, double and single, the shades and blocks, and a few PC symbols.
        pc_print(
            "\xC9\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xBB \xDA\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xBF "
            "\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB \xDC\xDF\xDD\xDE\n");
        pc_print(
            "\xBARUZ.\xB3"
            "0001\xBA \xB3PASS\xB3"
            "FAIL\xB3 \x01\x02\x03\x04\x05\x06 \x18\x19\x1A\x1B "
            "\x82t\x82 ma\xA4"
            "ana\n");
        pc_print("\xC8\xCD\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCD\xBC \xC0\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xD9\n");
        int text_width = 0;
        vorth::current_machine().render_indices(mode3, text_width, height, false);
    });
    ASSERT_EQ(mode4.size(), size_t(320 * 200));
    ASSERT_EQ(mode3.size(), size_t(640 * 200));

    // Screens: mode 4 at 2x beside a page of big lettering at 2x, and text mode with its rows doubled.
    Image page = blank_image();
    lettering::BigTextStyle title;
    title.colour = 3;
    title.outline_colour = 2;
    title.shadow_colour = 1;
    title.letter_gap = 4;
    lettering::draw_big_text_centred(page.data(), 4, "TRAINING MISSION", title);
    int y = 30;
    for (const std::string& line : wrapped(printable, 300)) {
        lettering::draw_big_text(page.data(), 4, y, line, 3);
        y += lettering::kBigLineHeight + 2;
    }
    lettering::draw_big_text(page.data(), 4, y, "Space Pilot Academy", 1);
    lettering::draw_small_text(page.data(), 4, 190, "8 x 8: Press ENTER to select", 2);
    vorth::IndexedImage screens = paletted(1280, 800);
    Image screen4(mode4.begin(), mode4.end());
    paste(screens, screen4, 0, 0, 2);
    paste(screens, page, 640, 0, 2);
    for (int sy = 0; sy < 400; ++sy)
        for (int sx = 0; sx < 640; ++sx)
            screens.pixels[size_t((400 + sy) * 1280 + sx)] = mode3[size_t((sy / 2) * 640 + sx)] ? 3 : 0;
    EXPECT_TRUE(vorth::write_png(directory / "font_preview_screens.png", screens, &error)) << error;

    // Both faces at 4x: the 8 x 8 glyphs 24 to a row, the big face wrapped below them.
    Image big = blank_image();
    y = 0;
    for (const std::string& line : wrapped(printable, 310)) {
        lettering::draw_big_text(big.data(), 2, y, line, 3);
        y += lettering::kBigLineHeight + 2;
    }
    const int big_top = 200;
    vorth::IndexedImage zoom = paletted(1280, big_top + 4 * y + 8);
    for (int index = 0; index < 95; ++index) {
        const uint8_t* glyph = vorth::font8x8_glyph(uint8_t(32 + index));
        const int left = (index % 24) * 52 + 8, top = (index / 24) * 44 + 8;
        for (int line = 0; line < 8; ++line)
            for (int column = 0; column < 8; ++column)
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        zoom.pixels[size_t((top + line * 4 + dy) * 1280 + left + column * 4 + dx)] =
                            (glyph[line] & (0x80 >> column)) ? 3 : kCellColour;
    }
    for (int sy = 0; sy < 4 * y; ++sy)
        for (int sx = 0; sx < 1280; ++sx) zoom.pixels[size_t((big_top + sy) * 1280 + sx)] = at(big, sx / 4, sy / 4);
    EXPECT_TRUE(vorth::write_png(directory / "font_preview_4x.png", zoom, &error)) << error;
}

}  // namespace
