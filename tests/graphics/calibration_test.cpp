// calibration_test.cpp: the pace of the engine on the virtual clock, against the old PC's.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics_support.h"
#include "platform/costs.h"
#include "platform/machine.h"

using namespace graphics_test;

namespace {

// Cells of the screen that already show the image, counted at every timer tick of a dissolve.
std::vector<int> g_revealed_at_tick;
const uint8_t* g_image = nullptr;
bool g_snapped = false;
std::string g_snapshot_path;

int revealed_cells() {
    const uint8_t* screen = pc_screen_memory();
    int cells = 0;
    for (int o = 0; o < 8000; ++o) cells += screen[o] == g_image[o] && screen[o + 8192] == g_image[o + 8192];
    return cells;
}

void count_at_tick() {
    const int cells = revealed_cells();
    g_revealed_at_tick.push_back(cells);
    if (!g_snapped && cells >= 4000) {
        g_snapped = true;
        g_snapshot_path = snapshot("graphics-dissolve-half.png");
    }
}

// A picture worth looking at half-way: concentric rings of colours 1..3, so that every cell of it differs
// from a screen of colour 0.
void draw_rings(uint8_t* image) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int dx = x - 160, dy = (y - 100) * 6 / 5;
            set_pixel(image, x, y, (dx * dx + dy * dy) / 600 % 3 + 1);
        }
}

TEST(Calibration, DissolveOfAllCellsIsProgressiveAndTakesAboutASecond) {
    double seconds = 0;
    run_program([&] {
        uint8_t* image = new_image();
        draw_rings(image);
        auto* order = static_cast<int16_t*>(pc_farcalloc(8000 * sizeof(int16_t)));
        unsigned seed = 99;
        for (int i = 0; i < 8000; ++i) order[i] = int16_t(i);
        for (int i = 7999; i > 0; --i) {
            seed = seed * 1103515245u + 12345u;
            std::swap(order[i], order[(seed >> 8) % unsigned(i + 1)]);
        }
        // The screen is all colour 0 after the mode set.
        g_image = image;
        g_revealed_at_tick.clear();
        g_snapped = false;
        const PcInterruptHandler bios = pc_get_tick_vector();
        pc_set_tick_vector(count_at_tick);
        const double start = now_seconds();
        dissolve_copy(image, order, 0, 7999);
        seconds = now_seconds() - start;
        pc_set_tick_vector(bios);
        EXPECT_EQ(revealed_cells(), 8000);
    });
    EXPECT_GE(seconds, 0.4);
    EXPECT_LE(seconds, 1.0);
    // Visibly progressive: the revealed part grows tick by tick, no tick brings more than a sixth of it.
    ASSERT_GE(g_revealed_at_tick.size(), 7u);
    for (size_t i = 1; i < g_revealed_at_tick.size(); ++i) {
        EXPECT_GT(g_revealed_at_tick[i], g_revealed_at_tick[i - 1]);
        EXPECT_LE(g_revealed_at_tick[i] - g_revealed_at_tick[i - 1], 8000 / 6);
    }
    EXPECT_TRUE(g_snapped);
    std::printf("dissolve of 8000 cells: %.3f s, %zu ticks; half-way snapshot %s\n", seconds, g_revealed_at_tick.size(),
                g_snapshot_path.c_str());
}

TEST(Calibration, BlindsTakeAboutASecond) {
    double seconds = 0;
    run_program([&] {
        uint8_t* image = new_pattern_image(70);
        const double start = now_seconds();
        wipe_blinds(image);
        seconds = now_seconds() - start;
    });
    EXPECT_GE(seconds, 0.3);
    EXPECT_LE(seconds, 1.0);
    std::printf("wipe_blinds: %.3f s\n", seconds);
}

// The pauses are charged as exactly the empty iterations they count: busy_delay(count) is 50 rounds of
// count + 1 (none for a negative count), wipe_picture's delay that many after each of its steps, and
// wipe_up_rows a busy_delay after each of its 200 rows.
TEST(Calibration, PausesChargeTheirIterations) {
    run_program([] {
        uint8_t* image = new_pattern_image(73);
        auto iterations = [](const std::function<void()>& work) {
            const uint64_t start = vorth::current_machine().now_units();
            work();
            const uint64_t spent = vorth::current_machine().now_units() - start;
            EXPECT_EQ(spent % vorth::costs::kLoopIteration, 0u);
            return spent / vorth::costs::kLoopIteration;
        };
        EXPECT_EQ(iterations([] { busy_delay(0); }), 50u);
        EXPECT_EQ(iterations([] { busy_delay(-1); }), 0u);
        EXPECT_EQ(iterations([] { busy_delay(1000); }), 50050u);
        EXPECT_EQ(iterations([] { busy_delay(32766); }), 50u * 32767u);
        // The wipes' own copying is the same with any delay: the difference is the pause alone.
        auto pause_of = [&](const std::function<void(int16_t)>& wipe, int16_t delay) {
            const uint64_t start = vorth::current_machine().now_units();
            wipe(0);
            const uint64_t plain = vorth::current_machine().now_units() - start;
            const uint64_t middle = vorth::current_machine().now_units();
            wipe(delay);
            const uint64_t paused = vorth::current_machine().now_units() - middle;
            return (paused - plain) / vorth::costs::kLoopIteration;
        };
        EXPECT_EQ(pause_of([&](int16_t d) { wipe_picture(image, 0, d); }, 7), 100u * 7u);
        EXPECT_EQ(pause_of([&](int16_t d) { wipe_picture(image, 2, d); }, 7), 80u * 7u);
        EXPECT_EQ(pause_of([&](int16_t d) { wipe_up_rows(image, d); }, 3), 200u * 50u * 3u);
    });
}

// The title animation: 50 frames of 20 tiles of 4 x 11, at places across the screen.
TEST(Calibration, TitleAnimationOfFiftyFrames) {
    double seconds = 0;
    run_program([&] {
        uint8_t* sheet = new_pattern_image(71);
        const double start = now_seconds();
        for (int frame = 0; frame < 50; ++frame)
            for (int tile = 0; tile < 20; ++tile)
                blit_tile(sheet, int16_t(220 + frame % 10), int16_t(15 * tile + frame % 3), int16_t(9 * tile), 4, 11);
        seconds = now_seconds() - start;
    });
    EXPECT_GE(seconds, 0.5);
    EXPECT_LE(seconds, 2.0);
    std::printf("title animation, 1000 tiles: %.3f s\n", seconds);
}

// One blink of the main menu's highlight: the bar on, a short pause, the bar off, a longer pause.
TEST(Calibration, MenuBlink) {
    double seconds = 0;
    run_program([&] {
        const auto before = screen_copy();
        const double start = now_seconds();
        xor_bar(0xFF, 30, 13, 48, 94);
        busy_delay(100);
        xor_bar(0xFF, 30, 13, 48, 94);
        busy_delay(300);
        seconds = now_seconds() - start;
        EXPECT_EQ(screen_copy(), before);
    });
    EXPECT_GE(seconds, 0.10);
    EXPECT_LE(seconds, 0.25);
    std::printf("menu blink: %.4f s\n", seconds);
}

// What the other run modes' pacing builds on: a mission view window, a step of the text crawl.
TEST(Calibration, FiguresTheRunModesBuildOn) {
    double view = 0, crawl = 0;
    run_program([&] {
        uint8_t* image = new_pattern_image(72);
        const int16_t window = register_shape(image, 80, 80, 38, 66);
        const int16_t text_row = register_shape(image, 0, 0, 80, 1);
        draw_shape(window, 80, 6, 1);
        double start = now_seconds();
        draw_shape(window, 80, 6, 0);
        view = now_seconds() - start;
        start = now_seconds();
        scroll_rows_up(117, 179, 1);
        draw_shape(text_row, 0, 179, 1);
        set_shape_source(image, text_row, 0, 1);
        crawl = now_seconds() - start;
    });
    // A view window is well under a tick (the mission draws one a frame, 18.2 frames a second).
    EXPECT_LT(view, 0.025);
    std::printf("mission view window: %.2f ms; crawl step's drawing: %.2f ms\n", view * 1e3, crawl * 1e3);
}

}  // namespace
