// reading_file_windows.cpp: a regular file opened for reading on Windows (the bounded read itself is
// files_shared.cpp's). The file is opened first and what was opened is looked at: a disk file only, never
// a console, pipe or device (CON, NUL, \\.\pipe\...).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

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

}  // namespace vorth
