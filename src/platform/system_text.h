// system_text.h: text where it meets the system. Inside, every name and message is UTF-8; POSIX takes
// those bytes as they are. On Windows the system's own calls take UTF-16 (the "wide" calls), and these are
// the places where the two are turned into each other: the command line, paths made from text, files
// opened by path and the console.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorth {

#ifdef _WIN32
// UTF-8 as UTF-16 and back; a byte that is no UTF-8 becomes U+FFFD, and nothing throws.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);
#endif

// A path from UTF-8 text (a command-line argument, a line of a file). On Windows a std::string turned
// into a path directly would be read in the system's ANSI code page instead.
inline std::filesystem::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(wide_from_utf8(text));
#else
    return std::filesystem::path(text);
#endif
}

// std::fopen by path (on Windows the wide _wfopen, so that any name can be opened).
std::FILE* open_path(const std::filesystem::path& path, const char* mode);

// The program's arguments (without the program's own name) as UTF-8: on Windows taken from the wide
// command line, since `argv` holds them in the ANSI code page, where other letters are lost.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Sets up the process's console for UTF-8 output (on Windows; nothing elsewhere).
void prepare_console();
// On Windows, a console that was opened for this process alone (vorth started from the Explorer) closes
// when it ends: after a failure it waits for Enter, so that the message can be read. Nothing elsewhere,
// nor when the console is another program's (a Command Prompt) or the input is not a console.
void finish_console(bool failed);

// The system's message for an errno value, as the C library of Linux words it (so that a message reads
// the same on every system).
std::string errno_reason(int error);

#ifdef _WIN32
// A Windows error code (GetLastError) as an errno value, and as the message Linux gives for it.
int errno_from_windows(unsigned long error);
std::string windows_reason(unsigned long error);
#endif

}  // namespace vorth
