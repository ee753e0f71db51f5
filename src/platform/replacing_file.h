// replacing_file.h: a file written into a folder without following a link out of it, and replacing the
// old file whole or not at all. The DOS files the program writes and every file the hosts write into the
// game directory go through it (services/file_writer.h is the hosts' interface).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vorth {

// Writes `name` in `directory`: open() creates a new temporary file beside it (a name of its own, made
// with O_EXCL, so nothing planted is ever opened), the writer writes to fd(), and commit() flushes it to
// the disk and renames it over `name`. A link at `name` is replaced by the file, never followed; a
// directory, FIFO or device there is refused. Until commit() the old file is untouched, so a full disk
// or a kill leaves the old file or the new one whole. Abandoned (destroyed without commit) it removes
// its temporary file. Failures come back as the system's reason ("No space left on device").
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // `exclusive`: only a new name is created (commit fails with "File exists" when `name` is there by
    // then, a link included), for files that must never overwrite another.
    bool open(const std::filesystem::path& directory, std::string_view name, std::string& reason,
              bool exclusive = false);
    int fd() const { return fd_; }
    // Writes all of `bytes` to the temporary file.
    bool write(const void* bytes, size_t size, std::string& reason);
    bool commit(std::string& reason);
    // Removes the temporary file (also done by the destructor).
    void abandon();
    bool is_open() const { return fd_ >= 0; }

private:
    int directory_fd_ = -1;
    int fd_ = -1;
    std::string name_;
    std::string temporary_;
    bool exclusive_ = false;
    int slot_ = -1;  // its place among the temporary files that a stop removes
};

// Removes every temporary file of a ReplacingFile that is open now. Async-signal-safe: for a process that
// ends at once (a second stop signal, a session that did not end in time), so that no temporary file of
// it is left behind.
void remove_temporary_files_now();

// Removes the temporary files that a ReplacingFile of an ended process left in `directory` (killed while
// it wrote): a file is one by its name (".NAME.PID-XXXXXXXX.tmp", of a process that is gone; of an older
// build, ".NAME.XXXXXXXX.tmp" untouched for an hour) and is a regular file of this user. Another running
// vorth's files are left to it. Returns how many were removed.
int sweep_temporary_files(const std::filesystem::path& directory);

}  // namespace vorth
