// small_disk.h: a small tmpfs mounted for one test, to fill up: the attack of a full disk. Mounting needs
// root (CI is root); elsewhere the test is skipped with a message.
#pragma once

#include <filesystem>
#include <string>

namespace vorth::testing {

class SmallDisk {
public:
    // Mounts a tmpfs of `kilobytes` on a fresh directory; mounted() says whether it worked, and why_not()
    // why it did not.
    explicit SmallDisk(int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    const std::filesystem::path& path() const { return path_; }
    // Fills the disk with one file "filler" until a write fails.
    void fill() const;

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string why_not_;
};

}  // namespace vorth::testing

// Skips the test unless `disk` is mounted.
#define VORTH_NEED_SMALL_DISK(disk) \
    if (!(disk).mounted()) GTEST_SKIP() << "a small full disk needs root to mount it: " << (disk).why_not()
