// host_keys.h: the host keys, in one table: the keys an interactive host takes for itself, which the
// program never sees. The window's keys are looked up in it, `vorth --help` lists it, the web host takes
// the page's from it, and a test holds the README, vorth(6) and the page's script to it.
//
// To add a host key: a line of kHostKeys (and a HostAction when it does something new), then what the
// front-ends do for the action; the test then tells which documents lack it.
#pragma once

#include <string>

#include "services/pc_keyboard.h"

namespace vorth {

enum class HostAction {
    fullscreen,      // desktop fullscreen on and off
    look,            // the look: sharp pixels or CRT
    sound,           // sound on and off
    screenshot,      // a PNG of the display at 4:3 into the game directory (shotNNNN.png), sharp
    window_picture,  // the same of what the window shows, in its look (windowNNNN.png)
    quit,            // ends the session, as closing the window does
    rewind,          // held: the run goes back in steps; let go: it plays on from there
    slow_motion,     // the speed of play steps 100, 70, 50 %
    fast_forward,    // held: four times the PC's pace
};

// The modifier a host key needs held with it (any other may be held too).
enum class HostModifier { none, alt, shift, ctrl };

struct HostKey {
    HostAction action;
    PcKey key;
    PcKey also;  // the same on another key (the keypad's Enter), or None
    HostModifier modifier;
    bool page;         // the page has it too (the browser keeps the others for itself)
    const char* name;  // as the documents name it: "Alt+Enter", "Backspace (held)"
    const char* help;  // what it does, in the words of --help
};

// A key that is in the table with several modifiers is the one of the modifier held that comes first in
// Ctrl, Shift, Alt, none (Ctrl+Shift+F12 quits).
inline constexpr HostKey kHostKeys[] = {
    {HostAction::fullscreen, PcKey::Enter, PcKey::KeypadEnter, HostModifier::alt, false, "Alt+Enter", "fullscreen"},
    {HostAction::look, PcKey::F10, PcKey::None, HostModifier::none, true, "F10", "sharp/CRT look"},
    {HostAction::sound, PcKey::F11, PcKey::None, HostModifier::none, false, "F11", "sound on/off"},
    {HostAction::screenshot, PcKey::F12, PcKey::None, HostModifier::none, false, "F12",
     "screenshot into the game directory"},
    {HostAction::window_picture, PcKey::F12, PcKey::None, HostModifier::shift, false, "Shift+F12",
     "the window's picture as shown, into the game directory"},
    {HostAction::quit, PcKey::F12, PcKey::None, HostModifier::ctrl, false, "Ctrl+F12", "quit (as closing the window)"},
    {HostAction::rewind, PcKey::Backspace, PcKey::None, HostModifier::none, true, "Backspace (held)",
     "runs the current run back (releasing plays on from there)"},
    {HostAction::slow_motion, PcKey::F9, PcKey::None, HostModifier::none, true, "F9", "slow motion (100, 70, 50 %)"},
    {HostAction::fast_forward, PcKey::Tab, PcKey::None, HostModifier::none, true, "Tab (held)",
     "fast-forward (4 times the pace, silent)"},
};

// The host key that `key`, with these modifiers held, is in the window (the page's alone when `page`);
// null when the key is the program's.
const HostKey* find_host_key(PcKey key, bool alt, bool ctrl, bool shift, bool page = false);

// The key of a host action (the first, when it has several).
PcKey host_action_key(HostAction action);

// The host keys as --help lists them, in lines of at most `width` columns.
std::string host_keys_help(int width);

}  // namespace vorth
