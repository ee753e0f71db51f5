// pc_keyboard.cpp: key words of the PC BIOS for each key and shift state, typematic repeat, Alt codes.
#include "services/pc_keyboard.h"

namespace vorth {
namespace {

constexpr uint16_t kNone = 0xFFFF;

// What the standard BIOS read-key service gives for one key: plain, with Shift, with Ctrl, with Alt.
struct KeyWords {
    uint16_t plain = kNone;
    uint16_t shifted = kNone;
    uint16_t control = kNone;
    uint16_t alternate = kNone;
};

constexpr uint16_t word(uint8_t scan, uint8_t ascii) { return uint16_t(scan << 8 | ascii); }

// A letter: CapsLock swaps its case, Ctrl gives 01..1A, Alt the scan code alone.
constexpr KeyWords letter(uint8_t scan, char upper) {
    return {word(scan, uint8_t(upper - 'A' + 'a')), word(scan, uint8_t(upper)), word(scan, uint8_t(upper - 'A' + 1)),
            word(scan, 0)};
}

// A digit or symbol key of the main block.
constexpr KeyWords symbol(uint8_t scan, char plain, char shifted, uint16_t control = kNone,
                          uint16_t alternate = kNone) {
    return {word(scan, uint8_t(plain)), word(scan, uint8_t(shifted)), control, alternate};
}

// The same word whatever the shift state (keypad operators), or none with Alt.
constexpr KeyWords fixed(uint16_t w, uint16_t control = kNone) { return {w, w, control, kNone}; }

// A function key: plain, Shift, Ctrl and Alt each have their own scan code.
constexpr KeyWords function(int n) {
    return {word(uint8_t(0x3B + n - 1), 0), word(uint8_t(0x54 + n - 1), 0), word(uint8_t(0x5E + n - 1), 0),
            word(uint8_t(0x68 + n - 1), 0)};
}

// A key of the cursor block (and the keypad with NumLock off): its cursor word and its Ctrl word.
struct CursorKey {
    uint16_t cursor = kNone;
    uint16_t control = kNone;
    uint16_t digit = kNone;  // the keypad's word with NumLock on
    int8_t value = -1;       // the keypad digit, for Alt codes
};

using Table = std::array<KeyWords, size_t(PcKey::Count)>;

constexpr Table make_table() {
    Table t{};
    auto set = [&t](PcKey key, KeyWords words) { t[size_t(key)] = words; };
    set(PcKey::Escape, fixed(0x011B, 0x011B));
    for (int n = 1; n <= 10; ++n) set(PcKey(int(PcKey::F1) + n - 1), function(n));
    set(PcKey::Backquote, symbol(0x29, '`', '~'));
    set(PcKey::Digit1, symbol(0x02, '1', '!', kNone, 0x7800));
    set(PcKey::Digit2, symbol(0x03, '2', '@', 0x0300, 0x7900));
    set(PcKey::Digit3, symbol(0x04, '3', '#', kNone, 0x7A00));
    set(PcKey::Digit4, symbol(0x05, '4', '$', kNone, 0x7B00));
    set(PcKey::Digit5, symbol(0x06, '5', '%', kNone, 0x7C00));
    set(PcKey::Digit6, symbol(0x07, '6', '^', 0x071E, 0x7D00));
    set(PcKey::Digit7, symbol(0x08, '7', '&', kNone, 0x7E00));
    set(PcKey::Digit8, symbol(0x09, '8', '*', kNone, 0x7F00));
    set(PcKey::Digit9, symbol(0x0A, '9', '(', kNone, 0x8000));
    set(PcKey::Digit0, symbol(0x0B, '0', ')', kNone, 0x8100));
    set(PcKey::Minus, symbol(0x0C, '-', '_', 0x0C1F, 0x8200));
    set(PcKey::Equals, symbol(0x0D, '=', '+', kNone, 0x8300));
    set(PcKey::Backspace, {0x0E08, 0x0E08, 0x0E7F, kNone});
    set(PcKey::Tab, {0x0F09, 0x0F00, kNone, kNone});
    const char top[] = "QWERTYUIOP";
    for (int i = 0; i < 10; ++i) set(PcKey(int(PcKey::Q) + i), letter(uint8_t(0x10 + i), top[i]));
    set(PcKey::LeftBracket, symbol(0x1A, '[', '{', 0x1A1B));
    set(PcKey::RightBracket, symbol(0x1B, ']', '}', 0x1B1D));
    set(PcKey::Backslash, symbol(0x2B, '\\', '|', 0x2B1C));
    const char middle[] = "ASDFGHJKL";
    for (int i = 0; i < 9; ++i) set(PcKey(int(PcKey::A) + i), letter(uint8_t(0x1E + i), middle[i]));
    set(PcKey::Semicolon, symbol(0x27, ';', ':'));
    set(PcKey::Apostrophe, symbol(0x28, '\'', '"'));
    set(PcKey::Enter, {0x1C0D, 0x1C0D, 0x1C0A, kNone});
    set(PcKey::NonUsBackslash, symbol(0x56, '\\', '|', 0x561C));
    const char bottom[] = "ZXCVBNM";
    for (int i = 0; i < 7; ++i) set(PcKey(int(PcKey::Z) + i), letter(uint8_t(0x2C + i), bottom[i]));
    set(PcKey::Comma, symbol(0x33, ',', '<'));
    set(PcKey::Period, symbol(0x34, '.', '>'));
    set(PcKey::Slash, symbol(0x35, '/', '?'));
    set(PcKey::Space, {0x3920, 0x3920, 0x3920, 0x3920});
    set(PcKey::KeypadSlash, fixed(0x352F));
    set(PcKey::KeypadStar, fixed(0x372A));
    set(PcKey::KeypadMinus, fixed(0x4A2D));
    set(PcKey::KeypadPlus, fixed(0x4E2B));
    set(PcKey::KeypadEnter, fixed(0x1C0D, 0x1C0A));
    return t;
}

constexpr Table kTable = make_table();

using CursorTable = std::array<CursorKey, size_t(PcKey::Count)>;

constexpr CursorTable make_cursor_table() {
    CursorTable t{};
    auto pair = [&t](PcKey grey, PcKey keypad, uint8_t scan, uint16_t control, char digit) {
        t[size_t(grey)] = {word(scan, 0), control, kNone, -1};
        t[size_t(keypad)] = {word(scan, 0), control, word(scan, uint8_t(digit)), int8_t(digit - '0')};
    };
    pair(PcKey::Home, PcKey::Keypad7, 0x47, 0x7700, '7');
    pair(PcKey::Up, PcKey::Keypad8, 0x48, kNone, '8');
    pair(PcKey::PageUp, PcKey::Keypad9, 0x49, 0x8400, '9');
    pair(PcKey::Left, PcKey::Keypad4, 0x4B, 0x7300, '4');
    pair(PcKey::Right, PcKey::Keypad6, 0x4D, 0x7400, '6');
    pair(PcKey::End, PcKey::Keypad1, 0x4F, 0x7500, '1');
    pair(PcKey::Down, PcKey::Keypad2, 0x50, kNone, '2');
    pair(PcKey::PageDown, PcKey::Keypad3, 0x51, 0x7600, '3');
    pair(PcKey::Insert, PcKey::Keypad0, 0x52, kNone, '0');
    pair(PcKey::Delete, PcKey::KeypadPeriod, 0x53, kNone, '.');
    t[size_t(PcKey::KeypadPeriod)].value = -1;
    // Keypad 5 has no cursor meaning: with NumLock off it types nothing.
    t[size_t(PcKey::Keypad5)] = {kNone, kNone, word(0x4C, '5'), 5};
    return t;
}

constexpr CursorTable kCursorTable = make_cursor_table();

constexpr bool is_letter(PcKey key) {
    const uint16_t plain = kTable[size_t(key)].plain;
    return plain != kNone && (plain & 0xFF) >= 'a' && (plain & 0xFF) <= 'z';
}

constexpr bool is_keypad_digit(PcKey key) { return kCursorTable[size_t(key)].digit != kNone; }

// Keys that only change the shift states: they type nothing and never repeat anything.
constexpr bool is_shift_key(PcKey key) {
    switch (key) {
        case PcKey::LeftShift:
        case PcKey::RightShift:
        case PcKey::LeftCtrl:
        case PcKey::RightCtrl:
        case PcKey::LeftAlt:
        case PcKey::RightAlt:
        case PcKey::NumLock:
        case PcKey::CapsLock:
        case PcKey::ScrollLock: return true;
        default: return false;
    }
}

std::optional<uint16_t> present(uint16_t w) {
    if (w == kNone) return std::nullopt;
    return w;
}

}  // namespace

std::optional<uint16_t> PcKeyboard::word_for(PcKey key) const {
    if (key == PcKey::None || key >= PcKey::Count) return std::nullopt;
    const CursorKey& cursor = kCursorTable[size_t(key)];
    if (cursor.cursor != kNone || cursor.digit != kNone) {
        if (alt()) return std::nullopt;
        if (ctrl()) return present(cursor.control);
        // Shift reverses NumLock on the keypad; the grey keys are always cursor keys.
        if (cursor.digit != kNone && num_lock_ != shift()) return cursor.digit;
        return present(cursor.cursor);
    }
    const KeyWords& words = kTable[size_t(key)];
    if (alt()) return present(words.alternate);
    if (ctrl()) return present(words.control);
    bool upper = shift();
    if (is_letter(key) && caps_lock_) upper = !upper;
    return present(upper ? words.shifted : words.plain);
}

std::optional<uint16_t> PcKeyboard::press(PcKey key, uint64_t now_cycles) {
    if (key == PcKey::None || key >= PcKey::Count) return std::nullopt;
    if (held_[size_t(key)]) return std::nullopt;
    held_[size_t(key)] = true;
    // The keyboard repeats the key pressed last, whatever it is; another key going down ends the repeat
    // of the one before.
    repeating_ = key;
    next_repeat_cycle_ = now_cycles + kRepeatDelayCycles;
    if (key == PcKey::NumLock) num_lock_ = !num_lock_;
    if (key == PcKey::CapsLock) caps_lock_ = !caps_lock_;
    if (key == PcKey::LeftAlt || key == PcKey::RightAlt) {
        composing_ = false;
        composed_ = 0;
    }
    if (is_shift_key(key)) return std::nullopt;
    const int8_t digit = kCursorTable[size_t(key)].value;
    if (alt() && !ctrl() && digit >= 0) {
        composing_ = true;
        composed_ = uint8_t(composed_ * 10 + digit);
        return std::nullopt;
    }
    return word_for(key);
}

std::optional<uint16_t> PcKeyboard::release(PcKey key) {
    if (key == PcKey::None || key >= PcKey::Count) return std::nullopt;
    held_[size_t(key)] = false;
    if (repeating_ == key) repeating_ = PcKey::None;
    if ((key == PcKey::LeftAlt || key == PcKey::RightAlt) && !alt() && composing_) {
        composing_ = false;
        const uint8_t code = composed_;
        composed_ = 0;
        // The BIOS stores nothing for a code of 0: a key word of 0 would read as "no key" and block the
        // buffer for every key behind it.
        if (code == 0) return std::nullopt;
        return word(0, code);
    }
    return std::nullopt;
}

void PcKeyboard::release_all() {
    held_.fill(false);
    repeating_ = PcKey::None;
    composing_ = false;
    composed_ = 0;
}

void PcKeyboard::take_repeats(uint64_t now_cycles, std::vector<uint16_t>& words) {
    if (repeating_ == PcKey::None) return;
    while (next_repeat_cycle_ <= now_cycles) {
        next_repeat_cycle_ += kRepeatPeriodCycles;
        // A repeat types what the key gives under the shift states of the moment; an Alt code takes
        // only the digits pressed.
        if (is_shift_key(repeating_) || (alt() && is_keypad_digit(repeating_))) continue;
        if (const auto w = word_for(repeating_)) words.push_back(*w);
    }
}

std::optional<uint64_t> PcKeyboard::next_repeat_cycle() const {
    if (repeating_ == PcKey::None || is_shift_key(repeating_)) return std::nullopt;
    return next_repeat_cycle_;
}

}  // namespace vorth
