// key_script.h: key scripts (scripted keys and snapshots at virtual times) and the record of keys received.
//
// One event a line, `#` starts a comment:
//   clock HH:MM:SS.hh     (only as the first line: the time of day at the start)
//   AT key NAME           one key press (names: key_names.h)
//   AT word XXXX          one key press given by its key word in hex
//   AT type TEXT          one press per character of TEXT
//   AT snap FILE          a PNG of the display at that moment; an existing FILE is replaced (not a link's target)
// AT is virtual seconds from the start (`2.5`) or `+S`, seconds after the previous line's time. A `#` that
// follows a blank starts a trailing comment, except as the NAME of `key #`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace vorth {

// Virtual seconds <-> clock units (1/256 cycle), rounded to the nearest unit.
uint64_t units_from_seconds(double seconds);
double seconds_from_units(uint64_t units);

struct KeyScriptEvent {
    enum class Kind { key, snap };
    Kind kind = Kind::key;
    uint64_t units = 0;  // virtual time from the machine's start
    uint16_t word = 0;   // key: the key word
    std::string file;    // snap: the PNG file to write
    int line = 0;        // the script line, for messages
};

struct KeyScript {
    std::string source;                        // the file name, for messages
    std::optional<uint32_t> start_hundredths;  // the `clock` line
    std::vector<KeyScriptEvent> events;        // in time order
};

// The longest key script read: far more than any session's keys (a line is about 30 bytes). Every host
// stops reading a script past it.
constexpr std::uintmax_t kLongestScriptBytes = 16 << 20;

// The messages of a script that is not played, the same in every host: one that cannot be read (with the
// reason: the system's, or the server's), and one longer than kLongestScriptBytes.
std::string key_script_unreadable(std::string_view source, std::string_view reason);
std::string key_script_too_long(std::string_view source);

// Parses a script's text. False with a message "SOURCE:LINE: what is wrong" on the first bad line.
bool parse_key_script(std::string_view text, std::string_view source, KeyScript& script, std::string& error);
// Reads and parses a script file.
bool load_key_script(const std::filesystem::path& path, KeyScript& script, std::string& error);

// The keys a program received as a key script: a first line `clock HH:MM:SS.hh`, then one `key NAME` (or
// `word XXXX`) line for each key with its absolute virtual time in seconds, 9 decimals, so that replaying it
// delivers every key at exactly the clock unit at which it arrived.
std::string format_key_record(uint32_t start_hundredths, const std::vector<ReceivedKey>& keys);

// A --record file: opened when the session starts, so that one that cannot be written is refused before
// anything is played, and written whole with the keys received whenever a run ends. A regular file (or
// the one a link at its name names) is replaced whole, the record written beside it and renamed over it,
// so that a crash or a full disk in the middle of a write leaves the record before it as it was; only
// where its folder takes no new file is it rewritten in place. A FIFO, a terminal or a device is written
// to as it is.
class KeyRecordFile {
public:
    KeyRecordFile() = default;
    ~KeyRecordFile();
    KeyRecordFile(const KeyRecordFile&) = delete;
    KeyRecordFile& operator=(const KeyRecordFile&) = delete;

    // Creates (or opens) the file for writing; a FIFO without a reader or a folder is refused at once.
    // False with a message naming the reason.
    bool open(const std::filesystem::path& path, std::string& error);
    bool is_open() const { return fd_ >= 0 || !target_.empty(); }
    // Replaces the file's contents with the record. False with a message naming the reason.
    bool write(uint32_t start_hundredths, const std::vector<ReceivedKey>& keys, std::string& error);

private:
    // Writes `text` to the file in place (a regular file cut short first). Each system's form.
    bool rewrite_in_place(const std::string& text, std::string& error);

    // The open file; on Windows a disk file is not held open (the name of an open file cannot be replaced).
    int fd_ = -1;
    std::filesystem::path path_;
    std::filesystem::path target_;  // the regular file the record replaces; empty when it is none
    bool replaced_ = false;         // it has been replaced once (the open file is no longer at its name)
};

// Text from a file as it is quoted in a message: control bytes and bytes outside ASCII are shown as \xHH,
// so that a damaged file cannot send escape sequences to the terminal.
std::string printable(std::string_view text);

}  // namespace vorth
