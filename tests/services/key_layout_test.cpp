// key_layout_test.cpp: letter keys by the player's layout, everything else by position.
#include "services/key_layout.h"

#include <gtest/gtest.h>

#include "services/pc_keyboard.h"

namespace {

using vorth::KeyboardMode;
using vorth::KeyLayout;
using vorth::PcKey;

// A key of a real keyboard: where it sits (the US key at its place) and what its layout types with it.
struct Key {
    const char* what;
    PcKey position;
    uint32_t symbol;
    PcKey by_layout;
};

// German (QWERTZ) and French (AZERTY) keys, and keys that are no letter on any layout.
const Key kKeys[] = {
    {"QWERTZ: the key marked Y, at the US Z's place", PcKey::Z, 'y', PcKey::Y},
    {"QWERTZ: the key marked Z, at the US Y's place", PcKey::Y, 'z', PcKey::Z},
    {"QWERTZ: the key marked F, where it always is", PcKey::F, 'f', PcKey::F},
    {"QWERTZ: the key marked Ö, at the US semicolon's place", PcKey::Semicolon, 0xF6, PcKey::Semicolon},
    {"AZERTY: the key marked A, at the US Q's place", PcKey::Q, 'a', PcKey::A},
    {"AZERTY: the key marked M, at the US semicolon's place", PcKey::Semicolon, 'm', PcKey::M},
    {"AZERTY: the key marked comma, at the US M's place", PcKey::M, ',', PcKey::M},
    {"AZERTY: the key marked &, at the US 1's place", PcKey::Digit1, '&', PcKey::Digit1},
    {"a layout reporting capitals", PcKey::Z, 'Y', PcKey::Y},
    {"Up", PcKey::Up, 0x40000052, PcKey::Up},
    {"Escape", PcKey::Escape, 27, PcKey::Escape},
    {"Space", PcKey::Space, ' ', PcKey::Space},
    {"the keypad's 8", PcKey::Keypad8, 0x40000060, PcKey::Keypad8},
};

TEST(KeyLayout, LettersByTheLayoutEverythingElseByPosition) {
    for (const Key& key : kKeys) {
        SCOPED_TRACE(key.what);
        KeyLayout layout;
        EXPECT_EQ(layout.press(key.position, key.symbol), key.by_layout);
        EXPECT_EQ(layout.release(key.position), key.by_layout);
        KeyLayout positions(KeyboardMode::position);
        EXPECT_EQ(positions.press(key.position, key.symbol), key.position);
        EXPECT_EQ(positions.release(key.position), key.position);
    }
}

TEST(KeyLayout, AKeyLetsGoOfThePcKeyItWentDownAs) {
    KeyLayout layout;
    ASSERT_EQ(layout.press(PcKey::Z, 'y'), PcKey::Y);
    // Held while the player switched layouts: it still lets go of Y, not of Z.
    EXPECT_EQ(layout.release(PcKey::Z), PcKey::Y);
    // A key never seen going down (held when the window opened) lets go by position.
    EXPECT_EQ(layout.release(PcKey::X), PcKey::X);
    // Forgotten with the keyboard focus: it too lets go by position.
    layout.press(PcKey::Z, 'y');
    layout.release_all();
    EXPECT_EQ(layout.release(PcKey::Z), PcKey::Z);
    EXPECT_EQ(layout.press(PcKey::None, 'y'), PcKey::None);
}

TEST(KeyLayout, ModesAndLettersByName) {
    EXPECT_EQ(vorth::parse_keyboard_mode("layout"), KeyboardMode::layout);
    EXPECT_EQ(vorth::parse_keyboard_mode("position"), KeyboardMode::position);
    EXPECT_FALSE(vorth::parse_keyboard_mode("qwertz"));
    EXPECT_STREQ(vorth::keyboard_mode_name(KeyboardMode::position), "position");
    EXPECT_EQ(vorth::pc_key_for_letter('p'), PcKey::P);
    EXPECT_EQ(vorth::pc_key_for_letter('['), PcKey::None);
}

}  // namespace
