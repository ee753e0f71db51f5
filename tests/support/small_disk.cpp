// small_disk.cpp: mounting and filling the small tmpfs of a full-disk test.
#include "support/small_disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/test_machine.h"

namespace vorth::testing {

// Each early return leaves mounted_ false and a reason in why_not_. The directory exists by then
// in either case, so the destructor removes it whether or not the mount came about.
SmallDisk::SmallDisk(int kilobytes) : path_(fresh_directory("vorth-small-disk")) {
    if (::geteuid() != 0) {
        why_not_ = "not running as root";
        return;
    }
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why_not_ = std::string("mount: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // The detach works even while a file on the disk is still open. It has to come first: a
    // directory that is still a mount point cannot be removed.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void SmallDisk::fill() const {
    std::FILE* file = std::fopen((path_ / "filler").c_str(), "wb");
    if (!file) return;
    const std::vector<char> block(4096, 'f');
    // Flushing after each block makes a full disk show here, rather than leave the bytes waiting
    // in the stdio buffer.
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0) {}
    // The last partial block too: not a byte is left.
    while (std::fwrite(block.data(), 1, 1, file) == 1 && std::fflush(file) == 0) {}
    std::fclose(file);
}

}  // namespace vorth::testing
