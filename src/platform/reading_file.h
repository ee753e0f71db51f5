// reading_file.h: a file read whole, bounded, and only when it is a regular file, with no gap between
// looking at it and opening it: a FIFO, a device or a directory put in its place is refused, never read
// from without end or waited on. The program's own files, the game directory's data files, the settings
// and the resume file are read through it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vorth {

// Opens `path` for reading when it is a regular file (the open itself never blocks, and what was opened is
// what is looked at). Null with errno set when it cannot be opened, EINVAL when it is not a regular file.
std::FILE* open_regular_file(const std::filesystem::path& path);

enum class FileRead {
    done,         // `bytes` holds the whole file
    absent,       // there is nothing of that name
    not_regular,  // it is a directory, a FIFO, a device
    too_large,    // it holds more than `most` bytes: `bytes` holds its first `most`
    failed,       // it could not be read: `reason` says why ("Permission denied")
};
// Reads the file at `path`, at most `most` bytes of it.
FileRead read_regular_file(const std::filesystem::path& path, size_t most, std::string& bytes, std::string& reason);

}  // namespace vorth
