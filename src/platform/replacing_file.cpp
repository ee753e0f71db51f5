// replacing_file.cpp: a temporary file beside the one it replaces, opened relative to the folder and
// renamed over the name once it is whole on disk.
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <string_view>

#include "platform/files_shared.h"

namespace vorth {
namespace {

std::string system_reason(int error) { return std::strerror(error); }

// A temporary file open now: its folder and its name there.
struct OpenTemporary {
    int directory_fd = -1;
    char name[256] = {};
};
TemporarySlots<OpenTemporary> g_slots;

int claim_slot(int directory_fd, const std::string& name) {
    if (name.size() >= sizeof OpenTemporary::name) return -1;
    return g_slots.claim([&](OpenTemporary& place) {
        place.directory_fd = directory_fd;
        std::memcpy(place.name, name.c_str(), name.size() + 1);
    });
}

}  // namespace

ReplacingFile::~ReplacingFile() { abandon(); }

bool ReplacingFile::open(const std::filesystem::path& directory, std::string_view name, std::string& reason,
                         bool exclusive) {
    abandon();
    name_ = std::string(name);
    exclusive_ = exclusive;
    if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) {
        reason = system_reason(EINVAL);
        return false;
    }
    const std::string folder = directory.empty() ? std::string(".") : directory.string();
    directory_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd_ < 0) {
        reason = system_reason(errno);
        return false;
    }
    // What is at the name now, the name itself and not what a link there points to.
    mode_t mode = 0666;
    bool keep_mode = false;
    struct stat existing {};
    if (::fstatat(directory_fd_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (exclusive_) {
            reason = system_reason(EEXIST);
            abandon();
            return false;
        }
        if (S_ISDIR(existing.st_mode) || (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))) {
            reason = S_ISDIR(existing.st_mode) ? system_reason(EISDIR) : "not a regular file";
            abandon();
            return false;
        }
        if (S_ISREG(existing.st_mode)) {
            mode = existing.st_mode & 07777;
            keep_mode = true;
        }
    }
    std::random_device entropy;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        // The process's id in the name tells a later start whether its writer is gone.
        temporary_ = temporary_name(name_, static_cast<unsigned long>(::getpid()), unsigned(entropy()));
        fd_ = ::openat(directory_fd_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        reason = system_reason(errno);
        temporary_.clear();
        abandon();
        return false;
    }
    slot_ = claim_slot(directory_fd_, temporary_);
    // The replaced file's permissions stay (the umask narrowed them at the creation).
    if (keep_mode) (void)::fchmod(fd_, mode);
    return true;
}

bool ReplacingFile::write(const void* bytes, size_t size, std::string& reason) {
    if (fd_ < 0) {
        reason = system_reason(EBADF);
        return false;
    }
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd_, at, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            reason = system_reason(errno);
            return false;
        }
        at += written;
        size -= size_t(written);
    }
    return true;
}

bool ReplacingFile::commit(std::string& reason) {
    if (fd_ < 0) {
        reason = system_reason(EBADF);
        return false;
    }
    // On the disk before it takes the name: a crash after the rename finds the new file whole.
    const bool synced = ::fsync(fd_) == 0 || errno == EINVAL || errno == ENOSYS;
    const int sync_error = errno;
    const bool closed = ::close(fd_) == 0;
    const int close_error = errno;
    fd_ = -1;
    if (!synced || !closed) {
        reason = system_reason(!synced ? sync_error : close_error);
        abandon();
        return false;
    }
    if (exclusive_) {
        // A second name for the file, which fails when the name is taken by then.
        if (::linkat(directory_fd_, temporary_.c_str(), directory_fd_, name_.c_str(), 0) != 0) {
            reason = system_reason(errno);
            abandon();
            return false;
        }
        ::unlinkat(directory_fd_, temporary_.c_str(), 0);
    } else if (::renameat(directory_fd_, temporary_.c_str(), directory_fd_, name_.c_str()) != 0) {
        reason = system_reason(errno);
        abandon();
        return false;
    }
    temporary_.clear();
    g_slots.release(slot_);
    // The rename itself on the disk.
    (void)::fsync(directory_fd_);
    ::close(directory_fd_);
    directory_fd_ = -1;
    return true;
}

void ReplacingFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (directory_fd_ >= 0) {
        if (!temporary_.empty()) ::unlinkat(directory_fd_, temporary_.c_str(), 0);
        g_slots.release(slot_);
        ::close(directory_fd_);
    }
    directory_fd_ = -1;
    temporary_.clear();
}

void remove_temporary_files_now() {
    g_slots.each_ready([](const OpenTemporary& place) { ::unlinkat(place.directory_fd, place.name, 0); });
}

int sweep_temporary_files(const std::filesystem::path& directory) {
    const auto ended = [](unsigned long pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; };
    const auto remove = [](const std::filesystem::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
               ::unlink(path.c_str()) == 0;
    };
    return sweep_temporary_files(directory, static_cast<unsigned long>(::getpid()), ended, remove);
}

}  // namespace vorth
