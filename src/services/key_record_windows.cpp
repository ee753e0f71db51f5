// key_record_windows.cpp: the key record file on Windows: created (or opened) by its wide name; a disk
// file is replaced whole with each record (key_script.cpp), a console, pipe or device (CON, NUL) written to
// as it is, without being cut short first; a folder is refused.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/system_text.h"
#include "services/file_writer.h"
#include "services/key_script.h"
#include "services/message_text.h"

namespace vorth {

KeyRecordFile::~KeyRecordFile() {
    if (fd_ >= 0) ::_close(fd_);
}

bool KeyRecordFile::open(const std::filesystem::path& path, std::string& error) {
    path_ = path;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "cannot create key record " + shown_name(path.string()) + ": " + errno_reason(EISDIR);
        return false;
    }
    fd_ = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd_ < 0) {
        error = "cannot create key record " + shown_name(path.string()) + ": " + errno_reason(errno);
        return false;
    }
    // A disk file is replaced whole at each write: it is not held open, which would keep its name from
    // being replaced.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd_))) == FILE_TYPE_DISK) {
        target_ = link_target(path);
        ::_close(fd_);
        fd_ = -1;
    }
    return true;
}

bool KeyRecordFile::rewrite_in_place(const std::string& text, std::string& error) {
    // A disk file is opened again, cut short; anything else is written to as it is.
    const bool disk_file = fd_ < 0;
    const int fd = disk_file ? ::_wopen(path_.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT) : fd_;
    bool written_whole = fd >= 0;
    int why = errno;
    for (size_t done = 0; written_whole && done < text.size();) {
        const int written = ::_write(fd, text.data() + done, unsigned(text.size() - done));
        written_whole = written > 0;
        why = written < 0 ? errno : EIO;
        if (written_whole) done += size_t(written);
    }
    if (disk_file && fd >= 0 && ::_close(fd) != 0 && written_whole) {
        written_whole = false;
        why = errno;
    }
    if (!written_whole) error = "cannot write key record " + shown_name(path_.string()) + ": " + errno_reason(why);
    return written_whole;
}

}  // namespace vorth
