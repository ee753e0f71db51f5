// intro_parts_test.cpp: the introduction's pieces on a bare machine: the machine-speed measurement and its
// delay factor, the skip poll's keys, and the lights of the text crawl.
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "intro/intro.h"
#include "platform/costs.h"
#include "shell/shell.h"
#include "sound/sound.h"
#include "support/test_machine.h"

namespace {

using vorth::testing::TestMachine;

TEST(MachineSpeed, CountsScaleToTheSpeedAndTheSpeedToTheDelayFactor) {
    struct Count {
        uint16_t count;
        int16_t speed;
    };
    for (const Count c : {Count{0, 0}, {18, 0}, {19, 1}, {1877, 99}, {1878, 100}, {5916, 315}, {65535, 3489}})
        EXPECT_EQ(machine_speed_from_count(c.count), c.speed) << c.count;
    struct Factor {
        int16_t speed;
        int16_t factor;
    };
    for (const Factor f : {Factor{0, 510},
                           {158, 510},
                           {159, 510},
                           {315, 510},
                           {316, 1020},
                           {473, 1020},
                           {474, 1530},
                           {631, 1530},
                           {632, 2040},
                           {3489, 11220}})
        EXPECT_EQ(delay_factor_for_speed(f.speed), f.factor) << f.speed;
}

TEST(MachineSpeed, TheEmulatedPcMeasuresAsASlowPcWithFactor510) {
    // From several places within a tick: the measurement starts on a tick boundary first.
    for (const uint32_t start_hundredths : {0u, 3u, 50u, 4500000u}) {
        TestMachine pc(60, start_hundredths);
        int16_t speed = 0;
        double seconds = 0;
        pc.run([&] {
            const double before = vorth::current_machine().now_seconds();
            speed = measure_machine_speed();
            seconds = vorth::current_machine().now_seconds() - before;
        });
        // The count is every read of one whole tick after the one that first saw it: the tick's length
        // over the cost of a read, rounded down, or one less when the first read came late in its tick.
        const uint32_t reads_in_tick = uint32_t(65536u * 256u / vorth::costs::kServiceCall);
        uint16_t count = 0;
        TestMachine again(60, start_hundredths);
        again.run([&] { count = count_polls_in_one_tick(); });
        EXPECT_GE(count, reads_in_tick - 1) << start_hundredths;
        EXPECT_LE(count, reads_in_tick) << start_hundredths;
        EXPECT_GE(speed, 100) << start_hundredths;
        EXPECT_LE(speed, 315) << start_hundredths;
        EXPECT_EQ(delay_factor_for_speed(speed), 510);
        // Part of one tick to reach the boundary, then one whole tick.
        EXPECT_GT(seconds, 0.054);
        EXPECT_LT(seconds, 0.111);
    }
}

TEST(SkipPoll, EachKeyAndWhatItDoes) {
    struct Case {
        const char* what;
        uint16_t key;  // 0: none waiting
        int16_t sound_before;
        int16_t result;
        int16_t sound_after;
    };
    const Case cases[] = {
        {"no key", 0, 0, 0, 0},
        {"Esc", 0x011B, 0, -1, 0},
        {"Space", 0x3920, 1, -1, 1},
        {"s switches the theme on", 0x1F73, 0, 0, 1},
        {"S switches it off", 0x1F53, 1, 0, 0},
        {"any other value of sound_on counts as off", 0x1F73, 7, 0, 1},
        {"Del folds to 83, the code of S", 0x5300, 0, 0, 1},
        {"Enter means nothing", 0x1C0D, 1, 0, 1},
        {"an extended key with scan code 1 is not Esc", 0x0100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TestMachine pc;
        int16_t result = 99;
        bool speaker_after = true;
        size_t left = 99;
        pc.run([&] {
            if (c.key) vorth::current_machine().push_key(c.key);
            tone_on(5000);
            sound_on = c.sound_before;
            result = poll_skip_key();
            speaker_after = vorth::current_machine().speaker_on();
            left = vorth::current_machine().buffered_keys();
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(sound_on, c.sound_after) << c.what;
        EXPECT_EQ(left, 0u) << c.what;
        // Only switching the theme off silences the speaker; switching it on leaves it to the tune player.
        EXPECT_EQ(speaker_after, !(c.sound_before == 1 && c.sound_after == 0)) << c.what;
    }
}

TEST(SkipPoll, ReadsOnlyOneOfTheWaitingKeys) {
    TestMachine pc;
    pc.run([] {
        vorth::current_machine().push_key(0x1F73);
        vorth::current_machine().push_key(0x011B);
        EXPECT_EQ(poll_skip_key(), 0);
        EXPECT_EQ(vorth::current_machine().buffered_keys(), 1u);
        EXPECT_EQ(poll_skip_key(), -1);
    });
}

int pixel(const uint8_t* image, int x, int y) {
    const uint8_t byte = image[(y & 1) * 8192 + (y >> 1) * 80 + x / 4];
    return (byte >> (6 - 2 * (x % 4))) & 3;
}

TEST(CrawlLights, ElevenPlacesOnBothRowsAndTheImageIndexRunsZeroTo120ThenOneTo120) {
    TestMachine pc;
    pc.run([] {
        build_screen_tables();
        reset_intro_state();
        // Four light images of 8 x 7 pixels in row 193..199 at columns 0, 8, 16, 24: image k is all
        // colour k, except its top-left pixel, which is 3 - k (so a shift would show).
        picture_a = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
        for (int k = 0; k < 4; ++k)
            for (int y = 193; y < 200; ++y)
                for (int x = 8 * k; x < 8 * k + 8; ++x) {
                    const int colour = (x == 8 * k && y == 193) ? 3 - k : k;
                    uint8_t& byte = picture_a[(y & 1) * 8192 + (y >> 1) * 80 + x / 4];
                    byte = uint8_t(byte | colour << (6 - 2 * (x % 4)));
                }
        set_video_mode(4);
        lights_position = 18;
        lights_frame = 0;
        std::vector<int> frames;
        for (int step = 0; step < 121 + 120 + 5; ++step) {
            frames.push_back(lights_frame);
            const int place = step % 11;
            const int top = 18 + 28 * place, bottom = 316 - top;
            animate_text_frame();
            const int image = crawl_light_frames[frames.back()] / 8;
            for (const auto& [x, y] : {std::pair{top, 4}, std::pair{bottom, 82}}) {
                ASSERT_EQ(pixel(pc_screen_memory(), x, y), 3 - image) << "step " << step;
                ASSERT_EQ(pixel(pc_screen_memory(), x + 7, y + 6), image) << "step " << step;
                // Nothing is drawn beside the place.
                ASSERT_EQ(pixel(pc_screen_memory(), x - 1, y), 0) << "step " << step;
                ASSERT_EQ(pixel(pc_screen_memory(), x + 8, y), 0) << "step " << step;
            }
            // Clear the place again, so that the next visit shows only what it draws.
            clear_bar(3, 7, int16_t(top - 2), 4);
            clear_bar(3, 7, int16_t(bottom - 2), 82);
        }
        for (int step = 0; step < 121; ++step) ASSERT_EQ(frames[size_t(step)], step);
        for (int step = 121; step < int(frames.size()); ++step)
            ASSERT_EQ(frames[size_t(step)], (step - 121) % 120 + 1) << "step " << step;
    });
}

TEST(CrawlLights, RowROfTheTableHasTheBrightLightAtPlaceR) {
    // After the bright image 0, the places to its right take 8, 16, 24, 8, ... and those to its left,
    // walking leftwards, 8, 24, 16, 8, ...
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 11; ++c) {
            const int expected = c == r ? 0 : c > r ? 8 * (1 + (c - r - 1) % 3) : 8 * (1 + (2 * (r - 1 - c)) % 3);
            EXPECT_EQ(crawl_light_frames[11 * r + c], expected) << "row " << r << ", column " << c;
        }
}

}  // namespace
