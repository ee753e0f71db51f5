// screen_tracker.h: what a host last showed of the machine's display, so that it shows a picture again
// only when the display changed, and makes anew only the part of it that changed.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace vorth {

class ScreenTracker {
public:
    // True when the display would look as it did when last remembered: the same mode, palette and
    // screen memory and, in text mode, the same cursor place and blink phase.
    bool unchanged(const Machine& machine, bool blink_on) const;
    // Called when the display has been shown as it is now.
    void remember(const Machine& machine, bool blink_on);
    // Nothing is known to be on view (a new picture surface, lost textures, a new run): the next look
    // finds a change everywhere.
    void forget() { shown_ = false; }
    bool shown() const { return shown_; }

    // The display rows [first_row, end_row), and the pixel columns [first_column, end_column) of a
    // 640-pixel row within them, that differ from what was remembered when shown in blink phase
    // `blink_on`; all of the display when nothing is remembered, or when the mode or the palette may have
    // changed. In text mode: the box of the cells that changed, of the cursor's old and new places and,
    // when the phase changed, of the blinking characters.
    struct Area {
        int first_row = 0, end_row = 200, first_column = 0, end_column = 640;
    };
    Area changed_area(const Machine& machine, bool blink_on) const;

private:
    Area changed_cells(const Machine& machine, bool blink_on) const;

    bool shown_ = false;
    std::array<uint8_t, kScreenBytes> screen_{};
    uint64_t generation_ = 0;
    uint8_t mode_ = 0, colour_select_ = 0;
    int cursor_row_ = 0, cursor_column_ = 0;
    bool blink_ = false;
};

}  // namespace vorth
