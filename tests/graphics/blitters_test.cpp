// blitters_test.cpp: the window blitters, the shifted draws and shifts, erase_shape and the moves.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics_support.h"

using namespace graphics_test;

namespace {

// Bytes that differ between two images in one row.
int changed_in_row(const std::vector<uint8_t>& a, const uint8_t* b, int y) {
    int changed = 0;
    for (int c = 0; c < 80; ++c) changed += a[size_t(offset_of(y, c))] != b[offset_of(y, c)];
    return changed;
}

struct ImageBlitterCase {
    const char* name;
    void (*blit)(uint8_t*, int16_t, int16_t, int16_t, int16_t);
    uint8_t source_fill, target_fill;
    bool writes_source;  // the grab copies into the shape's source
};

// The six image blitters change W + 1 bytes a row (the sprite sheets hold W + 1 bytes a sprite); the two
// screen blitters change W.
TEST(Blitters, ImageBlittersTakeOneByteMoreThanTheScreenOnes) {
    const ImageBlitterCase cases[] = {
        {"xor_shape_to_image", xor_shape_to_image, 0xFF, 0x00, false},
        {"and_shape_to_image", and_shape_to_image, 0x00, 0xFF, false},
        {"grab_shape_from_wrapped_image", grab_shape_from_wrapped_image, 0x00, 0xFF, true},
        {"copy_shape_to_wrapped_image", copy_shape_to_wrapped_image, 0xFF, 0x00, false},
        {"xor_shape_to_wrapped_image", xor_shape_to_wrapped_image, 0xFF, 0x00, false},
        {"or_shape_to_wrapped_image", or_shape_to_wrapped_image, 0xFF, 0x00, false},
    };
    for (const auto& c : cases) {
        run_program([&] {
            uint8_t* sheet = new_image();
            uint8_t* target = new_image();
            std::fill(sheet, sheet + kImageBytes, c.source_fill);
            std::fill(target, target + kImageBytes, c.target_fill);
            const auto sheet_before = image_copy(sheet);
            const auto target_before = image_copy(target);
            const int16_t id = register_shape(sheet, 32, 0, 7, 16);
            c.blit(target, id, 64, 30, 1);
            for (int i = 0; i < 16; ++i) {
                const int changed = c.writes_source ? changed_in_row(sheet_before, sheet, i)
                                                    : changed_in_row(target_before, target, 30 + i);
                EXPECT_EQ(changed, 8) << c.name << " row " << i;
            }
            EXPECT_EQ(shape_target_x[id], 64);
            EXPECT_EQ(shape_target_y[id], 30);
        });
    }
    run_program([] {
        uint8_t* sheet = new_image();
        std::fill(sheet, sheet + kImageBytes, 0xFF);
        const int16_t id = register_shape(sheet, 32, 0, 7, 16);
        draw_shape(id, 64, 30, 1);
        const std::vector<uint8_t> blank(kScreenBytes, 0);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(changed_in_row(blank, pc_screen_memory(), 30 + i), 7);
        draw_shape_xor(id, 64, 30, 1);
        EXPECT_EQ(screen_copy(), blank);
        draw_shape_xor(id, 64, 30, 0);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(changed_in_row(blank, pc_screen_memory(), 30 + i), 7);
    });
}

TEST(Blitters, DrawShapeXorTwiceRestoresTheScreenAcrossTheWrap) {
    run_program([] {
        uint8_t* image = new_pattern_image(11);
        fill_screen_pattern(12);
        const auto before = screen_copy();
        const int16_t id = register_shape(image, 300, 120, 38, 66);
        draw_shape_xor(id, 80, 6, 1);
        // Each screen row is the XOR of the 5 bytes from the row's end and 33 from its start.
        for (int i = 0; i < 66; ++i)
            for (int j = 0; j < 38; ++j) {
                const int column = j < 5 ? 75 + j : j - 5;
                const int o = offset_of(6 + i, 20 + j);
                ASSERT_EQ(pc_screen_memory()[o], before[size_t(o)] ^ image[offset_of(120 + i, column)]);
            }
        draw_shape_xor(id, 80, 6, 0);
        EXPECT_EQ(screen_copy(), before);
    });
}

// The mission's sprite cycle: save what lies under the sprite, mask and OR it in, put the save area back.
// At a place where the image wraps in both directions the round trip still restores every byte.
TEST(Blitters, GrabThenCopyRestoresTheImage) {
    const int16_t places[][2] = {{100, 50}, {300, 50}, {100, 190}, {300, 190}, {316, 199}};
    for (const auto& place : places) {
        run_program([&] {
            uint8_t* background = new_pattern_image(13);
            uint8_t* sheet = new_pattern_image(14);
            const auto original = image_copy(background);
            const int16_t sprite = register_shape(sheet, 0, 0, 7, 16);
            const int16_t mask = register_shape(sheet, 32, 0, 7, 16);
            const int16_t save = register_shape(sheet, 64, 20, 7, 16);
            for (int16_t s : {sprite, mask, save}) set_shape_target(background, s, place[0], place[1]);
            grab_shape_from_wrapped_image(background, save, place[0], place[1], 0);
            and_shape_to_image(background, mask, place[0], place[1], 0);
            or_shape_to_wrapped_image(background, sprite, place[0], place[1], 0);
            EXPECT_NE(image_copy(background), original);
            copy_shape_to_wrapped_image(background, save, place[0], place[1], 0);
            EXPECT_EQ(image_copy(background), original) << "at " << place[0] << ", " << place[1];
        });
    }
}

// Each image blitter applies the wrap column on its own side. xor_shape_to_image wraps its source: a window
// at sheet column 300 takes bytes 75..79 and then 0..2 of each sheet row into image columns 25..32. The
// others wrap the image: aimed at image column 300 they put bytes 75..79 and then 0..2 of each image row.
TEST(Blitters, EachImageBlitterWrapsOnItsOwnSide) {
    enum class Op { exclusive_or, mask_and, grab, copy, merge_or };
    struct WrapSideCase {
        const char* name;
        void (*blit)(uint8_t*, int16_t, int16_t, int16_t, int16_t);
        Op op;
        bool source_wraps;
    };
    const WrapSideCase cases[] = {
        {"xor_shape_to_image", xor_shape_to_image, Op::exclusive_or, true},
        {"and_shape_to_image", and_shape_to_image, Op::mask_and, false},
        {"grab_shape_from_wrapped_image", grab_shape_from_wrapped_image, Op::grab, false},
        {"copy_shape_to_wrapped_image", copy_shape_to_wrapped_image, Op::copy, false},
        {"xor_shape_to_wrapped_image", xor_shape_to_wrapped_image, Op::exclusive_or, false},
        {"or_shape_to_wrapped_image", or_shape_to_wrapped_image, Op::merge_or, false},
    };
    for (const auto& c : cases) {
        run_program([&] {
            uint8_t* sheet = new_pattern_image(22);
            uint8_t* image = new_pattern_image(23);
            std::vector<uint8_t> sheet_expected = image_copy(sheet), image_expected = image_copy(image);
            int16_t id;
            if (c.source_wraps) {
                id = register_shape(sheet, 300, 10, 7, 3);
                c.blit(image, id, 100, 50, 1);
            } else {
                id = register_shape(sheet, 8, 10, 7, 3);
                set_shape_target(image, id, 300, 50);
                c.blit(image, id, 300, 50, 0);
            }
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 8; ++j) {
                    const int wrapped = j < 5 ? 75 + j : j - 5;
                    const size_t from = size_t(offset_of(10 + i, c.source_wraps ? wrapped : 2 + j));
                    const size_t to = size_t(offset_of(50 + i, c.source_wraps ? 25 + j : wrapped));
                    uint8_t& target = image_expected[to];
                    const uint8_t source = sheet_expected[from];
                    switch (c.op) {
                        case Op::exclusive_or: target ^= source; break;
                        case Op::mask_and: target &= source; break;
                        case Op::grab: sheet_expected[from] = target; break;
                        case Op::copy: target = source; break;
                        case Op::merge_or: target |= source; break;
                    }
                }
            EXPECT_EQ(differences(image_copy(image), image_expected), std::vector<int>{}) << c.name;
            EXPECT_EQ(differences(image_copy(sheet), sheet_expected), std::vector<int>{}) << c.name;
        });
    }
}

// The wrapped-image blitters wrap on the image side: a sprite at x = 300 puts 5 bytes at the end of each
// image row and the other 3 at its start.
TEST(Blitters, WrappedImageBlittersWrapOnTheImageSide) {
    run_program([] {
        uint8_t* background = new_image();
        uint8_t* sheet = new_pattern_image(15);
        const int16_t sprite = register_shape(sheet, 0, 0, 7, 2);
        set_shape_target(background, sprite, 300, 199);
        copy_shape_to_wrapped_image(background, sprite, 300, 199, 0);
        for (int i = 0; i < 2; ++i) {
            const int y = (199 + i) % 200;
            for (int j = 0; j < 8; ++j) {
                const int column = j < 5 ? 75 + j : j - 5;
                EXPECT_EQ(background[offset_of(y, column)], sheet[offset_of(i, j)]) << i << " " << j;
            }
        }
    });
}

// The pixels a shifted 2-byte draw at x covers are [x, x + 8); the rest of the screen is kept, except that
// at x mod 4 = 0 the first byte is ORed with the first source byte.
TEST(Blitters, ShiftedDrawsAtEachPixelOfAByte) {
    for (int s = 0; s < 4; ++s) {
        run_program([&] {
            uint8_t* image = new_pattern_image(16);
            fill_screen_pattern(17);
            const auto before = screen_copy();
            const int x = 40 + s, y = 21;
            const int16_t id = register_shape(image, 8, 3, 2, 4);
            draw_shape_shifted(id, int16_t(x), int16_t(y));
            EXPECT_EQ(shape_target_x[id], x);
            const uint8_t* screen = pc_screen_memory();
            for (int i = 0; i < 4; ++i) {
                for (int px = 0; px < 320; ++px) {
                    int expected = pixel(before.data(), px, y + i);
                    if (px >= x && px < x + 8) expected = pixel(image, 8 + px - x, 3 + i);
                    if (s == 0 && px >= x && px < x + 4) expected |= pixel(before.data(), px, y + i);
                    ASSERT_EQ(pixel(screen, px, y + i), expected) << "s " << s << " px " << px;
                }
            }
            const int bytes_changed = s == 0 ? 2 : 3;
            int changed = 0;
            for (int c = 0; c < 80; ++c) changed += screen[offset_of(y, c)] != before[size_t(offset_of(y, c))];
            EXPECT_LE(changed, bytes_changed);

            // The XOR draw XORs exactly those pixels; twice restores.
            show_picture(before.data());
            draw_shape_shifted_xor(id, int16_t(x), int16_t(y));
            for (int i = 0; i < 4; ++i)
                for (int px = 0; px < 320; ++px) {
                    int expected = pixel(before.data(), px, y + i);
                    if (px >= x && px < x + 8) expected ^= pixel(image, 8 + px - x, 3 + i);
                    ASSERT_EQ(pixel(screen, px, y + i), expected) << "xor s " << s << " px " << px;
                }
            draw_shape_shifted_xor(id, int16_t(x), int16_t(y));
            EXPECT_EQ(screen_copy(), before);

            // erase_shape clears the pixels [x, x + 4W) and nothing else.
            erase_shape(id);
            for (int i = -1; i < 5; ++i)
                for (int px = 0; px < 320; ++px) {
                    const bool inside = i >= 0 && i < 4 && px >= x && px < x + 8;
                    ASSERT_EQ(pixel(screen, px, y + i), inside ? 0 : pixel(before.data(), px, y + i))
                        << "erase s " << s << " px " << px;
                }
        });
    }
}

TEST(Blitters, ShiftsMoveFromWhereTheRowsAreOrFromTheRecordedRow) {
    run_program([] {
        uint8_t* image = new_pattern_image(18);
        const int16_t id = register_shape(image, 0, 0, 3, 5);
        auto drawn_at = [&](int x, int y) {
            uint8_t* expected = new_image();
            const int16_t probe = register_shape(image, 0, 0, 3, 5);
            // Draw the same shape on a blank screen at (x, y) through a fresh slot for comparison.
            const auto now = screen_copy();
            std::fill(pc_screen_memory(), pc_screen_memory() + kScreenBytes, 0);
            draw_shape_shifted(probe, int16_t(x), int16_t(y));
            std::copy(pc_screen_memory(), pc_screen_memory() + kScreenBytes, expected);
            std::copy(now.begin(), now.end(), pc_screen_memory());
            const bool same = std::equal(now.begin(), now.end(), expected);
            pc_farfree(expected);
            return same;
        };
        auto blank = [] { std::fill(pc_screen_memory(), pc_screen_memory() + kScreenBytes, 0); };

        blank();
        draw_shape_shifted(id, 41, 30);
        blank();
        shift_shape_down(id, 1);
        EXPECT_TRUE(drawn_at(41, 31));
        blank();
        shift_shape_down(id, 1);
        EXPECT_TRUE(drawn_at(41, 31));  // same n, same rows
        blank();
        shift_shape_up(id, 2);
        EXPECT_TRUE(drawn_at(41, 28));
        blank();
        shift_shape_right(id, 2);
        EXPECT_TRUE(drawn_at(49, 28));
        blank();
        shift_shape_right(id, 2);
        EXPECT_TRUE(drawn_at(57, 28));  // repeated calls add up
        blank();
        shift_shape_left(id, 3);
        EXPECT_TRUE(drawn_at(45, 28));
        EXPECT_EQ(shape_target_x[id], 41);  // the shifts record nothing
        EXPECT_EQ(shape_target_y[id], 30);

        // A move erases the shape where it is, then shifts it.
        blank();
        draw_shape_shifted(id, 41, 30);
        move_shape_right(id, 1);
        EXPECT_TRUE(drawn_at(45, 30));
        move_shape_down(id, 3);
        EXPECT_TRUE(drawn_at(41, 33));
        // The XOR moves erase too, then XOR the shape onto the cleared place.
        blank();
        draw_shape_shifted(id, 41, 30);
        move_shape_left_xor(id, 1);
        EXPECT_TRUE(drawn_at(37, 30));
    });
}

// Draws at places that break the callers' ranges are clipped to the rows they aim at: nothing spills into
// another row, the gaps or outside the images.
TEST(Blitters, OutOfRangeDrawsAreClippedToTheirRows) {
    run_program([] {
        GuardedImage image(19);
        GuardedImage sheet(20);
        fill_screen_pattern(21);
        const auto before = screen_copy();
        const int16_t id = register_shape(sheet.image(), 0, 0, 10, 8);

        // Off the right edge: only byte columns 76..79 of rows 50..57 change.
        draw_shape(id, 304, 50, 1);
        for (int o : differences(before, screen_copy())) {
            const int bank = o / 8192, within = o % 8192;
            const int y = 2 * (within / 80) + bank, c = within % 80;
            EXPECT_TRUE(y >= 50 && y < 58 && c >= 76) << "offset " << o;
        }
        // Off the left edge: bytes 0..7 of each row are the source's bytes 2..9.
        draw_shape(id, -8, 100, 1);
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(pc_screen_memory()[offset_of(100, j)], sheet.image()[offset_of(0, j + 2)]);
        // Below the bottom: rows 196..199 only.
        show_picture(before.data());
        draw_shape(id, 0, 196, 1);
        for (int o : differences(before, screen_copy())) EXPECT_LT(o % 8192, 8000) << o;

        const int16_t wild[] = {-32768, -400, -33, -1, 317, 319, 320, 500, 32767};
        for (int16_t x : wild) {
            for (int16_t y : wild) {
                draw_shape(id, x, y, 1);
                draw_shape_shifted(id, x, y);
                draw_shape_shifted_xor(id, x, y);
                erase_shape(id);
                shift_shape_right(id, x);
                shift_shape_left_xor(id, y);
                shift_shape_down(id, x);
                move_shape_up_xor(id, y);
                xor_shape_to_image(image.image(), id, x, y, 1);
                and_shape_to_image(image.image(), id, x, y, 1);
                grab_shape_from_wrapped_image(image.image(), id, x, y, 1);
                copy_shape_to_wrapped_image(image.image(), id, x, y, 1);
                xor_shape_to_wrapped_image(image.image(), id, x, y, 1);
                or_shape_to_wrapped_image(image.image(), id, x, y, 1);
            }
        }
        // A null image aims at no rows at all.
        copy_shape_to_wrapped_image(nullptr, id, 0, 0, 1);
        const auto after = screen_copy();
        for (int o = 8000; o < 8192; ++o) ASSERT_EQ(after[size_t(o)], before[size_t(o)]);
        for (int o = 16192; o < 16384; ++o) ASSERT_EQ(after[size_t(o)], before[size_t(o)]);
        EXPECT_TRUE(image.damaged_guards().empty());
        EXPECT_TRUE(sheet.damaged_guards().empty());
    });
}

}  // namespace
