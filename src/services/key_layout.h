// key_layout.h: which PC key a key of the player's keyboard is, by the letter printed on it or by its
// position.
//
// The window host reports each key by its position (the key at that place on a US keyboard) and by the
// symbol the player's layout gives it. With the layout, a key that types a letter is the PC key of that
// letter, wherever it sits: the key marked Y on a German keyboard (at the US Z's place) answers Y, the one
// marked A on a French keyboard (at the US Q's place) is A. Every other key, and every key in the
// position mode, is the PC key at its place, as on the PC. A key gives up the PC key it went down as,
// even if the layout changed while it was held.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "services/pc_keyboard.h"

namespace vorth {

enum class KeyboardMode : uint8_t { layout, position };

std::optional<KeyboardMode> parse_keyboard_mode(std::string_view word);
const char* keyboard_mode_name(KeyboardMode mode);

// The PC key that types `letter` ('a'..'z' or 'A'..'Z'); PcKey::None for anything else.
PcKey pc_key_for_letter(uint32_t letter);

class KeyLayout {
public:
    explicit KeyLayout(KeyboardMode mode = KeyboardMode::layout) : mode_(mode) {}

    // The key at `position` went down; `symbol` is what the layout types with it unshifted (a letter in
    // lower case, or anything else). Returns the PC key the game gets.
    PcKey press(PcKey position, uint32_t symbol);
    // The key at `position` came up: the PC key it went down as (its position when it was not seen going
    // down).
    PcKey release(PcKey position);
    // Forgets the keys held down (the window lost the keyboard).
    void release_all() { pressed_.fill(PcKey::None); }

    KeyboardMode mode() const { return mode_; }

private:
    KeyboardMode mode_;
    std::array<PcKey, size_t(PcKey::Count)> pressed_{};
};

}  // namespace vorth
