// settings.h: the player's settings that stay from one session to the next, in an INI file.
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
//   keyboard = layout  ; letters by the player's layout (the key marked Y is Y), or position (US places)
//   speed = 100        ; the speed of play, 10..100 percent (below 100 slow motion; F9 steps it)
//
// Lines starting with # or ; are comments, as is ; after a value; a line may be indented. The window writes
// the file when the player switches fullscreen (Alt+Enter), sound (F11), the look (F10) or the speed (F9), changing only the
// line of that setting (or adding one to its section); the command line overrides it for one run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/crt_look.h"
#include "services/key_layout.h"

namespace vorth {

struct PlayerSettings {
    int scale = 0;
    bool fullscreen = false;
    bool sound = true;
    int volume = 100;
    Look look = Look::sharp;
    bool resume = true;
    KeyboardMode keyboard = KeyboardMode::layout;
    int speed = 100;

    bool operator==(const PlayerSettings&) const = default;
};

// The settings file's place: $XDG_CONFIG_HOME/vorth/vorth.conf, or ~/.config/vorth/vorth.conf when
// XDG_CONFIG_HOME is unset or not absolute; nothing when neither variable gives a place.
std::optional<std::filesystem::path> settings_file();

// The settings in `file`; the defaults for what it does not set, or when it does not exist. Every line
// that cannot be used (not a setting, an unknown name, a bad value) is one warning naming the file and the
// line, and is otherwise ignored. Only the first 64 KiB are read (one warning says so).
PlayerSettings read_settings(const std::filesystem::path& file, std::vector<std::string>& warnings);

// Writes back what of `settings` differs from the file: the line that sets it gets the new value (keeping its
// indent and inline comment), or a line is added to its section; every other line, comment, unknown setting
// and section stays as it is. A missing file is created (and its folder). A link there is written through
// to its target; the file is replaced whole through a temporary file of its own, so a failed write leaves
// the old one as it was. A file that is not a regular one, or larger than what read_settings reads, is left
// alone. False with a message on failure.
// A file the player made read-only (no one may write it) is left alone too.
bool write_settings(const std::filesystem::path& file, const PlayerSettings& settings, std::string& error);
// A switch remembered: only the setting `name` ("fullscreen", "sound", "look", ...), written as
// write_settings does into the file as it is on disk now, read afresh. Whatever else the player changed
// there meanwhile, or another window remembered, stays.
bool write_setting(const std::filesystem::path& file, std::string_view name, const PlayerSettings& settings,
                   std::string& error);

}  // namespace vorth
