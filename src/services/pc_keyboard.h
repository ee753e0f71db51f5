// pc_keyboard.h: a 101-key PC keyboard and the BIOS's translation of its keys into key words.
//
// The window host reports physical key positions going down and up; the keyboard keeps Shift, Ctrl, Alt,
// NumLock and CapsLock as the BIOS does and answers with the key word (scan code << 8 | ASCII) that the
// BIOS would put into its buffer for the standard read-key service, or nothing. It also runs the typematic
// repeat of the key held down last, in the machine's virtual time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/machine.h"

namespace vorth {

// The keys of a US 101/102-key PC keyboard, by position. The grey cursor block and the keypad are
// separate keys.
enum class PcKey : uint8_t {
    None,
    // Top row
    Escape,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    PrintScreen,
    ScrollLock,
    Pause,
    // Main block
    Backquote,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Digit0,
    Minus,
    Equals,
    Backspace,
    Tab,
    Q,
    W,
    E,
    R,
    T,
    Y,
    U,
    I,
    O,
    P,
    LeftBracket,
    RightBracket,
    Backslash,
    CapsLock,
    A,
    S,
    D,
    F,
    G,
    H,
    J,
    K,
    L,
    Semicolon,
    Apostrophe,
    Enter,
    LeftShift,
    NonUsBackslash,
    Z,
    X,
    C,
    V,
    B,
    N,
    M,
    Comma,
    Period,
    Slash,
    RightShift,
    LeftCtrl,
    LeftGui,
    LeftAlt,
    Space,
    RightAlt,
    RightGui,
    Menu,
    RightCtrl,
    // Grey cursor block
    Insert,
    Home,
    PageUp,
    Delete,
    End,
    PageDown,
    Up,
    Left,
    Down,
    Right,
    // Keypad
    NumLock,
    KeypadSlash,
    KeypadStar,
    KeypadMinus,
    KeypadPlus,
    KeypadEnter,
    Keypad7,
    Keypad8,
    Keypad9,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad0,
    KeypadPeriod,
    Count
};

class PcKeyboard {
public:
    // About half a second before the first repeat, then 15 repeats a second.
    static constexpr uint64_t kRepeatDelayCycles = kPitHz / 2;
    static constexpr uint64_t kRepeatPeriodCycles = kPitHz / 15;

    // A key went down at `now_cycles` (machine cycles). Returns the key word it types, if any, and makes
    // it the key that repeats while it stays down.
    std::optional<uint16_t> press(PcKey key, uint64_t now_cycles);
    // A key came up. Releasing Alt after a code typed on the keypad gives that character.
    std::optional<uint16_t> release(PcKey key);
    // Forgets every key held down (the window lost the keyboard); the lock states stay.
    void release_all();

    // Appends the key words of the repeats due up to `now_cycles`, in order.
    void take_repeats(uint64_t now_cycles, std::vector<uint16_t>& words);
    // Cycle of the next repeat, if a key repeats.
    std::optional<uint64_t> next_repeat_cycle() const;

    // The key word the key gives now with the current shift states, if any (no state changes).
    std::optional<uint16_t> word_for(PcKey key) const;

    bool held(PcKey key) const { return held_[size_t(key)]; }
    bool shift() const { return held(PcKey::LeftShift) || held(PcKey::RightShift); }
    bool ctrl() const { return held(PcKey::LeftCtrl) || held(PcKey::RightCtrl); }
    bool alt() const { return held(PcKey::LeftAlt) || held(PcKey::RightAlt); }
    bool num_lock() const { return num_lock_; }
    bool caps_lock() const { return caps_lock_; }
    // The host's own lock states, so that the keyboard agrees with the lights the player sees.
    void set_num_lock(bool on) { num_lock_ = on; }
    void set_caps_lock(bool on) { caps_lock_ = on; }

private:
    std::array<bool, size_t(PcKey::Count)> held_{};
    bool num_lock_ = false;
    bool caps_lock_ = false;
    PcKey repeating_ = PcKey::None;
    uint64_t next_repeat_cycle_ = 0;
    // A character code being typed with Alt held on the keypad digits.
    bool composing_ = false;
    uint8_t composed_ = 0;
};

}  // namespace vorth
