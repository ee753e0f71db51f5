// settings.cpp: reading the settings file with inih, line by line so that each warning names its line,
// and writing it back whole.
#include "services/settings.h"

#include <ini.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <fstream>

#include "services/key_script.h"

namespace vorth {
namespace {

namespace fs = std::filesystem;

// A settings file is a few lines: anything far larger is not one.
constexpr int kMaxLines = 1000;

struct Reading {
    std::ifstream in;
    std::string name;  // the file as shown in warnings
    int line = 0;      // the line inih is parsing now
    bool line_used = false;
    std::string text;  // that line, trimmed
    WindowSettings settings;
    std::vector<std::string>* warnings = nullptr;

    void warn(int at, const std::string& message) {
        warnings->push_back(name + ":" + std::to_string(at) + ": " + message);
    }

    // A line inih took nothing from: blank, a comment, a section header, or a mistake.
    void check_unused_line() {
        if (line == 0 || line_used || text.empty() || text[0] == '#' || text[0] == ';') return;
        if (text.front() == '[' && text.back() == ']') return;
        warn(line, "not a setting (`name = value`): '" + printable(text) + "'");
    }
};

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<bool> parse_flag(const std::string& value) {
    const std::string v = lower(value);
    if (v == "yes" || v == "true" || v == "on" || v == "1") return true;
    if (v == "no" || v == "false" || v == "off" || v == "0") return false;
    return std::nullopt;
}

std::optional<int> parse_whole(const std::string& value, int low, int high) {
    int n = 0;
    const char* end = value.data() + value.size();
    const auto [at, failure] = std::from_chars(value.data(), end, n);
    if (failure != std::errc() || at != end || n < low || n > high) return std::nullopt;
    return n;
}

// inih's line reader: one line of the file at a time, counted. A line too long for inih's buffer is
// handed on blank and warned about, so that its rest is never read as a line of its own.
char* read_line(char* buffer, int size, void* stream) {
    Reading& reading = *static_cast<Reading*>(stream);
    reading.check_unused_line();
    std::string line;
    if (reading.line >= kMaxLines) {
        if (std::getline(reading.in, line))
            reading.warn(reading.line + 1, "the rest is not read (a settings file has at most " +
                                               std::to_string(kMaxLines) + " lines)");
        return nullptr;
    }
    if (!std::getline(reading.in, line)) return nullptr;
    ++reading.line;
    reading.line_used = false;
    // inih skips a byte-order mark at the start; so do the checks of unused lines.
    if (reading.line == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    reading.text = trimmed(line);
    if (line.size() + 1 > size_t(size)) {
        reading.warn(reading.line, "line too long");
        reading.text.clear();
        line.clear();
    }
    std::memcpy(buffer, line.c_str(), line.size() + 1);
    return buffer;
}

int take_setting(void* user, const char* section, const char* name, const char* value) {
    Reading& reading = *static_cast<Reading*>(user);
    reading.line_used = true;
    const std::string key = lower(section) + "." + lower(name);
    const std::string text = value;
    auto bad = [&](const char* wanted) {
        reading.warn(reading.line, printable(name) + " needs " + wanted + ", not '" + printable(text) + "'");
    };
    WindowSettings& s = reading.settings;
    std::optional<int> number;
    std::optional<bool> flag;
    if (key == "window.scale") {
        if ((number = parse_whole(text, 0, 16)))
            s.scale = *number;
        else
            bad("a whole number from 0 to 16");
    } else if (key == "window.volume") {
        if ((number = parse_whole(text, 0, 100)))
            s.volume = *number;
        else
            bad("a whole number from 0 to 100");
    } else if (key == "window.fullscreen") {
        if ((flag = parse_flag(text)))
            s.fullscreen = *flag;
        else
            bad("yes or no");
    } else if (key == "window.sound") {
        if ((flag = parse_flag(text)))
            s.sound = *flag;
        else
            bad("yes or no");
    } else if (key == "window.resume") {
        if ((flag = parse_flag(text)))
            s.resume = *flag;
        else
            bad("yes or no");
    } else if (key == "window.look") {
        if (const std::optional<Look> look = parse_look(lower(text)))
            s.look = *look;
        else
            bad("sharp or crt");
    } else if (!*section) {
        reading.warn(reading.line, printable(name) + " belongs under a section, such as [window]");
    } else {
        reading.warn(reading.line, "unknown setting '" + printable(name) + "' in [" + printable(section) + "]");
    }
    return 1;
}

}  // namespace

std::optional<fs::path> settings_file() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        const fs::path base(xdg);
        if (base.is_absolute()) return base / "vorth" / "vorth.conf";
    }
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config" / "vorth" / "vorth.conf";
    return std::nullopt;
}

WindowSettings read_settings(const fs::path& file, std::vector<std::string>& warnings) {
    Reading reading;
    std::error_code probing;
    if (!fs::exists(file, probing)) return reading.settings;
    reading.name = file.string();
    reading.warnings = &warnings;
    if (!fs::is_regular_file(file, probing)) {
        warnings.push_back(reading.name + ": not a file; the settings are the defaults");
        return reading.settings;
    }
    reading.in.open(file);
    if (!reading.in) {
        warnings.push_back(reading.name + ": cannot be read; the settings are the defaults");
        return reading.settings;
    }
    ini_parse_stream(read_line, &reading, take_setting, &reading);
    return reading.settings;
}

bool write_settings(const fs::path& file, const WindowSettings& settings, std::string& error) {
    std::error_code failure;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), failure);
    if (failure) {
        error = "cannot create " + file.parent_path().string() + ": " + failure.message();
        return false;
    }
    const fs::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "# vorth's window settings, written by vorth when fullscreen (Alt+Enter), sound (F11) or the\n"
               "# look (F10) is switched. The command line overrides them for one run.\n"
               "[window]\n"
               "# 0 fills the window at 4:3; 1..16 keeps to whole multiples of 320 x 240\n"
               "scale = " << settings.scale << "\n"
               "# yes or no\n"
               "fullscreen = " << (settings.fullscreen ? "yes" : "no") << "\n"
               "sound = " << (settings.sound ? "yes" : "no") << "\n"
               "# 0..100 percent\n"
               "volume = " << settings.volume << "\n"
               "# sharp (square pixels) or crt (scanlines, beam spread, phosphor glow)\n"
               "look = " << look_name(settings.look) << "\n"
               "# yes: a window closed in the middle of a run comes back to that moment at the next start\n"
               "resume = " << (settings.resume ? "yes" : "no") << "\n";
        out.close();
        if (!out) {
            error = "cannot write " + temporary.string();
            fs::remove(temporary, failure);
            return false;
        }
    }
    // Replaced at once, so that a session ending mid-write never leaves half a file.
    fs::rename(temporary, file, failure);
    if (failure) {
        error = "cannot write " + file.string() + ": " + failure.message();
        fs::remove(temporary, failure);
        return false;
    }
    return true;
}

}  // namespace vorth
