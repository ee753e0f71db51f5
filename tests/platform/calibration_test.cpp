// calibration_test.cpp: the pace of the emulated PC (service calls through a tick-counter polling loop,
// busy waits), the time of day and the random generator.
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "support/test_machine.h"

namespace {

using vorth::current_machine;
using vorth::testing::TestMachine;

// The machine-speed measurement of the introduction: count the tick-counter reads of one whole tick.
int tick_polling_speed() {
    const uint16_t first = pc_tick_counter();
    while (pc_tick_counter() == first) {}
    const uint16_t start = pc_tick_counter();
    uint16_t count = 0;
    while (pc_tick_counter() == start) ++count;
    return int((uint32_t(count) * 100 + 50) / 1878);
}

TEST(Calibration, TickCounterPollingSpeedIsThatOfASlowPc) {
    // From several start points within a tick: the result must not depend on where the run began.
    for (const uint32_t start_hundredths : {0u, 1u, 37u, 99u, 4500000u % 8640000u}) {
        TestMachine pc(600, start_hundredths);
        int speed = 0;
        pc.run([&] { speed = tick_polling_speed(); });
        EXPECT_GE(speed, 100) << start_hundredths;
        EXPECT_LE(speed, 315) << start_hundredths;
    }
}

TEST(Calibration, BusyDelayCountsFiftyRoundsOfCountPlusOne) {
    TestMachine pc;
    pc.run([] {
        auto& m = current_machine();
        const auto units_of = [&](int16_t count) {
            const uint64_t before = m.now_units();
            busy_delay(count);
            return m.now_units() - before;
        };
        const uint64_t zero = units_of(0);
        EXPECT_GT(zero, 0u);
        EXPECT_EQ(units_of(-1), 0u);
        EXPECT_EQ(units_of(-32768), 0u);
        EXPECT_EQ(units_of(9), 10 * zero);
        EXPECT_EQ(units_of(32766), 32767 * zero);
        // The main menu's blink: bar on, busy_delay(100), bar off, busy_delay(300).
        const double blink = double(units_of(100) + units_of(300)) / double(vorth::kPitHz * vorth::kUnitsPerCycle);
        EXPECT_GE(blink, 0.10);
        EXPECT_LE(blink, 0.25);
    });
}

TEST(TimeOfDay, StartsAtTheStartClockAndFollowsTheVirtualClock) {
    TestMachine pc(600, ((13 * 60 + 59) * 60 + 59) * 100 + 90);  // 13:59:59.90
    pc.run([] {
        PcTimeOfDay t = pc_time_of_day();
        EXPECT_EQ(t.hours, 13);
        EXPECT_EQ(t.minutes, 59);
        EXPECT_EQ(t.seconds, 59);
        EXPECT_EQ(t.hundredths, 90);
        busy_delay(1000);  // about a third of a second
        t = pc_time_of_day();
        EXPECT_EQ(t.hours, 14);
        EXPECT_EQ(t.minutes, 0);
        EXPECT_EQ(t.seconds, 0);
    });
    // The BIOS counts ticks since midnight from the start clock.
    EXPECT_NEAR(double(pc.machine.ticks_since_midnight()), (13 * 3600 + 59 * 60 + 60.2) * 1193180 / 65536, 1.0);
}

TEST(Random, ClassicGeneratorFirstValues) {
    TestMachine pc;
    pc.run([] {
        pc_srand(1);
        for (const int expected : {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086})
            EXPECT_EQ(pc_rand(), expected);
        pc_srand(9900);
        const int first = pc_rand();
        pc_srand(9900);
        EXPECT_EQ(pc_rand(), first);
        for (int i = 0; i < 1000; ++i) {
            const int value = pc_rand();
            ASSERT_GE(value, 0);
            ASSERT_LE(value, 32767);
        }
    });
}

TEST(Random, EveryRunStartsTheGeneratorAtSeedOne) {
    // As a fresh DOS program: the second run on the same machine does not go on from the first.
    TestMachine pc;
    int first_of_run[2] = {0, 0};
    for (int& first : first_of_run) pc.run([&] { first = pc_rand(); });
    EXPECT_EQ(first_of_run[0], 16838);
    EXPECT_EQ(first_of_run[1], 16838);
}

TEST(Random, SeedFromClockUsesHundredthsTimes100) {
    // 00:00:00.37 gives the seed 3700; two seedings within one hundredth give the same sequence.
    TestMachine pc(600, 37);
    pc.run([] {
        seed_random_from_clock();
        const int a = pc_rand();
        seed_random_from_clock();
        const int b = pc_rand();
        pc_srand(3700);
        EXPECT_EQ(a, pc_rand());
        EXPECT_EQ(a, b);
        for (int i = 0; i < 200; ++i) {
            const int16_t value = random_in_range(-5, 7);
            ASSERT_GE(value, -5);
            ASSERT_LT(value, 7);
        }
    });
}

}  // namespace
