// screen_tracker_test.cpp: what counts as a change of the display shown, and where it is.
#include "services/screen_tracker.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/test_machine.h"

namespace vorth {
namespace {

TEST(ScreenTracker, SeesEveryChangeThatShowsAndNoOther) {
    struct Case {
        const char* what;
        uint8_t mode;
        std::function<void(Machine&)> change;
        bool blink_after;  // the blink phase of the second look (the first is on)
        bool changed;
    };
    const Case cases[] = {
        {"nothing", 4, [](Machine&) {}, true, false},
        {"a byte of screen memory", 4, [](Machine& m) { m.screen_memory()[8192 + 79] ^= 1; }, true, true},
        {"the palette", 4, [](Machine& m) { m.set_colour_palette(1, 0); }, true, true},
        {"the mode", 4, [](Machine& m) { m.set_video_mode(3); }, true, true},
        {"the blink phase in graphics mode", 4, [](Machine&) {}, false, false},
        {"the cursor in text mode", 3, [](Machine& m) { m.set_cursor(5, 5); }, true, true},
        {"the blink phase in text mode", 3, [](Machine&) {}, false, true},
    };
    for (const Case& c : cases) {
        testing::TestMachine test;
        Machine& machine = test.machine;
        machine.set_video_mode(c.mode);
        ScreenTracker tracker;
        EXPECT_FALSE(tracker.unchanged(machine, true)) << c.what << ": nothing shown yet";
        tracker.remember(machine, true);
        EXPECT_TRUE(tracker.unchanged(machine, true)) << c.what;
        c.change(machine);
        EXPECT_EQ(tracker.unchanged(machine, c.blink_after), !c.changed) << c.what;
        tracker.forget();
        EXPECT_FALSE(tracker.unchanged(machine, c.blink_after)) << c.what << ": forgotten";
    }
}

TEST(ScreenTracker, FindsTheRowsAndColumnsThatChanged) {
    testing::TestMachine test;
    Machine& machine = test.machine;
    machine.set_video_mode(4);
    ScreenTracker tracker;
    tracker.remember(machine, true);
    // Display row 10 (even bank), byte 5, and row 13 (odd bank), byte 7: rows 10..13, pixels 20..31.
    uint8_t* screen = machine.screen_memory();
    screen[5 * 80 + 5] = 0xFF;
    screen[8192 + 6 * 80 + 7] = 0x0F;
    const ScreenTracker::Area area = tracker.changed_area(machine);
    EXPECT_EQ(area.first_row, 10);
    EXPECT_EQ(area.end_row, 14);
    EXPECT_EQ(area.first_column, 20);
    EXPECT_EQ(area.end_column, 32);
    // Nothing changed: no rows, and the columns say nothing.
    tracker.remember(machine, true);
    const ScreenTracker::Area none = tracker.changed_area(machine);
    EXPECT_EQ(none.first_row, none.end_row);
    // A change of palette or mode changes every pixel: all of the display.
    machine.set_colour_palette(1, 0);
    const ScreenTracker::Area all = tracker.changed_area(machine);
    EXPECT_EQ(all.first_row, 0);
    EXPECT_EQ(all.end_row, 200);
    EXPECT_EQ(all.first_column, 0);
    EXPECT_EQ(all.end_column, 640);
}

}  // namespace
}  // namespace vorth
