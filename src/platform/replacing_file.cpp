// replacing_file.cpp: a temporary file beside the one it replaces, opened relative to the folder and
// renamed over the name once it is whole on disk.
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

namespace vorth {
namespace {

// A temporary name stays within a file name's 255 bytes whatever the name it stands in for.
constexpr size_t kLongestNamePart = 200;

std::string system_reason(int error) { return std::strerror(error); }

// The temporary files open now, for a process that ends at once. A slot is claimed (1), filled, then
// ready (2); a signal handler reads only ready slots, and a slot is let go (0) before its folder is closed.
struct TemporarySlot {
    std::atomic<int> state{0};
    int directory_fd = -1;
    char name[256] = {};
};
constexpr int kSlots = 64;
TemporarySlot g_slots[kSlots];

int claim_slot(int directory_fd, const std::string& name) {
    if (name.size() >= sizeof g_slots[0].name) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int free = 0;
        if (!g_slots[i].state.compare_exchange_strong(free, 1)) continue;
        g_slots[i].directory_fd = directory_fd;
        std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
        g_slots[i].state.store(2);
        return i;
    }
    return -1;  // more than 64 at once: that one is left to the next start's sweep
}

void release_slot(int& slot) {
    if (slot >= 0) g_slots[slot].state.store(0);
    slot = -1;
}

bool all_hex(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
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
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%ld-%08x.tmp", long(::getpid()), unsigned(entropy()));
        temporary_.assign(1, '.');
        temporary_.append(name_, 0, kLongestNamePart);
        temporary_.append(suffix);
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
    release_slot(slot_);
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
        release_slot(slot_);
        ::close(directory_fd_);
    }
    directory_fd_ = -1;
    temporary_.clear();
}

void remove_temporary_files_now() {
    for (TemporarySlot& slot : g_slots)
        if (slot.state.load() == 2) ::unlinkat(slot.directory_fd, slot.name, 0);
}

int sweep_temporary_files(const std::filesystem::path& directory) {
    std::error_code failure;
    int removed = 0;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(directory, failure)) {
        const std::string name = entry.path().filename().string();
        // ".NAME.PID-XXXXXXXX.tmp", or ".NAME.XXXXXXXX.tmp" of an older build.
        if (name.size() < 15 || name[0] != '.' || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
        const size_t dot = name.rfind('.', name.size() - 5);
        if (dot == std::string::npos || dot < 2) continue;
        const std::string_view tag = std::string_view(name).substr(dot + 1, name.size() - 4 - dot - 1);
        const size_t dash = tag.find('-');
        bool gone = false;
        if (dash == std::string_view::npos) {
            if (tag.size() != 8 || !all_hex(tag)) continue;
            std::error_code ignored;
            const auto written = std::filesystem::last_write_time(entry.path(), ignored);
            gone = !ignored && now - written > std::chrono::hours(1);
        } else {
            const std::string_view pid_text = tag.substr(0, dash);
            if (tag.size() - dash - 1 != 8 || !all_hex(tag.substr(dash + 1)) || pid_text.empty() ||
                !std::all_of(pid_text.begin(), pid_text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                pid_text.size() > 9)
                continue;
            const pid_t pid = pid_t(std::stol(std::string(pid_text)));
            gone = pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
        }
        struct stat info {};
        if (!gone || ::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace vorth
