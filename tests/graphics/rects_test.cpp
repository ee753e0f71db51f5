// rects_test.cpp: the rectangle blitter in its four layouts, numbered tiles, and the raster-op shape blit.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics_support.h"

using namespace graphics_test;

namespace {

struct RectCase {
    int sx, sy, tx, ty, width, height;
};

// What a mode-0 copy must leave: in each target row ty + m the 4W pixels from tx are those of source row
// sy + m from pixel 4 (sx / 4); every other pixel is as before.
void expect_rect_copied(const uint8_t* source, const std::vector<uint8_t>& before, const uint8_t* target,
                        const RectCase& c) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int m = y - c.ty, k = x - c.tx;
            const bool inside = m >= 0 && m < c.height && k >= 0 && k < 4 * c.width;
            const int expected = inside ? pixel(source, 4 * (c.sx / 4) + k, c.sy + m) : pixel(before.data(), x, y);
            ASSERT_EQ(pixel(target, x, y), expected) << "pixel " << x << "," << y;
        }
}

TEST(Rects, BlitRectReplacesThePixelsFromTx) {
    const RectCase cases[] = {
        {0, 0, 0, 0, 5, 4},         // aligned: W bytes a row
        {296, 1, 268, 126, 5, 18},  // the introduction's piece
        {8, 3, 21, 10, 5, 43},      // odd H, sy odd and ty even, tx mod 4 = 1
        {13, 0, 6, 1, 3, 1},        // one row, sy even and ty odd, tx mod 4 = 2
        {40, 77, 103, 150, 7, 50},  // tx mod 4 = 3, down to the last row
        {0, 100, 0, 20, 80, 3},     // whole-width bands
    };
    for (const auto& c : cases) {
        run_program([&] {
            uint8_t* source = new_pattern_image(40);
            fill_screen_pattern(41);
            const auto before = screen_copy();
            blit_rect(source, nullptr, int16_t(c.sx), int16_t(c.sy), int16_t(c.tx), int16_t(c.ty), int16_t(c.width),
                      int16_t(c.height), 0);
            expect_rect_copied(source, before, pc_screen_memory(), c);
            // Bytes written a row: W, or W + 1 when tx is not a multiple of 4.
            const auto changed = differences(before, screen_copy());
            EXPECT_LE(int(changed.size()), c.height * (c.width + (c.tx % 4 ? 1 : 0)));
            // Image to image too.
            uint8_t* target = new_pattern_image(42);
            const auto target_before = image_copy(target);
            blit_rect(source, target, int16_t(c.sx), int16_t(c.sy), int16_t(c.tx), int16_t(c.ty), int16_t(c.width),
                      int16_t(c.height), 0);
            expect_rect_copied(source, target_before, target, c);
        });
    }
}

// The paired-row layout: pair k at offset 80 k, its second row W bytes on. Packing (mode 1) and unpacking
// (mode 2) give the same picture as a direct copy; mode 3 copies packed to packed.
TEST(Rects, BlitRectPairedRowLayouts) {
    run_program([] {
        uint8_t* source = new_pattern_image(43);
        uint8_t* packed = new_image();
        blit_rect(source, packed, 40, 31, 0, 0, 40, 5, 1);
        for (int m = 0; m < 5; ++m)
            for (int n = 0; n < 40; ++n)
                ASSERT_EQ(packed[80 * (m / 2) + (m % 2) * 40 + n], source[offset_of(31 + m, 10 + n)]) << m << " " << n;
        EXPECT_EQ(packed[80 * 2 + 40], 0);  // the fifth row is the first of the third pair

        fill_screen_pattern(44);
        const auto before = screen_copy();
        blit_rect(packed, nullptr, 0, 0, 17, 60, 40, 5, 2);
        expect_rect_copied(source, before, pc_screen_memory(), {40, 31, 17, 60, 40, 5});

        uint8_t* copy = new_image();
        blit_rect(packed, copy, 0, 0, 0, 0, 40, 5, 3);
        EXPECT_TRUE(std::equal(packed, packed + kPictureBufferBytes, copy));
    });
}

// Tile k of a sheet of W x H tiles, 80 / W to a sheet row.
TEST(Rects, BlitTileNumbersTilesAcrossThenDown) {
    run_program([] {
        uint8_t* sheet = new_pattern_image(45);
        fill_screen_pattern(46);
        const auto before = screen_copy();
        blit_tile(sheet, 25, 130, 70, 4, 11);  // sheet row 1, position 5: pixel column 80, row 11
        expect_rect_copied(sheet, before, pc_screen_memory(), {80, 11, 130, 70, 4, 11});

        show_picture(before.data());
        blit_tile(sheet, 7, 2, 3, 30, 9);  // 2 tiles a row: tile 7 at sheet row 3, position 1
        expect_rect_copied(sheet, before, pc_screen_memory(), {120, 27, 2, 3, 30, 9});

        // A tile of no width, or wider than the sheet, has no place on it.
        show_picture(before.data());
        blit_tile(sheet, 1, 0, 0, 0, 11);
        blit_tile(sheet, 1, 0, 0, 81, 11);
        blit_tile(sheet, 1, 0, 0, -4, 11);
        EXPECT_EQ(screen_copy(), before);
    });
}

// Rectangles that reach outside their images copy only what lies inside both: no byte outside the
// images, the screen's gaps or the rows aimed at is written.
TEST(Rects, OutOfRangeRectanglesAreClipped) {
    run_program([] {
        uint8_t* source = new_pattern_image(47);
        fill_screen_pattern(48);
        const auto before = screen_copy();
        // Off the right edge of the screen: the bytes up to byte column 79 only.
        blit_rect(source, nullptr, 0, 0, 301, 0, 8, 2, 0);
        for (int o : differences(before, screen_copy())) {
            EXPECT_TRUE(o % 8192 % 80 >= 75) << o;
            EXPECT_LT(o % 8192, 80) << o;
        }
        for (int x = 301; x < 320; ++x) EXPECT_EQ(pixel(pc_screen_memory(), x, 1), pixel(source, x - 301, 1));
        // Off the left edge: the source pixels that land on the screen are where they belong.
        show_picture(before.data());
        blit_rect(source, nullptr, 0, 10, -6, 10, 4, 1, 0);
        for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel(pc_screen_memory(), x, 10), pixel(source, x + 6, 10));
        EXPECT_EQ(pixel(pc_screen_memory(), 10, 10), pixel(before.data(), 10, 10));
        // Past the bottom: rows up to 199.
        show_picture(before.data());
        blit_rect(source, nullptr, 0, 190, 0, 195, 80, 10, 0);
        for (int o : differences(before, screen_copy())) EXPECT_LT(o % 8192, 8000) << o;

        GuardedImage from(49), to(50);
        const int16_t wild[] = {-32768, -321, -7, -1, 199, 319, 320, 16383, 32767};
        for (int16_t mode : {0, 1, 2, 3, -1, 7})
            for (int16_t a : wild)
                for (int16_t b : wild) {
                    blit_rect(from.image(), to.image(), a, b, b, a, 80, 33, mode);
                    blit_rect(from.image(), to.image(), b, a, a, b, 32767, 7, mode);
                    blit_rect(to.image(), from.image(), a, a, b, b, 3, 32767, mode);
                    if (mode == 0 || mode == 2) blit_rect(from.image(), nullptr, a, b, a, b, 81, 300, mode);
                    blit_tile(from.image(), a, b, a, 4, 11);
                }
        EXPECT_TRUE(from.damaged_guards().empty());
        EXPECT_TRUE(to.damaged_guards().empty());
        const auto after = screen_copy();
        for (int o = 8000; o < 8192; ++o) ASSERT_EQ(after[size_t(o)], before[size_t(o)]);
        for (int o = 16192; o < 16384; ++o) ASSERT_EQ(after[size_t(o)], before[size_t(o)]);
    });
}

TEST(Rects, ShapeRasterOperations) {
    const std::pair<int, uint8_t> cases[] = {{0, 0xA6}, {1, 0xCA | 0xA6}, {2, 0xCA & 0xA6}, {3, 0xCA ^ 0xA6}};
    for (const auto& [type, result] : cases) {
        run_program([&] {
            std::fill(pc_screen_memory(), pc_screen_memory() + kScreenBytes, uint8_t(0xCA));
            const std::vector<uint8_t> block(6, 0xA6);
            shape(int16_t(type), block.data(), 40, 21, 3, 2);
            for (int y = 20; y < 24; ++y)
                for (int c = 8; c < 15; ++c) {
                    const bool inside = y >= 21 && y < 23 && c >= 10 && c < 13;
                    EXPECT_EQ(pc_screen_memory()[offset_of(y, c)], inside ? result : 0xCA) << type;
                }
        });
    }
}

TEST(Rects, ShapeClipsToTheScreen) {
    run_program([] {
        std::vector<uint8_t> block(5 * 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i + 1);
        // y = 190, H = 20: rows 190..199.
        shape(0, block.data(), 0, 190, 5, 20);
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 5; ++j) EXPECT_EQ(pc_screen_memory()[offset_of(190 + i, j)], block[size_t(i * 5 + j)]);
        for (int o = 8000; o < 8192; ++o) EXPECT_EQ(pc_screen_memory()[o], 0);
        // Off the left and the top: the bytes that stay visible are the ones at their places in the block.
        shape(0, block.data(), -8, -3, 5, 20);
        for (int i = 0; i < 17; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(pc_screen_memory()[offset_of(i, j)], block[size_t((i + 3) * 5 + j + 2)]) << i << " " << j;
        // Off the right: up to byte column 79.
        shape(0, block.data(), 312, 50, 5, 1);
        EXPECT_EQ(pc_screen_memory()[offset_of(50, 78)], 1);
        EXPECT_EQ(pc_screen_memory()[offset_of(50, 79)], 2);
        EXPECT_EQ(pc_screen_memory()[offset_of(52, 0)], 0);
    });
}

// At x = 320 or y = 200 nothing is drawn and the function type is not looked at; a bad type at a visible
// place ends the process with code 255 after its message.
TEST(Rects, ShapeWithABadFunctionType) {
    vorth::testing::TestMachine off_screen;
    const uint8_t block[4] = {1, 2, 3, 4};
    EXPECT_EQ(run_program(off_screen,
                          [&] {
                              const auto before = screen_copy();
                              shape(4, block, 320, 0, 1, 1);
                              shape(-1, block, 0, 200, 1, 1);
                              EXPECT_EQ(screen_copy(), before);
                          }),
              0);
    EXPECT_EQ(off_screen.host.console_text, "");

    vorth::testing::TestMachine pc;
    bool returned = false;
    EXPECT_EQ(run_program(pc,
                          [&] {
                              shape(4, block, 0, 0, 2, 2);
                              returned = true;
                          }),
              255);
    EXPECT_FALSE(returned);
    EXPECT_EQ(pc.host.console_text, "FATAL ERROR in Shape! Invallid function type!\n");
    // Even a block clipped away entirely checks its type.
    vorth::testing::TestMachine clipped;
    EXPECT_EQ(run_program(clipped, [&] { shape(7, block, -400, 0, 2, 2); }), 255);
}

}  // namespace
