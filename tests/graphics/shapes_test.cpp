// shapes_test.cpp: the shape tables: wrap columns, vertical wraps, the full tables, scrolling, XOR blocks.
#include <gtest/gtest.h>

#include "graphics_support.h"

using namespace graphics_test;

namespace {

struct WrapCase {
    int x, width;
    int wrap_column;
    int first_column;  // byte column of the first byte of a row
    int bytes_before_wrap;
};

class WrapColumns : public ::testing::TestWithParam<WrapCase> {};

// The wrap column, and the bytes draw_shape really takes from each source row: bytes_before_wrap from the
// first column on, then the rest from byte column 0 of the same row.
TEST_P(WrapColumns, ColumnAndByteSplit) {
    const WrapCase c = GetParam();
    run_program([&] {
        uint8_t* image = new_pattern_image(1);
        const int16_t id = register_shape(image, int16_t(c.x), 10, int16_t(c.width), 3);
        EXPECT_EQ(shape_wrap_column[id], c.wrap_column);
        draw_shape(id, 0, 50, 1);
        const uint8_t* screen = pc_screen_memory();
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < c.width; ++j) {
                const int column = j < c.bytes_before_wrap ? c.first_column + j : j - c.bytes_before_wrap;
                ASSERT_EQ(screen[offset_of(50 + i, j)], image[offset_of(10 + i, column)]) << "row " << i << " j " << j;
            }
        }
        // set_shape_source and set_shape_target set the same column from their x.
        set_shape_source(image, id, 0, 0);
        set_shape_source(image, id, int16_t(c.x), 10);
        EXPECT_EQ(shape_wrap_column[id], c.wrap_column);
        set_shape_source(image, id, 0, 0);
        set_shape_target(image, id, int16_t(c.x), 0);
        EXPECT_EQ(shape_wrap_column[id], c.wrap_column);
    });
}

INSTANTIATE_TEST_SUITE_P(Shapes, WrapColumns,
                         ::testing::Values(WrapCase{300, 38, 4, 75, 5}, WrapCase{0, 80, 79, 0, 80},
                                           WrapCase{3, 79, -1, 0, 79}, WrapCase{4, 79, 78, 1, 79}));

TEST(Shapes, RegisterRecordsItsSourceAndLeavesTargetRowsEmpty) {
    run_program([] {
        uint8_t* image = new_pattern_image(2);
        const int16_t first = register_shape(image, 40, 20, 5, 4);
        const int16_t second = register_shape(image, 123, 77, 2, 3);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 1);
        EXPECT_EQ(shape_count, 2);
        EXPECT_EQ(shape_source_x[second], 123);
        EXPECT_EQ(shape_source_y[second], 77);
        EXPECT_EQ(shape_width[second], 2);
        EXPECT_EQ(shape_height[second], 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(shape_source_rows[second][i], image + RowOffsetTable[77 + i] + 30);
            EXPECT_EQ(shape_target_rows[second][i], nullptr);
        }
        // A draw that reuses the (still empty) target rows draws nothing.
        const auto before = screen_copy();
        draw_shape(second, 0, 0, 0);
        EXPECT_EQ(screen_copy(), before);
    });
}

struct VerticalWrapCase {
    int y;
    std::vector<int> rows;  // the image rows of the shape's 20 rows, in order
};

std::vector<int> rows_from(int first, int count) {
    std::vector<int> rows;
    for (int i = 0; i < count; ++i) rows.push_back((first + i + 200) % 200);
    return rows;
}

TEST(Shapes, SetShapeSourceWrapsVertically) {
    const VerticalWrapCase cases[] = {
        {190, rows_from(190, 20)}, {-5, rows_from(195, 20)}, {0, rows_from(0, 20)}, {180, rows_from(180, 20)}};
    run_program([&] {
        uint8_t* image = new_pattern_image(3);
        uint8_t* other = new_pattern_image(4);
        const int16_t id = register_shape(image, 0, 0, 10, 20);
        for (const auto& c : cases) {
            set_shape_source(other, id, 44, int16_t(c.y));
            EXPECT_EQ(shape_source_x[id], 44);
            EXPECT_EQ(shape_source_y[id], c.y);
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(shape_source_rows[id][i], other + RowOffsetTable[c.rows[i]] + 11)
                    << "y " << c.y << " i " << i;
            // The target rows wrap the same way and leave the recorded target position alone.
            shape_target_x[id] = 7;
            set_shape_target(image, id, 44, int16_t(c.y));
            EXPECT_EQ(shape_target_x[id], 7);
            for (int i = 0; i < 20; ++i) EXPECT_EQ(shape_target_rows[id][i], image + RowOffsetTable[c.rows[i]] + 11);
        }
    });
}

TEST(Shapes, SeventySixthRegistrationPrintsOnceAndReturnsZero) {
    vorth::testing::TestMachine pc;
    run_program(pc, [] {
        uint8_t* image = new_pattern_image(5);
        for (int s = 0; s < kShapeSlots; ++s) ASSERT_EQ(register_shape(image, int16_t(4 * s), 0, 1, 2), s);
        uint8_t* slot0_row = shape_source_rows[0][0];
        EXPECT_EQ(register_shape(image, 100, 100, 7, 9), 0);
        EXPECT_EQ(shape_count, 75);
        // Slot 0 keeps its data.
        EXPECT_EQ(shape_width[0], 1);
        EXPECT_EQ(shape_height[0], 2);
        EXPECT_EQ(shape_source_rows[0][0], slot0_row);
    });
    EXPECT_EQ(pc.host.console_text, "No More Shape Room In Tables\n");
}

TEST(Shapes, ReleasedSlotsStayClaimedAndDrawNothing) {
    run_program([] {
        uint8_t* image = new_pattern_image(6);
        const int16_t id = register_shape(image, 0, 0, 10, 10);
        draw_shape(id, 0, 0, 1);
        release_shapes();
        EXPECT_EQ(shape_count, 1);
        EXPECT_EQ(shape_source_rows[id], nullptr);
        const auto before = screen_copy();
        draw_shape(id, 20, 20, 1);
        draw_shape_shifted(id, 21, 20);
        set_shape_source(image, id, 8, 8);
        EXPECT_EQ(screen_copy(), before);
        EXPECT_EQ(register_shape(image, 0, 0, 1, 1), 1);
    });
}

TEST(Shapes, ResetForgetsTheTables) {
    run_program([] {
        uint8_t* image = new_pattern_image(7);
        register_shape(image, 0, 0, 3, 3);
        reset_graphics_state();
        EXPECT_EQ(shape_count, 0);
        EXPECT_EQ(shape_width[0], 0);
        EXPECT_EQ(shape_source_rows[0], nullptr);
    });
}

// Registrations and source moves that break the callers' ranges stay inside the image: rows past the bottom
// are empty, columns go round the image's cylinder.
TEST(Shapes, OutOfRangeWindowsStayInTheirImage) {
    run_program([] {
        GuardedImage source(8);
        const int16_t low = register_shape(source.image(), 0, 195, 10, 10);
        for (int i = 0; i < 5; ++i) EXPECT_NE(shape_source_rows[low][i], nullptr);
        for (int i = 5; i < 10; ++i) EXPECT_EQ(shape_source_rows[low][i], nullptr);
        const int16_t wide = register_shape(source.image(), -8, -3, 90, 5);
        EXPECT_EQ(shape_wrap_column[wide], 79 - 312 / 4);
        const int16_t none = register_shape(source.image(), 0, 0, 4, -3);
        EXPECT_EQ(shape_height[none], -3);
        const int16_t cases[][2] = {{-1, -1}, {320, 200}, {32767, 32767}, {-32768, -32768}, {319, -201}};
        for (const auto& c : cases) {
            set_shape_source(source.image(), wide, c[0], c[1]);
            set_shape_target(source.image(), wide, c[0], c[1]);
            grab_shape_from_wrapped_image(source.image(), wide, c[0], c[1], 0);
            copy_shape_to_wrapped_image(source.image(), wide, c[0], c[1], 0);
            draw_shape(wide, c[0], c[1], 1);
            draw_shape(low, c[0], c[1], 1);
            draw_shape(none, c[0], c[1], 1);
        }
        // Out-of-table ids are ignored.
        set_shape_source(source.image(), -1, 0, 0);
        set_shape_target(source.image(), 75, 0, 0);
        draw_shape(1000, 0, 0, 1);
        EXPECT_TRUE(source.damaged_guards().empty());
    });
}

TEST(Shapes, ScrollRowsUpMovesRowsAndKeepsTheLast) {
    run_program([] {
        fill_screen_pattern(9);
        const auto before = screen_copy();
        scroll_rows_up(117, 179, 1);
        const auto after = screen_copy();
        for (int y = 0; y < 200; ++y) {
            const int from = y >= 116 && y <= 178 ? y + 1 : y;
            for (int c = 0; c < 80; ++c) ASSERT_EQ(after[offset_of(y, c)], before[offset_of(from, c)]) << "row " << y;
        }
        // Rows that would come from or go to outside the screen are passed over; the gaps stay as they were.
        scroll_rows_up(-5, 205, 3);
        scroll_rows_up(0, 10, -300);
        const auto wild = screen_copy();
        for (int o = 8000; o < 8192; ++o) ASSERT_EQ(wild[o], before[o]);
        for (int o = 16192; o < 16384; ++o) ASSERT_EQ(wild[o], before[o]);
    });
}

struct BlockCase {
    int x, y, width, height;
    int first_row, rows;        // screen rows drawn
    int first_column, columns;  // screen byte columns drawn
    int skip_rows, skip_bytes;  // block rows and bytes cut off at the top and left
};

TEST(Shapes, XorBlockToScreenClipsAndKeepsBytesInPlace) {
    const BlockCase cases[] = {
        {40, 20, 5, 4, 20, 4, 10, 5, 0, 0},      // no clipping
        {40, 190, 3, 20, 190, 10, 10, 3, 0, 0},  // the bottom: 10 rows
        {-8, 0, 6, 2, 0, 2, 0, 4, 0, 2},         // two bytes off the left
        {-3, 0, 6, 2, 0, 2, 0, 6, 0, 0},         // less than a byte off the left: rounded toward zero
        {312, 5, 6, 3, 5, 3, 78, 2, 0, 0},       // off the right
        {0, -4, 2, 10, 0, 6, 0, 2, 4, 0},        // off the top
        {0, 0, 3, 40, 0, 40, 0, 3, 0, 0},        // more than 20 rows: all of them
    };
    for (const auto& c : cases) {
        run_program([&] {
            fill_screen_pattern(10);
            const auto before = screen_copy();
            std::vector<uint8_t> block(size_t(c.width * c.height));
            for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i % 255 + 1);  // never 0
            xor_block_to_screen(block.data(), int16_t(c.x), int16_t(c.y), int16_t(c.width), int16_t(c.height));
            const auto after = screen_copy();
            int changed = 0;
            for (int o = 0; o < kScreenBytes; ++o) changed += after[o] != before[o];
            EXPECT_EQ(changed, c.rows * c.columns) << "x " << c.x << " y " << c.y;
            for (int i = 0; i < c.rows; ++i)
                for (int j = 0; j < c.columns; ++j) {
                    const int o = offset_of(c.first_row + i, c.first_column + j);
                    EXPECT_EQ(after[o] ^ before[o], block[size_t((c.skip_rows + i) * c.width + c.skip_bytes + j)]);
                }
        });
    }
}

}  // namespace
