// key_script.cpp: parsing key scripts and writing the record of received keys.
#include "services/key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/replacing_file.h"
#include "platform/system_text.h"
#include "services/file_writer.h"
#include "services/key_names.h"
#include "services/message_text.h"

namespace vorth {
namespace {

constexpr double kUnitsPerSecond = double(kPitHz * kUnitsPerCycle);
// Script times beyond this are refused (about 115 days), which keeps every time exact in clock units.
constexpr double kLongestScriptSeconds = 1e7;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_left(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view trim_right(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Splits off the next blank-separated word.
std::string_view next_word(std::string_view& text) {
    // At the end of the line the word comes back empty, which callers use to report a missing
    // argument. '#' is not special here, so "key #" names the '#' key.
    text = trim_left(text);
    size_t end = 0;
    while (end < text.size() && !is_blank(text[end])) ++end;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// True when what is left of a line is blank or a comment.
bool only_comment_left(std::string_view rest) {
    rest = trim_left(rest);
    // Callers get here at the start of a line or after a whole word, so a '#' inside a word never
    // starts a comment.
    return rest.empty() || rest.front() == '#';
}

std::optional<double> parse_seconds(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Plain decimal numbers only (strtod alone would also take blanks, a sign, hex and "inf"); strtod
    // rather than from_chars, which the browser build's C++ library lacks for floating point.
    if (text.front() == '+' || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return std::nullopt;
    // strtod needs a terminating null, which a view into the script does not have.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // The whole word must be used up: "1.5.2" stops after "1.5" and is refused.
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    // "-1" and "1e999" pass the character test above and are refused here, the second because
    // strtod returns infinity.
    if (!std::isfinite(value) || value < 0 || value > kLongestScriptSeconds) return std::nullopt;
    return value;
}

std::optional<uint16_t> parse_hex_word(std::string_view text) {
    // Four hex digits at most, so the value fits the 16 bits it is cut to below.
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return uint16_t(value);
}

std::string format_seconds(double seconds) {
    char buffer[48];
    // The longest script time, 10000000.000000000, takes 18 characters of the buffer.
    std::snprintf(buffer, sizeof buffer, "%.9f", seconds);
    return buffer;
}

}  // namespace

// Keeps a message on one line whatever the script holds: a tab comes out as \x09, and a UTF-8
// letter as one escape for each of its bytes.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = uint8_t(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

std::string key_script_unreadable(std::string_view source, std::string_view reason) {
    std::string message = "cannot read key script " + shown_name(source);
    if (!reason.empty()) message += ": " + std::string(reason);
    return message;
}

std::string key_script_too_long(std::string_view source) {
    return shown_name(source) + " is longer than " + std::to_string(kLongestScriptBytes >> 20) +
           " MiB: not a key script";
}

// Rounds to the nearest unit, so a product that falls just short of a whole unit does not lose it.
// The value must not be negative, as the result is unsigned; parse_seconds sees to that for
// scripts.
uint64_t units_from_seconds(double seconds) { return uint64_t(std::llround(seconds * kUnitsPerSecond)); }

double seconds_from_units(uint64_t units) { return double(units) / kUnitsPerSecond; }

// Reads line by line and stops at the first error. `script` is emptied first and filled as lines
// are accepted, so after a false return it may hold the events before the bad line and should not
// be played.
bool parse_key_script(std::string_view text, std::string_view source, KeyScript& script, std::string& error) {
    script = KeyScript{};
    script.source = std::string(source);
    // Kept in seconds and not in clock units, so the rounding of one line is not carried into the
    // next "+" time.
    double previous_seconds = 0;
    bool seen_event = false;
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const size_t end = text.find('\n');
        // Without a newline `end` is npos and the line is all that is left, so a last line needs
        // no line end.
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Accepts files with CR LF line ends; the CR would otherwise count as part of the last
        // word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const auto fail = [&](const std::string& what) {
            error = shown_name(source) + ":" + std::to_string(line_number) + ": " + what;
            return false;
        };

        std::string_view rest = line;
        // Also ensures that `at` is not empty, which at.front() below relies on. Skipped lines
        // still count in the line number.
        if (only_comment_left(rest)) continue;
        const std::string_view at = next_word(rest);

        if (at == "clock") {
            // Blank and comment lines may come before the clock, since they do not set seen_event.
            // A second clock is refused because the first one sets it.
            if (seen_event || script.start_hundredths) return fail("'clock' may only be the first line");
            const std::string_view value = next_word(rest);
            const auto hundredths = parse_clock(value);
            if (!hundredths) return fail("bad clock '" + printable(value) + "' (expected HH:MM:SS.hh)");
            if (!only_comment_left(rest)) return fail("unexpected text after the clock");
            script.start_hundredths = *hundredths;
            seen_event = true;
            continue;
        }
        seen_event = true;

        double seconds = 0;
        if (at.front() == '+') {
            // Only one '+' is taken off: "++1" is refused by parse_seconds, and a lone "+" leaves
            // an empty text, refused too.
            const auto delay = parse_seconds(at.substr(1));
            if (!delay) return fail("bad time '" + printable(at) + "' (expected seconds, or +seconds)");
            seconds = previous_seconds + *delay;
        } else {
            const auto absolute = parse_seconds(at);
            if (!absolute) return fail("bad time '" + printable(at) + "' (expected seconds, or +seconds)");
            // An equal time is allowed; events at the same time keep the order of their lines.
            if (*absolute < previous_seconds)
                return fail("time " + printable(at) + " lies before the previous line's " +
                            format_seconds(previous_seconds));
            seconds = *absolute;
        }
        // Each number was checked alone, but a sum can still pass the limit: 9000000 followed by
        // +2000000.
        if (seconds > kLongestScriptSeconds) return fail("time beyond " + format_seconds(kLongestScriptSeconds));
        previous_seconds = seconds;

        KeyScriptEvent event;
        event.units = units_from_seconds(seconds);
        // The source line goes with the event, so it can still be traced to the script after
        // parsing.
        event.line = line_number;
        const std::string_view action = next_word(rest);
        if (action == "key") {
            const std::string_view name = next_word(rest);
            if (name.empty()) return fail("'key' needs a key name");
            const auto word = key_word_from_name(name);
            if (!word)
                return fail("unknown key name '" + printable(name) + "' (names: " + std::string(kKeyNameList) + ")");
            if (!only_comment_left(rest)) return fail("unexpected text after the key name");
            event.word = *word;
            script.events.push_back(event);
        } else if (action == "word") {
            const std::string_view hex = next_word(rest);
            const auto word = parse_hex_word(hex);
            if (!word) return fail("bad key word '" + printable(hex) + "' (expected up to four hex digits)");
            if (!only_comment_left(rest)) return fail("unexpected text after the key word");
            event.word = *word;
            script.events.push_back(event);
        } else if (action == "type") {
            // The rest of the line is taken whole, not word by word, so blanks inside the text are
            // typed: "type a  b" gives four keys.
            std::string_view typed = trim_left(rest);
            // Starts at 1, so a '#' that opens the text is typed. In "type #1 # note" the cut
            // comes at the second '#', which follows a blank, and "#1" is left. A '#' after
            // another character, as in "C#", is typed too.
            for (size_t i = 1; i < typed.size(); ++i)
                if (typed[i] == '#' && is_blank(typed[i - 1])) {
                    typed = typed.substr(0, i);
                    break;
                }
            typed = trim_right(typed);
            if (typed.empty()) return fail("'type' needs text");
            // One event per character, all with this line's time and number. A character without a
            // key word, such as a tab inside the text, fails the whole script.
            for (const char c : typed) {
                const auto word = key_word_from_character(c);
                if (!word) return fail("cannot type character code " + std::to_string(uint8_t(c)));
                event.word = *word;
                script.events.push_back(event);
            }
        } else if (action == "snap") {
            // The file name is a single word, so it cannot contain blanks.
            const std::string_view file = next_word(rest);
            if (file.empty()) return fail("'snap' needs a file name");
            if (!only_comment_left(rest)) return fail("unexpected text after the file name");
            event.kind = KeyScriptEvent::Kind::snap;
            event.file = std::string(file);
            script.events.push_back(event);
        } else if (action.empty()) {
            return fail("a time needs an action (key, type, word or snap)");
        } else {
            return fail("unknown action '" + printable(action) + "' (expected key, type, word or snap)");
        }
    }
    // A text with no events, even an empty one, is a valid script.
    return true;
}

bool load_key_script(const std::filesystem::path& path, KeyScript& script, std::string& error) {
    std::error_code ignored;
    // If the check itself fails it counts as no directory, and the open below reports the reason.
    if (std::filesystem::is_directory(path, ignored)) {
        error = shown_name(path.string()) + " is a directory, not a key script";
        return false;
    }
    // Cleared so that an error left by an earlier call is not given as the reason.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The reason from the system (no such file, no permission), as a player needs it.
        error = key_script_unreadable(path.string(), errno ? std::strerror(errno) : "");
        return false;
    }
    // Read in pieces up to the bound, so that an endless input (a device, a pipe) is refused, not swallowed.
    std::string text;
    char piece[65536];
    // The last piece is usually short: read() then fails but gcount() is above 0, so the piece is
    // still kept. 70000 bytes come as 65536 and 4464, and the next read ends the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        text.append(piece, size_t(in.gcount()));
        // Checked after each piece, so the text passes the bound by at most one piece before it is
        // refused.
        if (text.size() > kLongestScriptBytes) {
            error = key_script_too_long(path.string());
            return false;
        }
    }
    // The loop ends in the same way at the end of the file and at a read error; only bad() tells
    // them apart.
    if (in.bad()) {
        error = key_script_unreadable(path.string(), "a read error");
        return false;
    }
    return parse_key_script(text, path.string(), script, error);
}

// Gives text that parse_key_script reads back: the clock first, then one absolute time per key.
// `keys` must be in order of time, since the parser refuses a time that goes back. The word 0x1C0D
// is written as "key Enter", while one without a name, such as 0x8500, becomes "word 8500".
std::string format_key_record(uint32_t start_hundredths, const std::vector<ReceivedKey>& keys) {
    std::string out = "clock " + format_clock(start_hundredths) + "\n";
    for (const ReceivedKey& key : keys) {
        out += format_seconds(seconds_from_units(key.units));
        if (const auto name = key_name_from_word(key.word)) {
            out += " key " + *name + "\n";
        } else {
            char word[16];
            std::snprintf(word, sizeof word, " word %04X\n", key.word);
            out += word;
        }
    }
    return out;
}

// Writes the whole record anew at each call. With a target_ it goes through a ReplacingFile in the
// target's folder; without one, or when that cannot be opened and no replacement has been made
// yet, it goes to rewrite_in_place.
bool KeyRecordFile::write(uint32_t start_hundredths, const std::vector<ReceivedKey>& keys, std::string& error) {
    const std::string text = format_key_record(start_hundredths, keys);
    if (!is_open()) {
        error = "cannot write key record " + shown_name(path_.string()) + ": " + errno_reason(EBADF);
        return false;
    }
    if (!target_.empty()) {
        ReplacingFile out;
        std::string reason;
        // A bare file name has no parent path, and then the current folder is meant.
        const std::filesystem::path folder =
            target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
        if (out.open(folder, target_.filename().string(), reason)) {
            // A failure from here on is reported and does not fall back to writing in place; only
            // a failed open does.
            if (out.write(text.data(), text.size(), reason) && out.commit(reason)) {
                // Set only after a successful commit. From then on fd_ may refer to the file that
                // was replaced, so writing through it would not reach the record under its name.
                replaced_ = true;
                return true;
            }
            error = "cannot write key record " + shown_name(path_.string()) + ": " + reason;
            return false;
        }
        // Once replaced, the open file is no longer the record: it is never written in place again.
        if (replaced_) {
            error = "cannot write key record " + shown_name(path_.string()) + ": " + reason;
            return false;
        }
        // A folder that takes no new file (the record alone is writable there): written in place.
    }
    return rewrite_in_place(text, error);
}

#ifndef _WIN32  // on Windows: key_record_windows.cpp
KeyRecordFile::~KeyRecordFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool KeyRecordFile::open(const std::filesystem::path& path, std::string& error) {
    path_ = path;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no reader; it fails at once
    // instead. There is no O_TRUNC, so an existing record keeps its content until the first write.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat info {};
    if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode))) {
        ::close(fd_);
        fd_ = -1;
        // Set after the close, which may change errno itself; the message below reads it.
        errno = EISDIR;
    }
    if (fd_ < 0) {
        error = "cannot create key record " + shown_name(path.string()) + ": " + std::strerror(errno);
        return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // For a pipe, terminal or device target_ stays empty, which makes write() go straight to
    // rewrite_in_place.
    if (S_ISREG(info.st_mode)) target_ = link_target(path);
    return true;
}

bool KeyRecordFile::rewrite_in_place(const std::string& text, std::string& error) {
    struct stat info {};
    // Only a regular file is cut and rewound. A pipe or terminal can do neither and gets each
    // record after the one before.
    const bool regular = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    // Both steps are needed: ftruncate leaves the file offset where it was, and without the lseek
    // a second record would start behind a gap of zero bytes.
    if ((regular && ::ftruncate(fd_, 0) != 0) || (regular && ::lseek(fd_, 0, SEEK_SET) != 0)) {
        error = "cannot write key record " + shown_name(path_.string()) + ": " + std::strerror(errno);
        return false;
    }
    for (size_t done = 0; done < text.size();) {
        // write() may take only part of the text; `done` counts what went out, and the next turn
        // goes on from there.
        const ssize_t written = ::write(fd_, text.data() + done, text.size() - done);
        // Interrupted by a signal before anything was written: the same part is tried again.
        if (written < 0 && errno == EINTR) continue;
        // A result of 0 counts as a failure, or the loop could go on without end. It does not set
        // errno, hence EIO.
        if (written <= 0) {
            error = "cannot write key record " + shown_name(path_.string()) + ": " +
                    std::strerror(written < 0 ? errno : EIO);
            return false;
        }
        done += size_t(written);
    }
    return true;
}
#endif

}  // namespace vorth
