// reading_file_windows.cpp: bounded reads of regular files on Windows. The file is opened first and what
// was opened is looked at: a disk file only, never a console, pipe or device (CON, NUL, \\.\pipe\...).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/reading_file.h"
#include "platform/system_text.h"

namespace vorth {

std::FILE* open_regular_file(const std::filesystem::path& path) {
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder cannot be opened so, and is no regular file.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        errno = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? EINVAL
                    : errno_from_windows(error);
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        errno = EINVAL;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (!file) _close(fd);
    return file;
}

FileRead read_regular_file(const std::filesystem::path& path, size_t most, std::string& bytes, std::string& reason) {
    bytes.clear();
    std::FILE* handle = open_regular_file(path);
    if (!handle) {
        if (errno == ENOENT) return FileRead::absent;
        if (errno == EINVAL) {
            reason = "not a regular file";
            return FileRead::not_regular;
        }
        reason = errno_reason(errno);
        return FileRead::failed;
    }
    // Read up to the bound and one byte past it, whatever size the file claims (it may grow meanwhile).
    char chunk[4096];
    bool larger = false;
    for (;;) {
        const size_t want = bytes.size() < most ? std::min(sizeof chunk, most - bytes.size()) : 1;
        const size_t got = std::fread(chunk, 1, want, handle);
        if (got == 0) break;
        if (bytes.size() >= most) {
            larger = true;
            break;
        }
        bytes.append(chunk, got);
    }
    const bool failed = std::ferror(handle);
    const int why = errno;
    std::fclose(handle);
    if (failed) {
        reason = errno_reason(why);
        bytes.clear();
        return FileRead::failed;
    }
    return larger ? FileRead::too_large : FileRead::done;
}

}  // namespace vorth
