// reading_file.cpp: a regular file opened for reading, on POSIX systems (the bounded read itself is
// files_shared.cpp's).
#include "platform/reading_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vorth {

std::FILE* open_regular_file(const std::filesystem::path& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; the mode is looked at on what was
    // opened, not on the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    const bool looked = ::fstat(fd, &info) == 0;
    if (!looked || !S_ISREG(info.st_mode)) {
        const int why = looked ? EINVAL : errno;
        ::close(fd);
        errno = why;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* handle = ::fdopen(fd, "rb");
    if (!handle) ::close(fd);
    return handle;
}

}  // namespace vorth
