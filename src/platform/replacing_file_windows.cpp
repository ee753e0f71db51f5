// replacing_file_windows.cpp: the replacing file on Windows. The temporary file is created beside the
// name (CREATE_NEW: never a file or link already there), written through a C runtime descriptor over its
// handle, flushed to the disk and moved over the name with MoveFileExW, which replaces the name in one
// step (a link or junction at the name is replaced as a name, never written through).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <random>
#include <string_view>

#include "platform/files_shared.h"
#include "platform/replacing_file.h"
#include "platform/system_text.h"

namespace vorth {
namespace {

namespace fs = std::filesystem;

// A temporary file open now: its whole path.
struct OpenTemporary {
    wchar_t path[1024] = {};
};
TemporarySlots<OpenTemporary> g_slots;

int claim_slot(const std::wstring& path) {
    if (path.size() >= sizeof OpenTemporary::path / sizeof(wchar_t)) return -1;
    return g_slots.claim([&](OpenTemporary& place) { std::wmemcpy(place.path, path.c_str(), path.size() + 1); });
}

// Whether the process of that id has ended (or never was).
bool process_gone(unsigned long pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// The name of a file within its folder: no separator, no drive, no stream, nothing Windows would read
// as a place of its own.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

ReplacingFile::~ReplacingFile() { abandon(); }

// The temporary file's full path is kept in `temporary_` (UTF-8); the folder is its parent.
bool ReplacingFile::open(const fs::path& directory, std::string_view name, std::string& reason, bool exclusive) {
    abandon();
    name_ = std::string(name);
    exclusive_ = exclusive;
    if (!plain_name(name_)) {
        reason = errno_reason(EINVAL);
        return false;
    }
    const fs::path folder = directory.empty() ? fs::path(".") : directory;
    const DWORD folder_attributes = GetFileAttributesW(folder.c_str());
    if (folder_attributes == INVALID_FILE_ATTRIBUTES) {
        reason = windows_reason(GetLastError());
        return false;
    }
    if (!(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = errno_reason(ENOTDIR);
        return false;
    }
    // What is at the name now: the name itself (a link's own attributes, not its target's).
    const DWORD existing = GetFileAttributesW((folder / path_from_utf8(name_)).c_str());
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if (exclusive_) {
            reason = errno_reason(EEXIST);
            return false;
        }
        if ((existing & FILE_ATTRIBUTE_DIRECTORY) && !(existing & FILE_ATTRIBUTE_REPARSE_POINT)) {
            reason = errno_reason(EISDIR);
            return false;
        }
    }
    std::random_device entropy;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    fs::path temporary;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS; ++attempt) {
        // The process's id in the name tells a later start whether its writer is gone.
        temporary = folder / path_from_utf8(temporary_name(name_, GetCurrentProcessId(), unsigned(entropy())));
        handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) error = GetLastError();
    }
    if (handle == INVALID_HANDLE_VALUE) {
        reason = windows_reason(error);
        return false;
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) {
        reason = errno_reason(errno);
        CloseHandle(handle);
        DeleteFileW(temporary.c_str());
        return false;
    }
    temporary_ = temporary.string();
    slot_ = claim_slot(temporary.wstring());
    return true;
}

bool ReplacingFile::write(const void* bytes, size_t size, std::string& reason) {
    if (fd_ < 0) {
        reason = errno_reason(EBADF);
        return false;
    }
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const unsigned piece = size > (1u << 30) ? (1u << 30) : unsigned(size);
        const int written = ::_write(fd_, at, piece);
        if (written < 0) {
            reason = errno_reason(errno);
            return false;
        }
        at += written;
        size -= size_t(written);
    }
    return true;
}

bool ReplacingFile::commit(std::string& reason) {
    if (fd_ < 0) {
        reason = errno_reason(EBADF);
        return false;
    }
    // On the disk before it takes the name: a crash after the move finds the new file whole.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    const bool flushed = FlushFileBuffers(handle) != 0;
    const DWORD flush_error = GetLastError();
    const bool closed = ::_close(fd_) == 0;
    const int close_error = errno;
    fd_ = -1;
    if (!flushed || !closed) {
        reason = !flushed ? windows_reason(flush_error) : errno_reason(close_error);
        abandon();
        return false;
    }
    const fs::path temporary = path_from_utf8(temporary_);
    const fs::path target = temporary.parent_path() / path_from_utf8(name_);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken by then, a link included.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (exclusive_ ? 0 : MOVEFILE_REPLACE_EXISTING);
    if (!MoveFileExW(temporary.c_str(), target.c_str(), flags)) {
        const DWORD error = GetLastError();
        reason = exclusive_ && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) ? errno_reason(EEXIST)
                                                                                             : windows_reason(error);
        abandon();
        return false;
    }
    temporary_.clear();
    g_slots.release(slot_);
    return true;
}

void ReplacingFile::abandon() {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) DeleteFileW(path_from_utf8(temporary_).c_str());
    g_slots.release(slot_);
    temporary_.clear();
}

void remove_temporary_files_now() {
    // Open as they may be: a file opened for sharing its deletion goes when its last handle closes,
    // which the process's end does.
    g_slots.each_ready([](const OpenTemporary& place) { DeleteFileW(place.path); });
}

int sweep_temporary_files(const fs::path& directory) {
    const auto remove = [](const fs::path& path) {
        // A file of its own, not a folder or a link planted under such a name.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && DeleteFileW(path.c_str());
    };
    return sweep_temporary_files(directory, GetCurrentProcessId(), process_gone, remove);
}

}  // namespace vorth
