// bars_test.cpp: XOR and clear bars, pixels, the stepping line and the boxes.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "graphics_support.h"

using namespace graphics_test;

namespace {

// Offsets in screen memory whose bytes changed, and the XOR of old and new at each.
std::vector<std::pair<int, uint8_t>> changes(const std::vector<uint8_t>& before) {
    std::vector<std::pair<int, uint8_t>> at;
    const uint8_t* screen = pc_screen_memory();
    for (int o = 0; o < kScreenBytes; ++o)
        if (screen[o] != before[size_t(o)]) at.emplace_back(o, uint8_t(screen[o] ^ before[size_t(o)]));
    return at;
}

struct XorBarCase {
    int x;
    std::vector<uint8_t> row_xor;  // the XOR that each row's bytes from byte column x / 4 receive
};

TEST(Bars, XorBarEdgeMasks) {
    const XorBarCase cases[] = {
        {48, {0xFF, 0xFF, 0xFF}},        // s = 0: W bytes, the byte after them XORed with 0
        {50, {0x0F, 0xFF, 0xFF, 0xF0}},  // s = 2: the two right pixels, W - 1 bytes, two left pixels
        {49, {0x3F, 0xFF, 0xFF, 0xC0}},
        {51, {0x03, 0xFF, 0xFF, 0xFC}},
    };
    for (const auto& c : cases) {
        run_program([&] {
            fill_screen_pattern(30);
            const auto before = screen_copy();
            xor_bar(0xFF, 3, 5, int16_t(c.x), 93);
            const auto changed = changes(before);
            ASSERT_EQ(changed.size(), 5 * c.row_xor.size()) << "x " << c.x;
            for (int i = 0; i < 5; ++i)
                for (size_t j = 0; j < c.row_xor.size(); ++j)
                    EXPECT_EQ(pc_screen_memory()[offset_of(93 + i, c.x / 4 + int(j))] ^
                                  before[size_t(offset_of(93 + i, c.x / 4 + int(j)))],
                              c.row_xor[j]);
            xor_bar(0xFF, 3, 5, int16_t(c.x), 93);
            EXPECT_EQ(screen_copy(), before);
        });
    }
}

TEST(Bars, ClearBarKeepsThePixelsOutsideTheBar) {
    for (int s = 0; s < 4; ++s) {
        run_program([&] {
            fill_screen_pattern(31);
            const auto before = screen_copy();
            const int x = 100 + s, y = 7;
            clear_bar(4, 3, int16_t(x), int16_t(y));
            for (int row = 0; row < 200; ++row)
                for (int px = 0; px < 320; ++px) {
                    const bool inside = row >= y && row < y + 3 && px >= x && px < x + 16;
                    ASSERT_EQ(pixel(pc_screen_memory(), px, row), inside ? 0 : pixel(before.data(), px, row));
                }
        });
    }
}

// Row 200 does not exist: the bar's row walk lands in the unseen bytes after bank 0.
TEST(Bars, ClearBarOnRow200TouchesOnlyTheGap) {
    run_program([] {
        std::fill(pc_screen_memory(), pc_screen_memory() + kScreenBytes, uint8_t(0xFF));
        clear_bar(80, 1, 0, 200);
        const uint8_t* screen = pc_screen_memory();
        for (int o = 0; o < kScreenBytes; ++o) ASSERT_EQ(screen[o], o >= 8000 && o < 8080 ? 0 : 0xFF) << o;
    });
}

// Bars that reach off the screen draw what lies on it: off the left and right edges, above the top, and
// below the gap rows nothing is written.
TEST(Bars, OutOfRangeBarsAreClipped) {
    run_program([] {
        fill_screen_pattern(32);
        const auto before = screen_copy();
        xor_bar(0xFF, 4, 2, -6, 10);  // pixels -6..9: bytes 0..2 of rows 10 and 11
        std::set<int> expected;
        for (int y : {10, 11})
            for (int c : {0, 1, 2}) expected.insert(offset_of(y, c));
        std::set<int> got;
        for (const auto& [o, x] : changes(before)) got.insert(o);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(pc_screen_memory()[offset_of(10, 0)] ^ before[size_t(offset_of(10, 0))], 0xFF);
        EXPECT_EQ(pc_screen_memory()[offset_of(10, 2)] ^ before[size_t(offset_of(10, 2))], 0xF0);  // pixels 8, 9

        show_picture(before.data());
        xor_bar(0xFF, 100, 1, 316, 20);  // from byte 79 on: only byte 79
        ASSERT_EQ(changes(before).size(), 1u);
        EXPECT_EQ(changes(before)[0].first, offset_of(20, 79));

        show_picture(before.data());
        const int16_t wild[] = {-32768, -3, 204, 205, 250, 32767};
        for (int16_t y : wild) {
            clear_bar(80, 3, 0, y);
            xor_bar(0x55, 80, 2, -40, y);
        }
        clear_bar(32767, 32767, -32768, -32768);
        clear_bar(32767, 32767, -32768, 204);
        clear_bar(0, 5, 0, 0);
        clear_bar(-5, 5, 0, 0);
        xor_bar(0xFF, 3, -2, 0, 0);
        EXPECT_TRUE(changes(before).empty());
        // Rows 200..203 are the last a bar reaches, all in the gaps.
        std::fill(pc_screen_memory(), pc_screen_memory() + kScreenBytes, uint8_t(0xFF));
        clear_bar(80, 10, 0, 198);
        std::set<int> cleared;
        for (int o = 0; o < kScreenBytes; ++o)
            if (pc_screen_memory()[o] == 0) cleared.insert(o);
        std::set<int> rows_198_to_203;
        for (int o : {offset_of(198, 0), offset_of(199, 0), 8000, 16192, 8080, 16272})
            for (int c = 0; c < 80; ++c) rows_198_to_203.insert(o + c);
        EXPECT_EQ(cleared, rows_198_to_203);
    });
}

TEST(Bars, PlotPixelColours) {
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 0}, {-1, 0}, {4, 0}, {64, 0}};
    for (const auto& [colour, shown] : cases) {
        run_program([&] {
            std::fill(pc_screen_memory(), pc_screen_memory() + kScreenBytes, uint8_t(0xFF));
            for (int px = 0; px < 4; ++px) plot_pixel(int16_t(colour), int16_t(40 + px), 33);
            plot_pixel(int16_t(colour), 319, 199);
            for (int px = 0; px < 4; ++px) EXPECT_EQ(pixel(pc_screen_memory(), 40 + px, 33), shown) << colour;
            EXPECT_EQ(pixel(pc_screen_memory(), 319, 199), shown);
            EXPECT_EQ(pixel(pc_screen_memory(), 44, 33), 3);
            EXPECT_EQ(pixel(pc_screen_memory(), 318, 199), 3);
        });
    }
    run_program([] {
        const auto before = screen_copy();
        for (int16_t x : {-1, 320, 32767})
            for (int16_t y : {-1, 200, 201, -32768}) plot_pixel(3, x, y);
        EXPECT_EQ(screen_copy(), before);
    });
}

// The points a line plots, in order; a 0-colour line on a screen of colour 3 shows them.
std::vector<std::pair<int, int>> line_points(int x1, int y1, int x2, int y2) {
    std::vector<std::pair<int, int>> points;
    run_program([&] {
        std::fill(pc_screen_memory(), pc_screen_memory() + kScreenBytes, uint8_t(0xFF));
        draw_line(0, int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (pixel(pc_screen_memory(), x, y) == 0) points.emplace_back(x, y);
    });
    return points;
}

std::vector<std::pair<int, int>> expected_points(std::initializer_list<std::pair<int, int>> points) { return points; }

TEST(Bars, DrawLineQuantisedSlopes) {
    // The introduction's erased row: the 123 pixels 110..232 of row 71.
    const auto row = line_points(110, 71, 232, 71);
    ASSERT_EQ(row.size(), 123u);
    EXPECT_EQ(row.front(), std::make_pair(110, 71));
    EXPECT_EQ(row.back(), std::make_pair(232, 71));

    // 45 degrees: step 10, one row a pixel.
    const auto diagonal = line_points(10, 20, 15, 25);
    EXPECT_EQ(diagonal, expected_points({{10, 20}, {11, 21}, {12, 22}, {13, 23}, {14, 24}, {15, 25}}));

    // Slope 0.25: step 2, one row every 5 pixels; the line ends a row short of (20, 5).
    const auto shallow = line_points(0, 0, 20, 5);
    ASSERT_EQ(shallow.size(), 21u);
    for (const auto& [x, y] : shallow) EXPECT_EQ(y, x / 5) << x;

    // Slope 1/3: step 3, a row after every 4th pixel (a = 12 after 4 steps), so the line falls short.
    const auto third = line_points(0, 0, 9, 3);
    EXPECT_EQ(third.back(), std::make_pair(9, 2));

    // Steep: y is the main direction, x moves step / 10 a row.
    const auto steep = line_points(5, 0, 7, 4);  // step = 10 * 2 / 4 = 5
    EXPECT_EQ(steep, expected_points({{5, 0}, {5, 1}, {6, 2}, {6, 3}, {7, 4}}));

    // Rising while running right: a horizontal line.
    const auto rising = line_points(0, 50, 8, 45);
    ASSERT_EQ(rising.size(), 9u);
    for (const auto& [x, y] : rising) EXPECT_EQ(y, 50);

    // A main-direction end before its start draws nothing.
    EXPECT_TRUE(line_points(50, 50, 40, 40).empty());
    EXPECT_TRUE(line_points(50, 50, 45, 20).empty());
    // A steep line running left comes out vertical.
    const auto leftward = line_points(30, 30, 20, 60);
    ASSERT_EQ(leftward.size(), 31u);
    for (const auto& [x, y] : leftward) EXPECT_EQ(x, 30);
}

// The zero-difference cases, which would divide by zero, draw the single point (x1, y1).
TEST(Bars, DrawLineZeroDifferencesDrawAPoint) {
    const int cases[][4] = {{10, 10, 10, 10}, {10, 10, 10, 5}, {10, 10, 5, 10}, {0, 0, 0, -50}};
    for (const auto& c : cases)
        EXPECT_EQ(line_points(c[0], c[1], c[2], c[3]), expected_points({{c[0], c[1]}}))
            << c[0] << "," << c[1] << " - " << c[2] << "," << c[3];
    // Lines far off the screen plot nothing and end.
    run_program([] {
        const auto before = screen_copy();
        draw_line(3, -32768, -32768, 32767, -32000);
        draw_line(3, 400, 0, 500, 300);
        EXPECT_EQ(screen_copy(), before);
    });
}

TEST(Bars, BoxesOutlineAndFill) {
    run_program([] {
        fill_box(1, 2, 10, 20, 15, 24);
        for (int y = 18; y < 27; ++y)
            for (int x = 8; x < 18; ++x) {
                int expected = 0;
                if (x >= 10 && x <= 15 && y >= 20 && y <= 24) expected = (y == 20 || y == 24) ? 2 : 1;
                EXPECT_EQ(pixel(pc_screen_memory(), x, y), expected) << x << "," << y;
            }
        draw_box(3, 30, 30, 33, 32);
        for (int y = 30; y <= 32; ++y)
            for (int x = 30; x <= 33; ++x)
                EXPECT_EQ(pixel(pc_screen_memory(), x, y), (y == 31 && (x == 31 || x == 32)) ? 0 : 3);
    });
}

}  // namespace
