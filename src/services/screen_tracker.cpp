// screen_tracker.cpp: the display as last shown, and what of it changed since.
#include "services/screen_tracker.h"

#include <algorithm>
#include <cstring>

namespace vorth {
namespace {

// Where display row `y` of the graphics modes starts in screen memory: even rows in the first bank,
// odd rows in the second, 80 bytes each.
size_t row_offset(int y) {
    return size_t(y & 1) * 8192 + size_t(y >> 1) * 80;
}

}  // namespace

bool ScreenTracker::unchanged(const Machine& machine, bool blink_on) const {
    if (!shown_ || machine.video_mode() != mode_ || machine.display_generation() != generation_ ||
        machine.colour_select() != colour_select_)
        return false;
    const bool text = machine.video_mode() < 4;
    if (text && (blink_on != blink_ || machine.cursor_row() != cursor_row_ ||
                 machine.cursor_column() != cursor_column_))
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

ScreenTracker::Area ScreenTracker::changed_area(const Machine& machine) const {
    Area area;
    if (!shown_ || machine.video_mode() < 4 || machine.video_mode() != mode_ ||
        machine.colour_select() != colour_select_ || machine.display_generation() != generation_)
        return area;
    const uint8_t* screen = machine.screen();
    auto same = [&](int y) {
        return std::memcmp(screen + row_offset(y), screen_.data() + row_offset(y), 80) == 0;
    };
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
