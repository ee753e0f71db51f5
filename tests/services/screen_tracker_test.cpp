// screen_tracker_test.cpp: what counts as a change of the display shown, and where it is.
#include "services/screen_tracker.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "support/test_machine.h"

namespace vorth {
namespace {

// An area as its four bounds (rows, then columns), so that one comparison shows them all when it fails.
using Bounds = std::array<int, 4>;
Bounds box(const ScreenTracker::Area& area) {
    return {area.first_row, area.end_row, area.first_column, area.end_column};
}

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
    const ScreenTracker::Area area = tracker.changed_area(machine, true);
    EXPECT_EQ(box(area), (Bounds{10, 14, 20, 32}));
    // Nothing changed: no rows, and the columns say nothing.
    tracker.remember(machine, true);
    const ScreenTracker::Area none = tracker.changed_area(machine, true);
    EXPECT_EQ(none.first_row, none.end_row);
    // A change of palette or mode changes every pixel: all of the display.
    machine.set_colour_palette(1, 0);
    const ScreenTracker::Area all = tracker.changed_area(machine, true);
    EXPECT_EQ(box(all), (Bounds{0, 200, 0, 640}));
}

// A text prompt's blink changes the cursor's cell and the blinking characters only; a moved cursor its
// old and new cells; a change of the text itself everything.
TEST(ScreenTracker, InTextModeFindsTheCellsThatShowDifferently) {
    testing::TestMachine test;
    Machine& machine = test.machine;
    machine.set_video_mode(3);
    machine.set_cursor(12, 40);
    ScreenTracker tracker;
    tracker.remember(machine, true);
    ScreenTracker::Area blink = tracker.changed_area(machine, false);
    EXPECT_EQ(box(blink), (Bounds{96, 104, 320, 328}));
    EXPECT_EQ(tracker.changed_area(machine, true).first_row, tracker.changed_area(machine, true).end_row)
        << "the same phase, the same cursor: nothing";
    machine.set_cursor(14, 10);
    const ScreenTracker::Area moved = tracker.changed_area(machine, true);
    EXPECT_EQ(box(moved), (Bounds{96, 120, 80, 328}));
    // A blinking character (attribute bit 7) at row 2, column 70 joins the cursor's cell at a blink.
    machine.set_cursor(12, 40);
    uint8_t* screen = machine.screen_memory();
    screen[(2 * 80 + 70) * 2 + 1] = 0x87;
    tracker.remember(machine, true);
    blink = tracker.changed_area(machine, false);
    EXPECT_EQ(box(blink), (Bounds{16, 104, 320, 568}));
    // A character written into screen memory at row 20, column 3: its cell.
    tracker.remember(machine, true);
    machine.screen_memory()[(20 * 80 + 3) * 2] = 'A';
    const ScreenTracker::Area text = tracker.changed_area(machine, true);
    EXPECT_EQ(box(text), (Bounds{160, 168, 24, 32}));
}

}  // namespace
}  // namespace vorth
