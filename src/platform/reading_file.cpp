// reading_file.cpp: bounded reads of regular files.
#include "platform/reading_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

FileRead read_regular_file(const std::filesystem::path& path, size_t most, std::string& bytes, std::string& reason) {
    bytes.clear();
    std::FILE* handle = open_regular_file(path);
    if (!handle) {
        if (errno == ENOENT) return FileRead::absent;
        if (errno == EINVAL) {
            reason = "not a regular file";
            return FileRead::not_regular;
        }
        reason = std::strerror(errno);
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
        reason = std::strerror(why);
        bytes.clear();
        return FileRead::failed;
    }
    return larger ? FileRead::too_large : FileRead::done;
}

}  // namespace vorth
