// gamepad_map.h: the gamepad map, in one table: which key of the PC keyboard each control of a gamepad in
// the standard layout presses. The window's game controllers are read through it; the page's gamepad
// script holds a copy that a test keeps equal to it, and the README and vorth(6) are held to it too.
//
// The d-pad and the left stick give the arrows, their diagonals Home, PgUp, End and PgDn (as the keypad's
// 7, 9, 1 and 3 steer diagonally); A is Space, B Esc, Start Enter, Back S, the Y and X buttons answer a
// question with Y and N (the button whose letter is the answer says yes), the right trigger is F (full
// speed) and the right shoulder p (pause): every key the game asks for. The left shoulder is Backspace
// (rewind), the left trigger Tab (fast-forward while pulled) and the left stick's click F9 (slow motion),
// host keys that only a front-end that has them takes. The right stick's click and the guide button give
// nothing.
#pragma once

#include "services/pc_keyboard.h"

namespace vorth {

// The controls of a gamepad, numbered as the buttons of the standard gamepad layout (the browser's
// "standard" mapping; SDL's game controllers have the same controls, the triggers as axes).
enum class PadControl {
    a,               // 0: the bottom face button
    b,               // 1: the right one
    x,               // 2: the left one
    y,               // 3: the top one
    left_shoulder,   // 4
    right_shoulder,  // 5
    left_trigger,    // 6
    right_trigger,   // 7
    back,            // 8
    start,           // 9
    left_stick,      // 10: the left stick's click
    right_stick,     // 11
    dpad_up,         // 12
    dpad_down,       // 13
    dpad_left,       // 14
    dpad_right,      // 15
    guide,           // 16
};

struct PadButton {
    PadControl control;
    PcKey key;
    const char* name;  // as the documents name the control
};

// The buttons and triggers that press a key (the others give none).
inline constexpr PadButton kPadButtons[] = {
    {PadControl::a, PcKey::Space, "A"},
    {PadControl::b, PcKey::Escape, "B"},
    {PadControl::start, PcKey::Enter, "Start"},
    {PadControl::back, PcKey::S, "Back"},
    {PadControl::y, PcKey::Y, "Y"},
    {PadControl::x, PcKey::N, "X"},
    {PadControl::right_shoulder, PcKey::P, "right shoulder"},
    {PadControl::right_trigger, PcKey::F, "right trigger"},
    {PadControl::left_shoulder, PcKey::Backspace, "left shoulder"},
    {PadControl::left_trigger, PcKey::Tab, "left trigger"},
    {PadControl::left_stick, PcKey::F9, "left stick's click"},
};

// The key a direction of the d-pad or the left stick holds down, by [y + 1][x + 1] (y down, x right; the
// middle is none).
inline constexpr PcKey kPadDirections[3][3] = {
    {PcKey::Home, PcKey::Up, PcKey::PageUp},
    {PcKey::Left, PcKey::None, PcKey::Right},
    {PcKey::End, PcKey::Down, PcKey::PageDown},
};

// The key a control presses, or None.
constexpr PcKey pad_key(PadControl control) {
    for (const PadButton& button : kPadButtons)
        if (button.control == control) return button.key;
    return PcKey::None;
}

}  // namespace vorth
