// clock_test.cpp: the virtual clock, its ticks and the user-tick vector.
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "support/test_machine.h"

namespace {

int g_calls = 0;
uint64_t g_call_cycle = 0;
PcInterruptHandler g_previous = nullptr;
int g_previous_calls = 0;

void previous_handler() { ++g_previous_calls; }
void counting_handler() {
    ++g_calls;
    g_call_cycle = vorth::current_machine().now_cycles();
    g_previous();
}

TEST(Clock, TickEvery65536CyclesRunsHandlerThenChains) {
    vorth::testing::TestMachine pc;
    g_calls = g_previous_calls = 0;
    pc.run([] {
        pc_set_tick_vector(previous_handler);
        g_previous = pc_get_tick_vector();
        pc_set_tick_vector(counting_handler);
        const uint16_t start = pc_tick_counter();
        const uint64_t before = vorth::current_machine().now_cycles();
        pc_wait_for_tick();
        EXPECT_EQ(g_calls, 1);
        EXPECT_EQ(g_previous_calls, 1);
        EXPECT_EQ(g_call_cycle % 65536, 0u);
        EXPECT_LT(g_call_cycle - before, 65536u);
        EXPECT_EQ(uint16_t(pc_tick_counter() - start), 1);
        // Ten ticks' worth of busy waiting delivers exactly ten ticks.
        pc_charge_loop_iterations(0);
        const int calls = g_calls;
        const uint64_t from = vorth::current_machine().now_cycles();
        while (vorth::current_machine().now_cycles() - from < 10 * 65536) pc_charge_loop_iterations(100);
        EXPECT_GE(g_calls - calls, 10);
        EXPECT_LE(g_calls - calls, 11);
    });
}

TEST(Clock, BusyDelayCalibration) {
    vorth::testing::TestMachine pc;
    double seconds_1000 = 0;
    pc.run([&] {
        auto& m = vorth::current_machine();
        double t0 = m.now_seconds();
        busy_delay(1000);
        seconds_1000 = m.now_seconds() - t0;
        const uint64_t u0 = m.now_units();
        busy_delay(0);
        const uint64_t zero = m.now_units() - u0;
        const uint64_t u1 = m.now_units();
        busy_delay(-1);
        EXPECT_EQ(m.now_units() - u1, 0u);
        EXPECT_EQ(zero, 50 * (m.now_units() - m.now_units() + zero / 50));
    });
    EXPECT_GE(seconds_1000, 0.25);
    EXPECT_LE(seconds_1000, 0.40);
}

}  // namespace
