// keyboard_test.cpp: the BIOS keyboard buffer and the DOS console input services.
#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace {

using vorth::current_machine;
using vorth::testing::TestMachine;

TEST(Keyboard, ReadCharacterGivesZeroThenScanCodeForExtendedKeys) {
    TestMachine pc;
    pc.run([] {
        auto& m = current_machine();
        m.push_key(0x4800);  // Up
        m.push_key(0x1E61);  // a
        m.push_key(0x3B00);  // F1
        EXPECT_EQ(pc_read_char(), 0);
        EXPECT_TRUE(pc_input_status());  // the scan code still waits
        EXPECT_EQ(pc_read_char(), 0x48);
        EXPECT_EQ(pc_read_char(), 'a');
        EXPECT_EQ(pc_read_char(), 0);
        EXPECT_EQ(pc_read_char(), 0x3B);
        EXPECT_FALSE(pc_input_status());
    });
    // Each key word is read once, whatever the number of characters it gives.
    EXPECT_EQ(pc.host.events, (std::vector<std::string>{"key 4800", "key 1E61", "key 3B00", "exit 0"}));
}

TEST(Keyboard, KeyWaitingLeavesTheKeyAndReadKeyTakesIt) {
    TestMachine pc;
    pc.run([] {
        auto& m = current_machine();
        EXPECT_EQ(pc_key_waiting(), 0);
        m.push_key(0x011B);
        EXPECT_EQ(pc_key_waiting(), 0x011B);
        EXPECT_EQ(pc_key_waiting(), 0x011B);
        EXPECT_EQ(m.buffered_keys(), 1u);
        EXPECT_EQ(pc_read_key(), 0x011B);
        EXPECT_EQ(pc_key_waiting(), 0);
    });
}

TEST(Keyboard, FlushEmptiesTheBufferAndAPendingScanCode) {
    TestMachine pc;
    pc.run([] {
        auto& m = current_machine();
        m.push_key(0x5000);
        m.push_key(0x1C0D);
        m.push_key(0x3920);
        EXPECT_EQ(pc_read_char(), 0);
        pc_flush_keyboard();
        EXPECT_FALSE(pc_input_status());
        EXPECT_EQ(pc_key_waiting(), 0);
        EXPECT_EQ(m.buffered_keys(), 0u);
        m.push_key(0x1E41);
        EXPECT_EQ(pc_read_char(), 'A');  // not the dropped scan code 0x50
    });
}

TEST(Keyboard, BufferHoldsFifteenKeysAndLosesTheSixteenth) {
    TestMachine pc;
    pc.run([] {
        auto& m = current_machine();
        for (int i = 0; i < 15; ++i) EXPECT_TRUE(m.push_key(uint16_t(0x1E00 + i)));
        EXPECT_FALSE(m.push_key(0x2C7A));
        EXPECT_EQ(m.buffered_keys(), 15u);
        for (int i = 0; i < 15; ++i) EXPECT_EQ(pc_read_key(), 0x1E00 + i);
        // Room again once the program has read.
        EXPECT_TRUE(m.push_key(0x2C7A));
        EXPECT_EQ(pc_read_key(), 0x2C7A);
    });
    // The lost key never reached the program.
    EXPECT_EQ(pc.machine.received_keys().size(), 16u);
}

TEST(Keyboard, WaitingForAKeyRunsTheClockOnToIt) {
    TestMachine pc;
    pc.key_at(3.0, 0x1C0D);
    double read_at = 0;
    uint16_t ticks = 0;
    pc.run([&] {
        const uint16_t start = pc_tick_counter();
        EXPECT_EQ(pc_read_key(), 0x1C0D);
        read_at = current_machine().now_seconds();
        ticks = uint16_t(pc_tick_counter() - start);
    });
    EXPECT_NEAR(read_at, 3.0, 0.001);
    EXPECT_NEAR(ticks, 3.0 * 1193180 / 65536, 1.0);
}

}  // namespace
