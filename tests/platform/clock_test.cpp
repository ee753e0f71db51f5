// clock_test.cpp: the virtual clock, its ticks and the user-tick vector.
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "platform/costs.h"
#include "support/test_machine.h"

namespace {

// Checks that emulated time drives the user-tick vector, that busy loops cost the expected time
// and that speaker changes can be forgotten without losing the current state. The test bodies run
// inside a machine's run, where the pc_ calls and current_machine act on that machine. Tick
// handlers are plain functions without captures, so they report back through these globals.
int g_calls = 0;
uint64_t g_call_cycle = 0;
PcInterruptHandler g_previous = nullptr;
int g_previous_calls = 0;

void previous_handler() { ++g_previous_calls; }
// Calls g_previous without a null check, so g_previous must be set before this handler is
// installed.
void counting_handler() {
    ++g_calls;
    g_call_cycle = vorth::current_machine().now_cycles();
    g_previous();
}

TEST(Clock, TickEvery65536CyclesRunsHandlerThenChains) {
    vorth::testing::TestMachine pc;
    // The globals outlive a test, so a repeat in the same process would otherwise start from old
    // counts.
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
        // The cast keeps the difference right when the counter wraps: 0 - 0xFFFF is -65535 as int,
        // and 1 as uint16_t.
        EXPECT_EQ(uint16_t(pc_tick_counter() - start), 1);
        // Ten ticks' worth of busy waiting delivers exactly ten ticks.
        pc_charge_loop_iterations(0);
        const int calls = g_calls;
        const uint64_t from = vorth::current_machine().now_cycles();
        while (vorth::current_machine().now_cycles() - from < 10 * 65536) pc_charge_loop_iterations(100);
        // Ten periods hold ten tick boundaries wherever they start; the last step of 100
        // iterations may overshoot past an eleventh.
        EXPECT_GE(g_calls - calls, 10);
        EXPECT_LE(g_calls - calls, 11);
    });
}

uint64_t g_units_in_handler = 0;
void handler_calling_a_service() {
    pc_tick_counter();  // a BIOS call inside the handler moves the clock on
    g_units_in_handler = vorth::current_machine().now_units();
}

TEST(Clock, AHandlerThatCallsAServiceNeverTurnsTheClockBack) {
    vorth::testing::TestMachine pc;
    pc.run([] {
        auto& m = vorth::current_machine();
        pc_set_tick_vector(handler_calling_a_service);
        pc_wait_for_tick();  // stops exactly on the tick, where the handler runs
        EXPECT_GT(g_units_in_handler, 0u);
        // Fails if the wait sets the clock back to the tick's own time after the handler's service
        // call has moved it on.
        EXPECT_GE(m.now_units(), g_units_in_handler);
        pc_set_tick_vector(nullptr);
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
        // A delay of n runs 50 * (n + 1) iterations, so 0 still costs 50 and -1 costs none.
        EXPECT_EQ(zero, 50 * vorth::costs::kLoopIteration);
    });
    EXPECT_GE(seconds_1000, 0.25);
    EXPECT_LE(seconds_1000, 0.40);
}

}  // namespace

namespace {

TEST(Speaker, ForgettingKeepsTheStateAndEveryChangeAtTheCycle) {
    vorth::testing::TestMachine pc;
    pc.run([] {
        auto& m = vorth::current_machine();
        pc_charge_loop_iterations(10);
        // Two changes at one cycle: the gate opens and a new count is loaded.
        pc_outp(0x43, 0xB6);
        // Low byte first, then high: 0x11 and 0x07 load 0x0711, while the gate is still shut.
        pc_outp(0x42, 0x11);
        pc_outp(0x42, 0x07);
        pc_outp(0x61, 0x03);
        pc_outp(0x43, 0xB6);
        pc_outp(0x42, 0x00);
        pc_outp(0x42, 0x10);
        const uint64_t at = m.now_cycles();
        ASSERT_EQ(m.speaker_changes().size(), 2u);
        // The cut is strict: changes made at the given cycle itself stay.
        m.forget_speaker_before(at);
        EXPECT_EQ(m.speaker_changes().size(), 2u);
        pc_charge_loop_iterations(10);
        m.forget_speaker_before(m.now_cycles());
        // Both changes are now in the past, but the later one stays because it still describes the
        // sounding tone.
        ASSERT_EQ(m.speaker_changes().size(), 1u);
        EXPECT_EQ(m.speaker_changes()[0].divisor, 0x1000u);
        EXPECT_TRUE(m.speaker_changes()[0].on);
    });
}

}  // namespace
