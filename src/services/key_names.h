// key_names.h: the key names of key scripts and the BIOS key words they stand for.
//
// Names: Esc Enter Space Tab Backspace Up Down Left Right Home End PgUp PgDn Ins Del F1..F10, Kp1..Kp9 (the
// keypad with NumLock on), a single printable character (the word a US PC keyboard gives it, Shift
// included for capitals and shifted symbols), and Ctrl-A..Ctrl-Z. Words without a name are written
// `word XXXX` (four hex digits) in a key script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorth {

// The key names in one line, for messages about a name that is none of them.
inline constexpr std::string_view kKeyNameList =
    "Esc Enter Space Tab Backspace Up Down Left Right Home End PgUp PgDn Ins Del F1..F10 Kp1..Kp9 "
    "Ctrl-A..Ctrl-Z, or one printable character";

// The key word (scan code << 8 | ASCII) of a key name, or nothing for an unknown name. Names longer than
// one character are matched without regard to case; a single character is itself.
std::optional<uint16_t> key_word_from_name(std::string_view name);

// The name of a key word, or nothing when the word has no name (record it as `word XXXX`).
std::optional<std::string> key_name_from_word(uint16_t word);

// The key word of a printable character 32..126 as typed on a US PC keyboard, or nothing.
std::optional<uint16_t> key_word_from_character(char character);

}  // namespace vorth
