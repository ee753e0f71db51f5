// message_text.h: names and messages as vorth shows them on a terminal: control bytes escaped (\xHH), so
// that a name holding ESC or BEL cannot act on the terminal, and cut short, so that a name of megabytes
// is not a message of megabytes. Letters of any language (whole UTF-8 sequences) stay as they are.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vorth {

// The most of a name shown in a message, in bytes.
inline constexpr size_t kMostShownNameBytes = 200;
// The most of one line of a message.
inline constexpr size_t kMostShownLineBytes = 1000;

namespace message_detail {

// How many bytes the UTF-8 sequence at `at` takes, or 0 when it is not a whole one or is a control
// character (C1, U+0080 to U+009F).
inline size_t utf8_length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(at);
    const size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    if (lead == 0xC2 && byte(at + 1) < 0xA0) return 0;  // C1 controls
    return length;
}

inline std::string escaped(std::string_view text, size_t most, bool keep_newlines) {
    std::string out;
    size_t line = 0;
    for (size_t at = 0; at < text.size();) {
        if (keep_newlines && text[at] == '\n') {
            out += '\n';
            line = 0;
            ++at;
            continue;
        }
        if (line >= most) {
            // The rest of this line (or name) is left out, and said to be.
            size_t end = keep_newlines ? text.find('\n', at) : std::string_view::npos;
            if (end == std::string_view::npos) end = text.size();
            out += "... (" + std::to_string(end - at) + " more bytes)";
            at = end;
            continue;
        }
        const auto byte = uint8_t(text[at]);
        const size_t length = byte >= 0x80 ? utf8_length(text, at) : (byte >= 0x20 && byte != 0x7F ? 1 : 0);
        if (length > 0) {
            out.append(text.substr(at, length));
            at += length;
            line += length;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            out += code;
            ++at;
            line += 4;
        }
    }
    return out;
}

}  // namespace message_detail

// A name (a file, a key name, a quoted text) for a message: escaped and cut at kMostShownNameBytes.
inline std::string shown_name(std::string_view name) {
    return message_detail::escaped(name, kMostShownNameBytes, false);
}

// A message for the terminal, its lines kept: escaped and each line cut at kMostShownLineBytes.
inline std::string shown_message(std::string_view message) {
    return message_detail::escaped(message, kMostShownLineBytes, true);
}

}  // namespace vorth
