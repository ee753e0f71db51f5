// window_keys.cpp: the window's keys as the PC's: SDL's key positions and the PC keys they stand for.
#include "window/window_sdl.h"

namespace vorth::window {

// Translates between SDL's physical key positions and the PC keys the window host works with. A
// scancode names a place on the keyboard, not the symbol printed there, so the player's layout
// plays no part here; the host's event handler passes the result to its layout object for that.
// The forward direction takes letters, digits and function keys by range and the rest by a switch.
// The reverse direction has no table of its own but searches the forward one, so a key added or
// changed here changes both.
PcKey pc_key_from_scancode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        // Listed in full, so that the lookup relies on SDL's letter codes running from A to Z but
        // not on the order of PcKey's values.
        static constexpr PcKey letters[26] = {PcKey::A, PcKey::B, PcKey::C, PcKey::D, PcKey::E, PcKey::F, PcKey::G,
                                              PcKey::H, PcKey::I, PcKey::J, PcKey::K, PcKey::L, PcKey::M, PcKey::N,
                                              PcKey::O, PcKey::P, PcKey::Q, PcKey::R, PcKey::S, PcKey::T, PcKey::U,
                                              PcKey::V, PcKey::W, PcKey::X, PcKey::Y, PcKey::Z};
        return letters[code - SDL_SCANCODE_A];
    }
    // SDL puts 0 after 9, so the 0 key is nine past Digit1. PcKey must keep its ten digits in that
    // same order, or these keys come out wrong.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) return PcKey(int(PcKey::Digit1) + (code - SDL_SCANCODE_1));
    // F12 comes out as F1 + 11, which needs twelve consecutive values in PcKey. SDL numbers F13
    // and up elsewhere, so they end as None.
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return PcKey(int(PcKey::F1) + (code - SDL_SCANCODE_F1));
    switch (code) {
        case SDL_SCANCODE_ESCAPE: return PcKey::Escape;
        case SDL_SCANCODE_PRINTSCREEN: return PcKey::PrintScreen;
        case SDL_SCANCODE_SCROLLLOCK: return PcKey::ScrollLock;
        case SDL_SCANCODE_PAUSE: return PcKey::Pause;
        case SDL_SCANCODE_GRAVE: return PcKey::Backquote;
        case SDL_SCANCODE_MINUS: return PcKey::Minus;
        case SDL_SCANCODE_EQUALS: return PcKey::Equals;
        case SDL_SCANCODE_BACKSPACE: return PcKey::Backspace;
        case SDL_SCANCODE_TAB: return PcKey::Tab;
        case SDL_SCANCODE_LEFTBRACKET: return PcKey::LeftBracket;
        case SDL_SCANCODE_RIGHTBRACKET: return PcKey::RightBracket;
        case SDL_SCANCODE_BACKSLASH: return PcKey::Backslash;
        // Two positions share Backslash, so the reverse search can give back just one of them.
        case SDL_SCANCODE_NONUSHASH: return PcKey::Backslash;
        case SDL_SCANCODE_CAPSLOCK: return PcKey::CapsLock;
        case SDL_SCANCODE_SEMICOLON: return PcKey::Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return PcKey::Apostrophe;
        case SDL_SCANCODE_RETURN: return PcKey::Enter;
        case SDL_SCANCODE_LSHIFT: return PcKey::LeftShift;
        case SDL_SCANCODE_NONUSBACKSLASH: return PcKey::NonUsBackslash;
        case SDL_SCANCODE_COMMA: return PcKey::Comma;
        case SDL_SCANCODE_PERIOD: return PcKey::Period;
        case SDL_SCANCODE_SLASH: return PcKey::Slash;
        case SDL_SCANCODE_RSHIFT: return PcKey::RightShift;
        case SDL_SCANCODE_LCTRL: return PcKey::LeftCtrl;
        case SDL_SCANCODE_LGUI: return PcKey::LeftGui;
        case SDL_SCANCODE_LALT: return PcKey::LeftAlt;
        case SDL_SCANCODE_SPACE: return PcKey::Space;
        case SDL_SCANCODE_RALT: return PcKey::RightAlt;
        case SDL_SCANCODE_RGUI: return PcKey::RightGui;
        case SDL_SCANCODE_APPLICATION: return PcKey::Menu;
        case SDL_SCANCODE_RCTRL: return PcKey::RightCtrl;
        case SDL_SCANCODE_INSERT: return PcKey::Insert;
        case SDL_SCANCODE_HOME: return PcKey::Home;
        case SDL_SCANCODE_PAGEUP: return PcKey::PageUp;
        case SDL_SCANCODE_DELETE: return PcKey::Delete;
        case SDL_SCANCODE_END: return PcKey::End;
        case SDL_SCANCODE_PAGEDOWN: return PcKey::PageDown;
        case SDL_SCANCODE_UP: return PcKey::Up;
        case SDL_SCANCODE_LEFT: return PcKey::Left;
        case SDL_SCANCODE_DOWN: return PcKey::Down;
        case SDL_SCANCODE_RIGHT: return PcKey::Right;
        case SDL_SCANCODE_NUMLOCKCLEAR: return PcKey::NumLock;
        case SDL_SCANCODE_KP_DIVIDE: return PcKey::KeypadSlash;
        case SDL_SCANCODE_KP_MULTIPLY: return PcKey::KeypadStar;
        case SDL_SCANCODE_KP_MINUS: return PcKey::KeypadMinus;
        case SDL_SCANCODE_KP_PLUS: return PcKey::KeypadPlus;
        case SDL_SCANCODE_KP_ENTER: return PcKey::KeypadEnter;
        case SDL_SCANCODE_KP_7: return PcKey::Keypad7;
        case SDL_SCANCODE_KP_8: return PcKey::Keypad8;
        case SDL_SCANCODE_KP_9: return PcKey::Keypad9;
        case SDL_SCANCODE_KP_4: return PcKey::Keypad4;
        case SDL_SCANCODE_KP_5: return PcKey::Keypad5;
        case SDL_SCANCODE_KP_6: return PcKey::Keypad6;
        case SDL_SCANCODE_KP_1: return PcKey::Keypad1;
        case SDL_SCANCODE_KP_2: return PcKey::Keypad2;
        case SDL_SCANCODE_KP_3: return PcKey::Keypad3;
        case SDL_SCANCODE_KP_0: return PcKey::Keypad0;
        case SDL_SCANCODE_KP_PERIOD: return PcKey::KeypadPeriod;
        // None is a normal answer: the event handler drops a key whose final PC key is None.
        default: return PcKey::None;
    }
}

// Finds the lowest scancode that translates to the key: Backslash gives SDL_SCANCODE_BACKSLASH,
// which SDL numbers just before NONUSHASH.
SDL_Scancode scancode_from_pc_key(PcKey key) {
    // The search starts at 0, SDL_SCANCODE_UNKNOWN, which translates to None; asking for None
    // therefore stops at once with UNKNOWN.
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        if (pc_key_from_scancode(SDL_Scancode(code)) == key) return SDL_Scancode(code);
    return SDL_SCANCODE_UNKNOWN;
}

}  // namespace vorth::window
