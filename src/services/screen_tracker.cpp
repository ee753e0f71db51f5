// screen_tracker.cpp: the display as last shown, and what of it changed since.
#include "services/screen_tracker.h"

#include <algorithm>
#include <cstring>

namespace vorth {
namespace {

// Where display row `y` of the graphics modes starts in screen memory: even rows in the first bank,
// odd rows in the second, 80 bytes each.
size_t row_offset(int y) { return size_t(y & 1) * 8192 + size_t(y >> 1) * 80; }

}  // namespace

// In text mode, with the same mode and palette: the box of the cells that show differently (the cursor's
// old and new cells, changed cells, blinking characters at a change of phase), in display pixels (8 x 8
// a cell); none when nothing shows differently.
ScreenTracker::Area ScreenTracker::changed_cells(const Machine& machine, bool blink_on) const {
    int first_row = 25, end_row = 0, first_column = 80, end_column = 0;
    auto add = [&](int row, int column) {
        if (row < 0 || row >= 25 || column < 0 || column >= 80) return;  // a cursor off the screen
        first_row = std::min(first_row, row);
        end_row = std::max(end_row, row + 1);
        first_column = std::min(first_column, column);
        end_column = std::max(end_column, column + 1);
    };
    const bool moved = machine.cursor_row() != cursor_row_ || machine.cursor_column() != cursor_column_;
    if (blink_on != blink_ || moved) {
        add(cursor_row_, cursor_column_);
        add(machine.cursor_row(), machine.cursor_column());
    }
    // Cells written straight into screen memory, and at a change of phase the blinking characters.
    const uint8_t* screen = machine.screen();
    const bool phase = blink_on != blink_;
    for (int row = 0; row < 25; ++row) {
        const size_t at = size_t(row) * 160;
        const bool same = std::memcmp(screen + at, screen_.data() + at, 160) == 0;
        if (same && !phase) continue;
        for (int column = 0; column < 80; ++column) {
            const size_t cell = at + size_t(column) * 2;
            if (screen[cell] != screen_[cell] || screen[cell + 1] != screen_[cell + 1] ||
                (phase && (screen[cell + 1] & 0x80)))
                add(row, column);
        }
    }
    Area area;
    if (first_row >= end_row) {
        area.end_row = area.first_row;
        return area;
    }
    area.first_row = first_row * 8;
    area.end_row = end_row * 8;
    area.first_column = first_column * 8;
    area.end_column = end_column * 8;
    return area;
}

bool ScreenTracker::unchanged(const Machine& machine, bool blink_on) const {
    if (!shown_ || machine.video_mode() != mode_ || machine.display_generation() != generation_ ||
        machine.colour_select() != colour_select_)
        return false;
    const bool text = machine.video_mode() < 4;
    if (text &&
        (blink_on != blink_ || machine.cursor_row() != cursor_row_ || machine.cursor_column() != cursor_column_))
        return false;
    return std::memcmp(machine.screen(), screen_.data(), kScreenBytes) == 0;
}

void ScreenTracker::remember(const Machine& machine, bool blink_on) {
    shown_ = true;
    mode_ = machine.video_mode();
    generation_ = machine.display_generation();
    colour_select_ = machine.colour_select();
    cursor_row_ = machine.cursor_row();
    cursor_column_ = machine.cursor_column();
    blink_ = blink_on;
    std::memcpy(screen_.data(), machine.screen(), kScreenBytes);
}

ScreenTracker::Area ScreenTracker::changed_area(const Machine& machine, bool blink_on) const {
    Area area;
    if (!shown_ || machine.video_mode() != mode_ || machine.colour_select() != colour_select_) return area;
    // A text screen shows only its cells and the cursor, which are compared one by one.
    if (machine.video_mode() < 4) return changed_cells(machine, blink_on);
    if (machine.display_generation() != generation_) return area;
    const uint8_t* screen = machine.screen();
    auto same = [&](int y) { return std::memcmp(screen + row_offset(y), screen_.data() + row_offset(y), 80) == 0; };
    while (area.first_row < area.end_row && same(area.first_row)) ++area.first_row;
    while (area.end_row > area.first_row && same(area.end_row - 1)) --area.end_row;
    // And the byte columns within them (a blinking bar is a part of each of its rows).
    int first_byte = 80, end_byte = 0;
    for (int y = area.first_row; y < area.end_row; ++y) {
        const size_t at = row_offset(y);
        for (int b = 0; b < 80; ++b)
            if (screen[at + size_t(b)] != screen_[at + size_t(b)]) {
                first_byte = std::min(first_byte, b);
                end_byte = std::max(end_byte, b + 1);
            }
    }
    if (first_byte < end_byte) {
        area.first_column = first_byte * 4;
        area.end_column = end_byte * 4;
    }
    return area;
}

}  // namespace vorth
