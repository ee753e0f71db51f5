// transitions_test.cpp: the dissolve, the blinds and the wipes: what they copy and in what order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "graphics_support.h"

using namespace graphics_test;

namespace {

// The screen offsets at which the screen already equals the image, per row pair and bank, sampled at every
// timer tick while a transition runs: its order of reveal.
std::vector<std::vector<uint8_t>> g_samples;
const uint8_t* g_image = nullptr;

void sample_screen() {
    const uint8_t* screen = pc_screen_memory();
    std::vector<uint8_t> revealed(kScreenBytes);
    for (int o = 0; o < kScreenBytes; ++o) revealed[size_t(o)] = screen[o] == g_image[o];
    g_samples.push_back(std::move(revealed));
}

// A screen that differs from the image in every byte, so that a copied byte shows.
void screen_unlike(const uint8_t* image) {
    uint8_t* screen = pc_screen_memory();
    for (int o = 0; o < kScreenBytes; ++o) screen[o] = uint8_t(~image[o]);
}

// Runs a transition with the screen sampled at every timer tick.
void sampled(const std::function<void()>& transition) {
    g_samples.clear();
    const PcInterruptHandler bios = pc_get_tick_vector();
    pc_set_tick_vector(sample_screen);
    transition();
    pc_set_tick_vector(bios);
}

int16_t* identity_order() {
    auto* order = static_cast<int16_t*>(pc_farcalloc(8000 * sizeof(int16_t)));
    for (int i = 0; i < 8000; ++i) order[i] = int16_t(i);
    return order;
}

int16_t* shuffled_order(unsigned seed) {
    int16_t* order = identity_order();
    for (int i = 7999; i > 0; --i) {
        seed = seed * 1103515245u + 12345u;
        std::swap(order[i], order[(seed >> 8) % unsigned(i + 1)]);
    }
    return order;
}

TEST(Transitions, DissolveCopiesTheCellsOfItsRange) {
    run_program([] {
        uint8_t* image = new_pattern_image(60);
        int16_t* order = shuffled_order(7);
        screen_unlike(image);
        auto before = screen_copy();
        dissolve_copy(image, order, 100, 100);  // one cell: two bytes
        const std::vector<int> one = differences(before, screen_copy());
        EXPECT_EQ(one, (std::vector<int>{order[100], order[100] + 8192}));
        before = screen_copy();
        dissolve_copy(image, order, 101, 100);  // first > last: nothing
        EXPECT_EQ(screen_copy(), before);

        // The title's identity dissolve over 0..4799 brings up rows 0..119 and nothing else.
        int16_t* identity = identity_order();
        screen_unlike(image);
        dissolve_copy(image, identity, 0, 4799);
        for (int y = 0; y < 200; ++y)
            for (int c = 0; c < 80; ++c)
                ASSERT_EQ(pc_screen_memory()[offset_of(y, c)] == image[offset_of(y, c)], y < 120) << y;
    });
}

TEST(Transitions, ThreeDissolveCallsEqualOne) {
    std::vector<uint8_t> in_three, in_one;
    for (int calls : {3, 1}) {
        run_program([&] {
            uint8_t* image = new_pattern_image(61);
            int16_t* order = shuffled_order(8);
            screen_unlike(image);
            const auto before = screen_copy();
            if (calls == 3) {
                dissolve_copy(image, order, 0, 2639);
                dissolve_copy(image, order, 2640, 5759);
                dissolve_copy(image, order, 5760, 7999);
            } else {
                dissolve_copy(image, order, 0, 7999);
            }
            (calls == 3 ? in_three : in_one) = screen_copy();
            // The whole picture, and the gaps untouched.
            for (int o = 0; o < kScreenBytes; ++o) {
                const bool gap = (o >= 8000 && o < 8192) || o >= 16192;
                ASSERT_EQ(pc_screen_memory()[o], gap ? before[size_t(o)] : image[o]) << o;
            }
        });
    }
    EXPECT_EQ(in_three, in_one);
}

// Entries outside the table and values outside 0..7999 are passed over; the rest of the range is copied.
TEST(Transitions, DissolveSkipsEntriesOutsideTheBank) {
    run_program([] {
        uint8_t* image = new_pattern_image(62);
        GuardedImage target_guard(63);
        int16_t* order = identity_order();
        const int16_t bad[] = {-1, 8000, 8191, 8192, 16191, 32767, -32768};
        for (size_t i = 0; i < std::size(bad); ++i) order[10 * i] = bad[i];
        screen_unlike(image);
        const auto before = screen_copy();
        dissolve_copy(image, order, -500, 32767);
        for (int o = 0; o < kScreenBytes; ++o) {
            const int cell = o % 8192;
            const bool replaced = cell < 70 && cell % 10 == 0;  // the cells whose entries were spoilt
            const bool copied = cell < 8000 && !replaced;
            ASSERT_EQ(pc_screen_memory()[o], copied ? image[o] : before[size_t(o)]) << o;
        }
        dissolve_copy(nullptr, order, 0, 7999);
        dissolve_copy(image, nullptr, 0, 7999);
        EXPECT_TRUE(target_guard.damaged_guards().empty());
    });
}

TEST(Transitions, BlindsRevealFourStripsLeftwardsBottomUp) {
    run_program([] {
        uint8_t* image = new_pattern_image(64);
        screen_unlike(image);
        const auto before = screen_copy();
        g_image = image;
        sampled([&] { wipe_blinds(image); });
        for (int o = 0; o < kScreenBytes; ++o) {
            const bool gap = (o >= 8000 && o < 8192) || o >= 16192;
            ASSERT_EQ(pc_screen_memory()[o], gap ? before[size_t(o)] : image[o]) << o;
        }
        // In every sample each strip is revealed from its right edge: whole columns, the same number in
        // every strip, and a partly revealed column fills from the bottom.
        ASSERT_GE(g_samples.size(), 5u);
        for (const auto& revealed : g_samples) {
            int done[4] = {0, 0, 0, 0};
            for (int strip = 0; strip < 4; ++strip)
                for (int c = strip * 20 + 19; c >= strip * 20 && revealed[size_t(offset_of(0, c))]; --c) ++done[strip];
            for (int strip = 0; strip < 4; ++strip) {
                EXPECT_LE(std::abs(done[strip] - done[0]), 1);
                // The column left of the revealed ones is revealed at most from the bottom up.
                const int c = strip * 20 + 19 - done[strip];
                if (c < strip * 20) continue;
                bool seen_hidden = false;
                for (int y = 199; y >= 0; --y) {
                    const bool shown = revealed[size_t(offset_of(y, c))];
                    if (!shown) seen_hidden = true;
                    EXPECT_FALSE(shown && seen_hidden) << "column " << c << " row " << y;
                }
            }
        }
    });
}

TEST(Transitions, WipePictureDirections) {
    struct DirectionCase {
        int direction;
        bool by_rows;
        bool forwards;  // top to bottom, or left to right
    };
    const DirectionCase cases[] = {{0, true, false}, {3, true, true}, {1, false, false}, {2, false, true}};
    for (const auto& c : cases) {
        run_program([&] {
            uint8_t* image = new_pattern_image(65);
            screen_unlike(image);
            g_image = image;
            sampled([&] { wipe_picture(image, int16_t(c.direction), 2000); });
            for (int y = 0; y < 200; ++y)
                for (int col = 0; col < 80; ++col)
                    ASSERT_EQ(pc_screen_memory()[offset_of(y, col)], image[offset_of(y, col)]);
            ASSERT_GE(g_samples.size(), 3u);
            // Half-way the revealed part is the right half: top or bottom rows, left or right columns.
            const auto& middle = g_samples[g_samples.size() / 2];
            const int near = c.by_rows ? offset_of(c.forwards ? 0 : 199, 40) : offset_of(100, c.forwards ? 0 : 79);
            const int far = c.by_rows ? offset_of(c.forwards ? 199 : 0, 40) : offset_of(100, c.forwards ? 79 : 0);
            EXPECT_TRUE(middle[size_t(near)]) << c.direction;
            EXPECT_FALSE(middle[size_t(far)]) << c.direction;
        });
    }
    // Any other direction does nothing (and takes no time for steps).
    run_program([] {
        uint8_t* image = new_pattern_image(66);
        const auto before = screen_copy();
        for (int16_t d : {4, -1, 5, 32767}) wipe_picture(image, d, 100);
        EXPECT_EQ(screen_copy(), before);
    });
}

TEST(Transitions, GrowingRectangleAndUpRowsRevealEverything) {
    run_program([] {
        uint8_t* image = new_pattern_image(67);
        for (void (*wipe)(const uint8_t*) : {wipe_growing_rectangle, +[](const uint8_t* i) { wipe_up_rows(i, 3); }}) {
            screen_unlike(image);
            g_image = image;
            sampled([&] { wipe(image); });
            for (int y = 0; y < 200; ++y)
                for (int c = 0; c < 80; ++c) ASSERT_EQ(pc_screen_memory()[offset_of(y, c)], image[offset_of(y, c)]);
            ASSERT_GE(g_samples.size(), 2u);
        }
        // The growing rectangle half-way: revealed from the top-left corner.
        screen_unlike(image);
        sampled([&] { wipe_growing_rectangle(image); });
        const auto& middle = g_samples[g_samples.size() / 2];
        EXPECT_TRUE(middle[size_t(offset_of(0, 0))]);
        EXPECT_FALSE(middle[size_t(offset_of(199, 79))]);
    });
}

TEST(Transitions, WipeFromCornerLeavesTheLastColumnAndRows) {
    run_program([] {
        uint8_t* image = new_pattern_image(68);
        screen_unlike(image);
        const auto before = screen_copy();
        wipe_from_corner(image);
        for (int y = 0; y < 200; ++y)
            for (int c = 0; c < 80; ++c) {
                const int o = offset_of(y, c);
                ASSERT_EQ(pc_screen_memory()[o], c < 79 && y < 158 ? image[o] : before[size_t(o)]) << y << " " << c;
            }
    });
}

}  // namespace
