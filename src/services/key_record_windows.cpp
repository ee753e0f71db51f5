// key_record_windows.cpp: the key record file on Windows: created (or opened) by its wide name, and each
// time given the whole record in place of what it held. A console, pipe or device (CON, NUL) is written
// to as it is, without being cut short first; a folder is refused.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/system_text.h"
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
    return true;
}

bool KeyRecordFile::write(uint32_t start_hundredths, const std::vector<ReceivedKey>& keys, std::string& error) {
    const std::string text = format_key_record(start_hundredths, keys);
    const bool regular = fd_ >= 0 && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd_))) == FILE_TYPE_DISK;
    if (fd_ < 0 || (regular && ::_chsize(fd_, 0) != 0) || (regular && ::_lseek(fd_, 0, SEEK_SET) != 0)) {
        error = "cannot write key record " + shown_name(path_.string()) + ": " + errno_reason(fd_ < 0 ? EBADF : errno);
        return false;
    }
    for (size_t done = 0; done < text.size();) {
        const int written = ::_write(fd_, text.data() + done, unsigned(text.size() - done));
        if (written <= 0) {
            error = "cannot write key record " + shown_name(path_.string()) + ": " +
                    errno_reason(written < 0 ? errno : EIO);
            return false;
        }
        done += size_t(written);
    }
    return true;
}

}  // namespace vorth
