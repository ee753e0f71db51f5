// settings.cpp: reading the settings file with inih, line by line so that each warning names its line, and
// writing a remembered setting back into the player's own lines.
#include "services/settings.h"

#include <ini.h>
#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/reading_file.h"
#include "services/file_writer.h"
#include "services/key_script.h"

namespace vorth {
namespace {

namespace fs = std::filesystem;

// ---- The settings ----

// One setting: where it lives, what it needs, and how its value is read and written. Adding a setting is
// a member of PlayerSettings and a line of kFields.
struct Field {
    const char* section;
    const char* name;
    const char* needs;  // for the warning about a bad value
    bool (*parse)(const std::string& value, PlayerSettings& settings);
    std::string (*format)(const PlayerSettings& settings);
};

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

template <bool PlayerSettings::*member>
bool parse_flag(const std::string& value, PlayerSettings& settings) {
    const std::string v = lower(value);
    if (v == "yes" || v == "true" || v == "on" || v == "1")
        settings.*member = true;
    else if (v == "no" || v == "false" || v == "off" || v == "0")
        settings.*member = false;
    else
        return false;
    return true;
}

template <bool PlayerSettings::*member>
std::string format_flag(const PlayerSettings& settings) {
    return settings.*member ? "yes" : "no";
}

template <int PlayerSettings::*member, int low, int high>
bool parse_whole(const std::string& value, PlayerSettings& settings) {
    int n = 0;
    const char* end = value.data() + value.size();
    const auto [at, failure] = std::from_chars(value.data(), end, n);
    if (failure != std::errc() || at != end || n < low || n > high) return false;
    settings.*member = n;
    return true;
}

template <int PlayerSettings::*member>
std::string format_whole(const PlayerSettings& settings) {
    return std::to_string(settings.*member);
}

bool parse_look_into(const std::string& value, PlayerSettings& settings) {
    const std::optional<Look> look = parse_look(lower(value));
    if (look) settings.look = *look;
    return look.has_value();
}

std::string format_look(const PlayerSettings& settings) { return look_name(settings.look); }

bool parse_keyboard_into(const std::string& value, PlayerSettings& settings) {
    const std::optional<KeyboardMode> mode = parse_keyboard_mode(lower(value));
    if (mode) settings.keyboard = *mode;
    return mode.has_value();
}

std::string format_keyboard(const PlayerSettings& settings) { return keyboard_mode_name(settings.keyboard); }

const Field kFields[] = {
    {"window", "scale", "a whole number from 0 to 16", parse_whole<&PlayerSettings::scale, 0, 16>,
     format_whole<&PlayerSettings::scale>},
    {"window", "fullscreen", "yes or no", parse_flag<&PlayerSettings::fullscreen>,
     format_flag<&PlayerSettings::fullscreen>},
    {"window", "sound", "yes or no", parse_flag<&PlayerSettings::sound>, format_flag<&PlayerSettings::sound>},
    {"window", "volume", "a whole number from 0 to 100", parse_whole<&PlayerSettings::volume, 0, 100>,
     format_whole<&PlayerSettings::volume>},
    {"window", "look", "sharp or crt", parse_look_into, format_look},
    {"window", "resume", "yes or no", parse_flag<&PlayerSettings::resume>, format_flag<&PlayerSettings::resume>},
    {"window", "keyboard", "layout or position", parse_keyboard_into, format_keyboard},
    {"window", "speed", "a whole number from 10 to 100", parse_whole<&PlayerSettings::speed, 10, 100>,
     format_whole<&PlayerSettings::speed>},
};

// ---- Reading ----

// A settings file is a few lines: only this much of a larger one is read (and it is never written back).
constexpr size_t kMostBytes = 64 * 1024;

// The blanks, as inih (isspace) has them.
constexpr const char* kBlanks = " \t\n\v\f\r";

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// The file's first kMostBytes; `larger` says whether there was more. Nothing when it cannot be read.
// Only a regular file is read: a FIFO put in its place is refused, never waited on.
std::optional<std::string> read_bounded(const fs::path& file, bool& larger) {
    std::string text, reason;
    const FileRead read = read_regular_file(file, kMostBytes, text, reason);
    if (read != FileRead::done && read != FileRead::too_large) return std::nullopt;
    larger = read == FileRead::too_large;
    if (larger) {
        // Only whole lines of the part read.
        const auto last_line_end = text.rfind('\n');
        text.resize(last_line_end == std::string::npos ? 0 : last_line_end + 1);
    }
    return text;
}

constexpr size_t kFieldCount = std::size(kFields);

// Where the settings live in a file, as the reader found them, for the writer: the line (from 0) that
// sets each setting, the last that counts, and the last line of its section.
struct Layout {
    std::optional<size_t> setting_line[kFieldCount];
    std::optional<size_t> section_end[kFieldCount];
};

// The name a section header gives, as inih reads it: after the [, up to the ] (which an inline comment
// would hide). Nothing when the line is no header.
std::optional<std::string> header_section(std::string_view line) {
    if (line.empty() || line[0] != '[') return std::nullopt;
    bool was_space = false;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == ']') return std::string(line.substr(1, i - 1));
        if (was_space && line[i] == ';') break;
        was_space = std::isspace(static_cast<unsigned char>(line[i])) != 0;
    }
    return std::nullopt;
}

// A section's name is matched without case and without the blanks inside its brackets.
std::string section_key(std::string_view section) { return lower(trimmed(section)); }

struct Reading {
    std::string_view rest;  // what inih has not been given yet
    std::string name;       // the file as shown in warnings
    int line = 0;           // the line inih is parsing now
    bool line_used = false;
    std::string text;  // that line, trimmed
    PlayerSettings settings;
    std::vector<std::string>* warnings = nullptr;
    Layout* layout = nullptr;
    std::string section;  // the section the current line is in, as inih has it

    // The current line belongs to `section` (a header, or a setting in it).
    void in_section(const std::string& in) {
        if (!layout) return;
        for (size_t i = 0; i < kFieldCount; ++i)
            if (section_key(in) == kFields[i].section) layout->section_end[i] = size_t(line - 1);
    }

    void warn(int at, const std::string& message) {
        if (warnings) warnings->push_back(name + ":" + std::to_string(at) + ": " + message);
    }

    // A line inih took nothing from: blank, a comment, a section header, or a mistake.
    void check_unused_line() {
        if (line == 0 || line_used || text.empty() || text[0] == '#' || text[0] == ';') return;
        warn(line, "not a setting (`name = value`): '" + printable(text) + "'");
    }
};

// inih's line reader: one line of the text at a time, counted. A line is handed on without its indent, so
// that an indented setting is a setting of its own and never a continuation of the line above. A line
// too long for inih's buffer is handed on blank and warned about, so that its rest is never read as a line
// of its own.
char* read_line(char* buffer, int size, void* stream) {
    Reading& reading = *static_cast<Reading*>(stream);
    reading.check_unused_line();
    if (reading.rest.empty()) return nullptr;
    const size_t end = reading.rest.find('\n');
    std::string line(reading.rest.substr(0, end));
    reading.rest.remove_prefix(end == std::string_view::npos ? reading.rest.size() : end + 1);
    ++reading.line;
    reading.line_used = false;
    // inih skips a byte-order mark at the start; so do the checks of unused lines.
    if (reading.line == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    // Every blank inih counts as one (a CR, VT or FF too): a line led by one is never a continuation.
    line.erase(0, line.find_first_not_of(kBlanks));
    if (line.size() + 1 > size_t(size)) {
        reading.warn(reading.line, "line too long");
        line.clear();
    }
    // What inih is given ends at a NUL; so does what the checks look at.
    line.resize(std::strlen(line.c_str()));
    reading.text = trimmed(line);
    if (const auto section = header_section(line)) {
        // inih takes the header (whatever follows its ]); a setting line is told by take_setting.
        reading.section = *section;
        reading.line_used = true;
        reading.in_section(reading.section);
    }
    std::memcpy(buffer, line.c_str(), line.size() + 1);
    return buffer;
}

const Field* find_field(const std::string& section, const std::string& name) {
    for (const Field& field : kFields)
        if (section_key(section) == field.section && lower(name) == field.name) return &field;
    return nullptr;
}

int take_setting(void* user, const char* section, const char* name, const char* value) {
    Reading& reading = *static_cast<Reading*>(user);
    reading.line_used = true;
    reading.in_section(section);
    if (const Field* field = find_field(section, name)) {
        if (reading.layout) reading.layout->setting_line[size_t(field - kFields)] = size_t(reading.line - 1);
        if (!field->parse(value, reading.settings))
            reading.warn(reading.line, printable(name) + " needs " + field->needs + ", not '" + printable(value) + "'");
    } else if (!*section) {
        reading.warn(reading.line, printable(name) + " belongs under a section, such as [window]");
    } else {
        reading.warn(reading.line, "unknown setting '" + printable(name) + "' in [" + printable(section) + "]");
    }
    return 1;
}

PlayerSettings parse_settings(std::string_view text, const std::string& name, std::vector<std::string>* warnings,
                              Layout* layout = nullptr) {
    Reading reading;
    reading.rest = text;
    reading.name = name;
    reading.warnings = warnings;
    reading.layout = layout;
    ini_parse_stream(read_line, &reading, take_setting, &reading);
    return reading.settings;
}

// ---- Writing back ----

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Sets field `index` to `value` in the lines, where the reader found it (`layout`): the line that sets it
// now gets the new value and keeps its indent, spacing and inline comment; without one, a line is added
// after the last line of its section, or a section is added at the end of the file.
void set_line(std::vector<std::string>& lines, const Layout& layout, size_t index, const std::string& value) {
    const Field& field = kFields[index];
    if (const auto at = layout.setting_line[index]) {
        std::string& line = lines[*at];
        const bool carriage_return = !line.empty() && line.back() == '\r';
        if (carriage_return) line.pop_back();
        // The value inih read: after the first = or :, its blanks skipped, up to an inline comment (a ;
        // after a blank) or a NUL.
        size_t start = line.find_first_of("=:") + 1;
        while (start < line.size() && blank(line[start])) ++start;
        size_t end = start;
        while (end < line.size() && line[end] != '\0' && !(line[end] == ';' && end > 0 && blank(line[end - 1]))) ++end;
        if (end < line.size() && line[end] == ';')
            while (end > start && blank(line[end - 1])) --end;
        // A comment right after an empty value keeps a blank before it, or it would join the value.
        const std::string rest = line.substr(end);
        line =
            line.substr(0, start) + value + (rest.rfind(';', 0) == 0 ? " " : "") + rest + (carriage_return ? "\r" : "");
        return;
    }
    const std::string added = std::string(field.name) + " = " + value;
    if (const auto end = layout.section_end[index]) {
        lines.insert(lines.begin() + long(*end + 1), added);
        return;
    }
    if (!lines.empty() && !trimmed(lines.back()).empty()) lines.push_back("");
    std::string header(1, '[');
    header.append(field.section).append(1, ']');
    lines.push_back(header);
    lines.push_back(added);
}

// Writes the settings of `which` (a mask of kFields) that differ from the file as it is on disk now.
bool write_fields(const fs::path& file, const PlayerSettings& settings, const bool (&which)[kFieldCount],
                  std::string& error) {
    // A settings file linked from elsewhere (dotfiles) stays a link: its target is what is written.
    const fs::path target = link_target(file);
    std::error_code failure;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), failure);
    if (failure) {
        error = "cannot create " + target.parent_path().string() + ": " + failure.message();
        return false;
    }
    std::string text;
#ifdef _WIN32  // the name's own attributes (the read-only one as no write permission)
    struct _stat64 info {};
    const bool exists = ::_wstat64(target.c_str(), &info) == 0;
#else
    struct stat info {};
    const bool exists = ::lstat(target.c_str(), &info) == 0;
#endif
    if (exists) {
        // A file the player made read-only is theirs to change.
        if (S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0) {
            error = target.string() + " is read-only: it is left as it is";
            return false;
        }
        bool larger = false;
        const auto read = read_bounded(target, larger);
        if (!read || larger) {
            error = target.string() + (read ? " is larger than 64 KiB" : " is not a file that can be read") +
                    ": it is left as it is";
            return false;
        }
        text = *read;
    } else {
        text =
            "# vorth's settings. Alt+Enter (fullscreen), F11 (sound) and F10 (the look) are remembered here;\n"
            "# the command line overrides them for one run.\n";
    }
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    const auto joined = [&lines] {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    };
    bool changed = !exists;
    for (size_t i = 0; i < kFieldCount; ++i) {
        if (!which[i]) continue;
        // Read as the reader reads it, so that the line changed is the one it takes; only what differs from
        // the file changes, and every other line stays as the player wrote it.
        Layout layout;
        const PlayerSettings in_file = parse_settings(joined(), target.string(), nullptr, &layout);
        const std::string value = kFields[i].format(settings);
        if (value == kFields[i].format(in_file)) continue;
        set_line(lines, layout, i, value);
        changed = true;
    }
    if (!changed) return true;
    return replace_file(target, joined(), error);
}

}  // namespace

#ifndef _WIN32  // on Windows: places_windows.cpp
std::optional<fs::path> settings_file() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        const fs::path base(xdg);
        if (base.is_absolute()) return base / "vorth" / "vorth.conf";
    }
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".config" / "vorth" / "vorth.conf";
    return std::nullopt;
}
#endif

PlayerSettings read_settings(const fs::path& file, std::vector<std::string>& warnings) {
    std::error_code probing;
    if (!fs::exists(file, probing)) return PlayerSettings{};
    const std::string name = file.string();
    if (!fs::is_regular_file(file, probing)) {
        warnings.push_back(name + ": not a file; the settings are the defaults");
        return PlayerSettings{};
    }
    bool larger = false;
    const auto text = read_bounded(file, larger);
    if (!text) {
        warnings.push_back(name + ": cannot be read; the settings are the defaults");
        return PlayerSettings{};
    }
    const PlayerSettings settings = parse_settings(*text, name, &warnings);
    if (larger)
        warnings.push_back(name + ": only its first " + std::to_string(kMostBytes / 1024) +
                           " KiB are read (a settings file is a few lines)");
    return settings;
}

bool write_settings(const fs::path& file, const PlayerSettings& settings, std::string& error) {
    bool every[kFieldCount];
    for (bool& one : every) one = true;
    return write_fields(file, settings, every, error);
}

bool write_setting(const fs::path& file, std::string_view name, const PlayerSettings& settings, std::string& error) {
    bool which[kFieldCount] = {};
    bool known = false;
    for (size_t i = 0; i < kFieldCount; ++i) {
        which[i] = kFields[i].name == name;
        known = known || which[i];
    }
    if (!known) {
        error = "no setting " + printable(name);
        return false;
    }
    return write_fields(file, settings, which, error);
}

}  // namespace vorth
