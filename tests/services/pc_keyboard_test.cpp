// pc_keyboard_test.cpp: the key words of the PC keyboard model and its typematic repeat.
#include "services/pc_keyboard.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vorth {
namespace {

// The held list only refers to its keys. They live as long as the array of cases that is
// initialized with them, so a Case should not be copied out to outlive that array. The word is an
// int to leave room for -1 beside all 16-bit words.
struct Case {
    const char* what;
    std::initializer_list<PcKey> held;  // pressed first, in order, and kept down
    PcKey key;
    bool num_lock;
    int word;  // -1: no key word
};

// Starts a new keyboard for each case, so no held key or lock carries over to the next one.
// NumLock is set directly instead of by its key, and the words that the held keys give themselves
// are dropped.
std::optional<uint16_t> type(const Case& c) {
    PcKeyboard keyboard;
    keyboard.set_num_lock(c.num_lock);
    for (PcKey k : c.held) keyboard.press(k, 0);
    return keyboard.press(c.key, 0);
}

// Shift, Ctrl and Alt mostly change the low byte: E with Ctrl is 0x1205, 5 being the letter's
// place in the alphabet, and Ctrl wins over Shift. Alt-X keeps the scan code 0x2D with a low byte
// of 0. Some keys change the high byte instead, as Shift-F1 does from 0x3B00 to 0x5400 and
// Ctrl-Left from 0x4B00 to 0x7300.
TEST(PcKeyboard, KeyWordsByShiftState) {
    const PcKey shift = PcKey::LeftShift, ctrl = PcKey::LeftCtrl, alt = PcKey::LeftAlt;
    const Case cases[] = {
        {"Esc", {}, PcKey::Escape, false, 0x011B},
        {"Enter", {}, PcKey::Enter, false, 0x1C0D},
        {"keypad Enter", {}, PcKey::KeypadEnter, true, 0x1C0D},
        {"Space", {}, PcKey::Space, false, 0x3920},
        {"Tab", {}, PcKey::Tab, false, 0x0F09},
        {"Shift-Tab", {shift}, PcKey::Tab, false, 0x0F00},
        {"Backspace", {}, PcKey::Backspace, false, 0x0E08},
        {"a", {}, PcKey::A, false, 0x1E61},
        {"A", {PcKey::RightShift}, PcKey::A, false, 0x1E41},
        {"q", {}, PcKey::Q, false, 0x1071},
        {"m", {}, PcKey::M, false, 0x326D},
        {"l", {}, PcKey::L, false, 0x266C},
        {"Ctrl-A", {ctrl}, PcKey::A, false, 0x1E01},
        {"Ctrl-E", {ctrl}, PcKey::E, false, 0x1205},
        {"Ctrl-Z", {PcKey::RightCtrl}, PcKey::Z, false, 0x2C1A},
        {"Ctrl-Shift-E is Ctrl-E", {shift, ctrl}, PcKey::E, false, 0x1205},
        {"Alt-X", {alt}, PcKey::X, false, 0x2D00},
        {"1", {}, PcKey::Digit1, false, 0x0231},
        {"9", {}, PcKey::Digit9, false, 0x0A39},
        {"0", {}, PcKey::Digit0, false, 0x0B30},
        {"!", {shift}, PcKey::Digit1, false, 0x0221},
        {"/", {}, PcKey::Slash, false, 0x352F},
        {"?", {shift}, PcKey::Slash, false, 0x353F},
        {"keypad /", {}, PcKey::KeypadSlash, false, 0x352F},
        {"F1", {}, PcKey::F1, false, 0x3B00},
        {"F10", {}, PcKey::F10, false, 0x4400},
        {"Shift-F1", {shift}, PcKey::F1, false, 0x5400},
        {"F11 gives nothing", {}, PcKey::F11, false, -1},
        {"F12 gives nothing", {}, PcKey::F12, false, -1},
        {"Shift alone gives nothing", {}, PcKey::LeftShift, false, -1},
        // The keypad with NumLock off, and Shift reversing NumLock on.
        {"Kp7 off", {}, PcKey::Keypad7, false, 0x4700},
        {"Kp8 off", {}, PcKey::Keypad8, false, 0x4800},
        {"Kp9 off", {}, PcKey::Keypad9, false, 0x4900},
        {"Kp4 off", {}, PcKey::Keypad4, false, 0x4B00},
        {"Kp5 off gives nothing", {}, PcKey::Keypad5, false, -1},
        {"Kp6 off", {}, PcKey::Keypad6, false, 0x4D00},
        {"Kp1 off", {}, PcKey::Keypad1, false, 0x4F00},
        {"Kp2 off", {}, PcKey::Keypad2, false, 0x5000},
        {"Kp3 off", {}, PcKey::Keypad3, false, 0x5100},
        {"Kp0 off", {}, PcKey::Keypad0, false, 0x5200},
        {"Kp. off", {}, PcKey::KeypadPeriod, false, 0x5300},
        {"Shift-Kp8 on", {shift}, PcKey::Keypad8, true, 0x4800},
        {"Shift-Kp5 on gives nothing", {shift}, PcKey::Keypad5, true, -1},
        // The keypad with NumLock on, and Shift reversing it off.
        {"Kp7 on", {}, PcKey::Keypad7, true, 0x4737},
        {"Kp8 on", {}, PcKey::Keypad8, true, 0x4838},
        {"Kp9 on", {}, PcKey::Keypad9, true, 0x4939},
        {"Kp4 on", {}, PcKey::Keypad4, true, 0x4B34},
        {"Kp5 on", {}, PcKey::Keypad5, true, 0x4C35},
        {"Kp6 on", {}, PcKey::Keypad6, true, 0x4D36},
        {"Kp1 on", {}, PcKey::Keypad1, true, 0x4F31},
        {"Kp2 on", {}, PcKey::Keypad2, true, 0x5032},
        {"Kp3 on", {}, PcKey::Keypad3, true, 0x5133},
        {"Kp0 on", {}, PcKey::Keypad0, true, 0x5230},
        {"Kp. on", {}, PcKey::KeypadPeriod, true, 0x532E},
        {"Shift-Kp8 off", {shift}, PcKey::Keypad8, false, 0x4838},
        // The grey cursor keys read as the keypad with NumLock off, whatever NumLock and Shift say.
        {"grey Home", {}, PcKey::Home, true, 0x4700},
        {"grey Up", {}, PcKey::Up, true, 0x4800},
        {"grey PgUp", {}, PcKey::PageUp, true, 0x4900},
        {"grey Left", {}, PcKey::Left, true, 0x4B00},
        {"grey Right", {}, PcKey::Right, false, 0x4D00},
        {"grey End", {}, PcKey::End, false, 0x4F00},
        {"grey Down", {shift}, PcKey::Down, false, 0x5000},
        {"grey PgDn", {shift}, PcKey::PageDown, true, 0x5100},
        {"grey Ins", {}, PcKey::Insert, true, 0x5200},
        {"grey Del", {}, PcKey::Delete, true, 0x5300},
        {"Ctrl-Left", {ctrl}, PcKey::Left, false, 0x7300},
        {"Ctrl-Kp4 on", {ctrl}, PcKey::Keypad4, true, 0x7300},
    };
    for (const Case& c : cases) {
        const auto got = type(c);
        // The message reads the optional's value, but gtest evaluates it only when the check
        // fails, and then there is a value.
        if (c.word < 0)
            EXPECT_FALSE(got.has_value()) << c.what << " gave " << std::hex << *got;
        else
            EXPECT_EQ(got.value_or(0xFFFF), c.word) << c.what;
    }
}

// A lock key changes its state when it goes down and has to be released before it can change it
// again. One keyboard serves the whole test, so every step builds on the locks and keys left by
// the steps before.
TEST(PcKeyboard, LockKeysToggleOnPressOnly) {
    PcKeyboard keyboard;
    keyboard.press(PcKey::NumLock, 0);
    keyboard.press(PcKey::NumLock, 10);  // the host's own repeat of a held key changes nothing
    EXPECT_TRUE(keyboard.num_lock());
    EXPECT_EQ(keyboard.press(PcKey::Keypad8, 20).value_or(0), 0x4838);
    keyboard.release(PcKey::NumLock);
    keyboard.press(PcKey::NumLock, 30);
    EXPECT_FALSE(keyboard.num_lock());

    keyboard.press(PcKey::CapsLock, 40);
    // With CapsLock on, B gives 0x42, the capital, without Shift.
    EXPECT_EQ(keyboard.press(PcKey::B, 50).value_or(0), 0x3042);
    keyboard.press(PcKey::LeftShift, 60);
    // B is let go before each new press, so that the next one counts as a fresh key and not as the
    // host's repeat.
    keyboard.release(PcKey::B);
    EXPECT_EQ(keyboard.press(PcKey::B, 70).value_or(0), 0x3062) << "Shift reverses CapsLock for letters";
    keyboard.release(PcKey::B);
    // Shift is still down from above, so the 1 key gives the exclamation mark, 0x21, just as it
    // does without CapsLock.
    EXPECT_EQ(keyboard.press(PcKey::Digit1, 80).value_or(0), 0x0221) << "CapsLock leaves digits alone";
}

// While Alt is down the keypad digits give no words but add up to a decimal code, here 6 * 10 + 5
// = 65. The word comes from releasing Alt, with the code in the low byte and a scan code of 0:
// 0x0041.
TEST(PcKeyboard, AltCodeOnTheKeypad) {
    PcKeyboard keyboard;
    keyboard.press(PcKey::LeftAlt, 0);
    for (PcKey digit : {PcKey::Keypad6, PcKey::Keypad5}) {
        EXPECT_FALSE(keyboard.press(digit, 0).has_value());
        keyboard.release(digit);
    }
    EXPECT_EQ(keyboard.release(PcKey::LeftAlt).value_or(0xFFFF), 0x0041);
    // A code of 0 (Alt with keypad 0, or 256, which wraps to 0) types nothing rather than a word of 0.
    const std::vector<std::vector<PcKey>> zero_codes = {{PcKey::Keypad0},
                                                        {PcKey::Keypad2, PcKey::Keypad5, PcKey::Keypad6}};
    // The same keyboard goes on from the code 65, so this also shows that each Alt press starts a
    // new code. If the 65 stayed, the keypad 0 would make it 650, which wraps to 138 and would
    // type something.
    for (const auto& digits : zero_codes) {
        keyboard.press(PcKey::LeftAlt, 0);
        for (PcKey digit : digits) {
            keyboard.press(digit, 0);
            keyboard.release(digit);
        }
        EXPECT_FALSE(keyboard.release(PcKey::LeftAlt).has_value());
    }
    // Without any digit there is no code to type, even though codes were entered earlier.
    keyboard.press(PcKey::LeftAlt, 0);
    EXPECT_FALSE(keyboard.release(PcKey::LeftAlt).has_value()) << "Alt alone types nothing";
}

// The caller supplies the time, in cycles of which kPitHz make a second, so the test needs no real
// waiting. Repeats are not given out by themselves: take_repeats hands over those that have come
// due by the time it is given.
TEST(PcKeyboard, TypematicRepeatInVirtualTime) {
    PcKeyboard keyboard;
    const uint64_t start = 1000;
    ASSERT_EQ(keyboard.press(PcKey::Right, start).value_or(0), 0x4D00);
    std::vector<uint16_t> words;
    // 0.49 s after the press, just short of the delay.
    keyboard.take_repeats(start + kPitHz * 49 / 100, words);
    EXPECT_TRUE(words.empty()) << "no repeat before half a second";
    ASSERT_EQ(keyboard.next_repeat_cycle().value_or(0), start + PcKeyboard::kRepeatDelayCycles);
    // Held for 1.5 s: the first repeat at 0.5 s, then 15 a second.
    keyboard.take_repeats(start + kPitHz * 3 / 2, words);
    // One repeat at 0.5 s and 15 more in the second after it make 16, the last of them due right
    // at the end of the span.
    EXPECT_EQ(words.size(), 16u);
    EXPECT_EQ(words.front(), 0x4D00);

    // Shift changes what the repeats type; another key going down takes the repeat over.
    words.clear();
    keyboard.press(PcKey::LeftShift, start + kPitHz * 2);
    EXPECT_FALSE(keyboard.next_repeat_cycle().has_value()) << "Shift repeats nothing";
    // Repeats of Right would also have come due between 1.5 s and 2 s, before Shift went down.
    // They had not been taken by then, and are dropped with the rest.
    keyboard.take_repeats(start + kPitHz * 3, words);
    EXPECT_TRUE(words.empty()) << "the Right key stopped repeating when Shift went down";
    keyboard.release(PcKey::LeftShift);
    keyboard.release(PcKey::Right);

    // The times start over from the beginning. That works because nothing is held any more and the
    // delay counts from the time of the new press.
    keyboard.press(PcKey::LeftShift, 0);
    keyboard.press(PcKey::A, start);
    // Letting go of Shift leaves the repeat of A running, since only the release of the repeating
    // key itself or another key going down ends it.
    keyboard.release(PcKey::LeftShift);
    keyboard.take_repeats(start + PcKeyboard::kRepeatDelayCycles, words);
    // A repeat due exactly at the time given is already handed over, and the next one is not due
    // yet.
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0], 0x1E61) << "the repeat types with the shift state of its own moment";

    // Releasing the repeating key ends the repeat; release_all forgets everything held.
    keyboard.release(PcKey::A);
    EXPECT_FALSE(keyboard.next_repeat_cycle().has_value());
    keyboard.press(PcKey::LeftCtrl, 0);
    keyboard.press(PcKey::Up, 0);
    keyboard.release_all();
    EXPECT_FALSE(keyboard.ctrl());
    EXPECT_FALSE(keyboard.next_repeat_cycle().has_value());
    // A plain e, 0x1265, shows that Ctrl is really forgotten; with Ctrl still held the word would
    // be 0x1205.
    EXPECT_EQ(keyboard.press(PcKey::E, 0).value_or(0), 0x1265);
}

}  // namespace
}  // namespace vorth
