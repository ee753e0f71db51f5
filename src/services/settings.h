// settings.h: the window's settings that stay from one session to the next, in an INI file.
//
// $XDG_CONFIG_HOME/vorth/vorth.conf (default ~/.config/vorth/vorth.conf):
//
//   [window]
//   scale = 0          ; 0 fills the window at 4:3; 1..16 whole multiples of 320 x 240
//   fullscreen = no    ; yes / no (also true / false, on / off, 1 / 0)
//   sound = yes
//   volume = 100       ; 0..100 percent
//   look = sharp       ; sharp (square pixels) or crt (scanlines, beam spread, phosphor glow)
//   resume = yes       ; a window closed mid-run comes back to that moment at the next start
//
// Lines starting with # or ; are comments, as is ; after a value. The window writes the file when the
// player switches fullscreen (Alt+Enter), sound (F11) or the look (F10); the command line overrides it for one run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/crt_look.h"

namespace vorth {

struct WindowSettings {
    int scale = 0;
    bool fullscreen = false;
    bool sound = true;
    int volume = 100;
    Look look = Look::sharp;
    bool resume = true;

    bool operator==(const WindowSettings&) const = default;
};

// The settings file's place: $XDG_CONFIG_HOME/vorth/vorth.conf, or ~/.config/vorth/vorth.conf when
// XDG_CONFIG_HOME is unset or not absolute; nothing when neither variable gives a place.
std::optional<std::filesystem::path> settings_file();

// The settings in `file`; the defaults for what it does not set, or when it does not exist. Every line
// that cannot be used (not a setting, an unknown name, a bad value) is one warning naming the file and the
// line, and is otherwise ignored.
WindowSettings read_settings(const std::filesystem::path& file, std::vector<std::string>& warnings);

// Writes `settings` as a whole, commented file (creating its folder). False with a message on failure.
bool write_settings(const std::filesystem::path& file, const WindowSettings& settings, std::string& error);

}  // namespace vorth
