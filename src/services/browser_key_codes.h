// browser_key_codes.h: the keys of the PC keyboard by the browser's names for them (KeyboardEvent.code):
// the web host tells the page this table, and the tests read the page's scripts with it.
#pragma once

#include "services/pc_keyboard.h"

namespace vorth {

// Pairs each browser key name with the program's own key value in one compile-time table, which
// serves both directions. Code that starts from a browser name reads the rows itself, while
// browser_key_code goes from a key back to its name by scanning the same rows, so a row added or
// changed there alters both directions together. Nothing here keeps state or needs setting up
// first, and the lookup can run in constant expressions.
struct BrowserKeyCode {
    // The name must match the browser's spelling exactly, capitals included. It stands for a key's
    // place on the keyboard, not the letter it types: the key right of Tab is KeyQ even on a
    // layout where it types an A. The table's rows point at string literals, which last as long as
    // the program, so nobody frees them.
    const char* code;
    // Rows are filled by position, so this field has to stay second.
    PcKey key;
};

// KeyboardEvent.code of every key the program can have. F11, F12 and the system keys (Meta) are the
// browser's and never reach the program.
inline constexpr BrowserKeyCode kBrowserKeyCodes[] = {
    {"Escape", PcKey::Escape},
    {"F1", PcKey::F1},
    {"F2", PcKey::F2},
    {"F3", PcKey::F3},
    {"F4", PcKey::F4},
    {"F5", PcKey::F5},
    {"F6", PcKey::F6},
    {"F7", PcKey::F7},
    {"F8", PcKey::F8},
    {"F9", PcKey::F9},
    {"F10", PcKey::F10},
    {"PrintScreen", PcKey::PrintScreen},
    {"ScrollLock", PcKey::ScrollLock},
    {"Pause", PcKey::Pause},
    {"Backquote", PcKey::Backquote},
    {"Digit1", PcKey::Digit1},
    {"Digit2", PcKey::Digit2},
    {"Digit3", PcKey::Digit3},
    {"Digit4", PcKey::Digit4},
    {"Digit5", PcKey::Digit5},
    {"Digit6", PcKey::Digit6},
    {"Digit7", PcKey::Digit7},
    {"Digit8", PcKey::Digit8},
    {"Digit9", PcKey::Digit9},
    {"Digit0", PcKey::Digit0},
    {"Minus", PcKey::Minus},
    {"Equal", PcKey::Equals},
    {"Backspace", PcKey::Backspace},
    {"Tab", PcKey::Tab},
    {"KeyQ", PcKey::Q},
    {"KeyW", PcKey::W},
    {"KeyE", PcKey::E},
    {"KeyR", PcKey::R},
    {"KeyT", PcKey::T},
    {"KeyY", PcKey::Y},
    {"KeyU", PcKey::U},
    {"KeyI", PcKey::I},
    {"KeyO", PcKey::O},
    {"KeyP", PcKey::P},
    {"BracketLeft", PcKey::LeftBracket},
    {"BracketRight", PcKey::RightBracket},
    {"Backslash", PcKey::Backslash},
    {"CapsLock", PcKey::CapsLock},
    {"KeyA", PcKey::A},
    {"KeyS", PcKey::S},
    {"KeyD", PcKey::D},
    {"KeyF", PcKey::F},
    {"KeyG", PcKey::G},
    {"KeyH", PcKey::H},
    {"KeyJ", PcKey::J},
    {"KeyK", PcKey::K},
    {"KeyL", PcKey::L},
    {"Semicolon", PcKey::Semicolon},
    {"Quote", PcKey::Apostrophe},
    {"Enter", PcKey::Enter},
    {"ShiftLeft", PcKey::LeftShift},
    {"IntlBackslash", PcKey::NonUsBackslash},
    {"KeyZ", PcKey::Z},
    {"KeyX", PcKey::X},
    {"KeyC", PcKey::C},
    {"KeyV", PcKey::V},
    {"KeyB", PcKey::B},
    {"KeyN", PcKey::N},
    {"KeyM", PcKey::M},
    {"Comma", PcKey::Comma},
    {"Period", PcKey::Period},
    {"Slash", PcKey::Slash},
    {"ShiftRight", PcKey::RightShift},
    {"ControlLeft", PcKey::LeftCtrl},
    {"AltLeft", PcKey::LeftAlt},
    {"Space", PcKey::Space},
    {"AltRight", PcKey::RightAlt},
    {"ContextMenu", PcKey::Menu},
    {"ControlRight", PcKey::RightCtrl},
    {"Insert", PcKey::Insert},
    {"Home", PcKey::Home},
    {"PageUp", PcKey::PageUp},
    {"Delete", PcKey::Delete},
    {"End", PcKey::End},
    {"PageDown", PcKey::PageDown},
    {"ArrowUp", PcKey::Up},
    {"ArrowLeft", PcKey::Left},
    {"ArrowDown", PcKey::Down},
    {"ArrowRight", PcKey::Right},
    {"NumLock", PcKey::NumLock},
    {"NumpadDivide", PcKey::KeypadSlash},
    {"NumpadMultiply", PcKey::KeypadStar},
    {"NumpadSubtract", PcKey::KeypadMinus},
    {"NumpadAdd", PcKey::KeypadPlus},
    {"NumpadEnter", PcKey::KeypadEnter},
    {"Numpad7", PcKey::Keypad7},
    {"Numpad8", PcKey::Keypad8},
    {"Numpad9", PcKey::Keypad9},
    {"Numpad4", PcKey::Keypad4},
    {"Numpad5", PcKey::Keypad5},
    {"Numpad6", PcKey::Keypad6},
    {"Numpad1", PcKey::Keypad1},
    {"Numpad2", PcKey::Keypad2},
    {"Numpad3", PcKey::Keypad3},
    {"Numpad0", PcKey::Keypad0},
    {"NumpadDecimal", PcKey::KeypadPeriod},
};

// The browser's name of a key, or null.
constexpr const char* browser_key_code(PcKey key) {
    // The rows are tried in table order and the first match wins, so if a key were ever listed
    // twice the later name would never be returned. PcKey::Apostrophe, for example, passes over
    // the rows down to Semicolon and gives "Quote".
    for (const BrowserKeyCode& code : kBrowserKeyCodes)
        if (code.key == key) return code.code;
    // Reached only after every row has failed to match; a caller has to test for null before using
    // the result as text.
    return nullptr;
}

}  // namespace vorth
