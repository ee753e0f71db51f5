// key_layout.cpp: the player's layout's letters onto the PC keys that type them.
#include "services/key_layout.h"

namespace vorth {

std::optional<KeyboardMode> parse_keyboard_mode(std::string_view word) {
    // Matched exactly, case included; any other word gives nothing, which the caller has to
    // handle.
    if (word == "layout") return KeyboardMode::layout;
    if (word == "position") return KeyboardMode::position;
    return std::nullopt;
}

const char* keyboard_mode_name(KeyboardMode mode) { return mode == KeyboardMode::layout ? "layout" : "position"; }

PcKey pc_key_for_letter(uint32_t letter) {
    static constexpr PcKey kLetters[26] = {PcKey::A, PcKey::B, PcKey::C, PcKey::D, PcKey::E, PcKey::F, PcKey::G,
                                           PcKey::H, PcKey::I, PcKey::J, PcKey::K, PcKey::L, PcKey::M, PcKey::N,
                                           PcKey::O, PcKey::P, PcKey::Q, PcKey::R, PcKey::S, PcKey::T, PcKey::U,
                                           PcKey::V, PcKey::W, PcKey::X, PcKey::Y, PcKey::Z};
    if (letter >= 'a' && letter <= 'z') return kLetters[letter - 'a'];
    if (letter >= 'A' && letter <= 'Z') return kLetters[letter - 'A'];
    return PcKey::None;
}

// With the layout, the key at Z that types 'y' gives Y, and Y is stored under Z. release(Z) then
// gives Y again, whatever the mode or layout says by then.
PcKey KeyLayout::press(PcKey position, uint32_t symbol) {
    // None has no key to remember, and Count or more would index past the end of pressed_.
    if (position == PcKey::None || position >= PcKey::Count) return PcKey::None;
    PcKey key = position;
    if (mode_ == KeyboardMode::layout)
        if (const PcKey letter = pc_key_for_letter(symbol); letter != PcKey::None) key = letter;
    pressed_[size_t(position)] = key;
    return key;
}

PcKey KeyLayout::release(PcKey position) {
    if (position == PcKey::None || position >= PcKey::Count) return PcKey::None;
    // The entry is emptied as it is read, so a second release without a press, or one after
    // release_all, gives the position itself.
    const PcKey key = pressed_[size_t(position)];
    pressed_[size_t(position)] = PcKey::None;
    return key != PcKey::None ? key : position;
}

}  // namespace vorth
