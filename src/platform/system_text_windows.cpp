// system_text_windows.cpp: UTF-8 inside, UTF-16 at the calls of Windows; the system's errors worded as on
// Linux.
// windows.h first: the other headers of Windows stand on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system_text.h"

namespace vorth {

std::wstring wide_from_utf8(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::FILE* open_path(const std::filesystem::path& path, const char* mode) {
    return _wfopen(path.c_str(), wide_from_utf8(mode).c_str());
}

std::vector<std::string> utf8_arguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8_from_wide(wide[i]));
    LocalFree(wide);
    return arguments;
}

namespace {

// Whether the console is this process's alone: the Explorer opened it for vorth.
bool g_own_console = false;
// The console's output code page before vorth set it, given back at the end (the Command Prompt's).
UINT g_console_code_page = 0;

void restore_console_code_page() {
    if (g_console_code_page) SetConsoleOutputCP(g_console_code_page);
}

// Under Wine a console is the Unix terminal it was started from, which stays open when vorth ends.
bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

void prepare_console() {
    DWORD processes[2];
    g_own_console = GetConsoleProcessList(processes, 2) == 1;
    // What the program prints is UTF-8: a console shows it so, whatever its code page was; the console's
    // own is given back when vorth exits.
    g_console_code_page = GetConsoleOutputCP();
    if (g_console_code_page && g_console_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_console_code_page);
    else
        g_console_code_page = 0;
    // The standard streams carry the same bytes as on other systems: a trace or picture written to
    // standard output, or a file read from standard input, is not given (or stripped of) carriage returns.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void finish_console(bool failed) {
    DWORD mode = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // A console with a window of its own (not a terminal that a console is emulated in) that reads keys.
    if (!failed || !g_own_console || !GetConsoleWindow() || !GetConsoleMode(input, &mode) || under_wine()) return;
    std::fputs("Press Enter to close this window.\n", stderr);
    FlushConsoleInputBuffer(input);
    wchar_t key[64];
    DWORD read = 0;
    (void)ReadConsoleW(input, key, 64, &read, nullptr);
}

std::string errno_reason(int error) {
    // The one message that Windows's C library words otherwise ("No space on device").
    if (error == ENOSPC) return "No space left on device";
    return std::strerror(error);
}

int errno_from_windows(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_CANNOT_MAKE: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER: return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        default: return EIO;
    }
}

std::string windows_reason(unsigned long error) {
    const int mapped = errno_from_windows(error);
    if (mapped != EIO) return errno_reason(mapped);
    // The system's own words for the rest, without the line break it ends them with.
    wchar_t* text = nullptr;
    const DWORD size =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = size ? utf8_from_wide(std::wstring_view(text, size)) : std::string();
    if (text) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason.empty() ? "Windows error " + std::to_string(error) : reason;
}

}  // namespace vorth
