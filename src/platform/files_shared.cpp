// files_shared.cpp: what both forms of the reading and the replacing file share: the bounded read of an
// opened regular file, the temporary file's name and the sweep of those left behind.
#include "platform/files_shared.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/reading_file.h"
#include "platform/system_text.h"

namespace vorth {
namespace {

// An empty text is not hex, so an empty tag part is refused. The cast matters because isxdigit is
// undefined for negative char values.
bool all_hex(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

// Opening reports its failure through errno, which chooses the result. The reason is set for
// not_regular and failed only, so an absent or too large file leaves it as it was. On too_large,
// bytes still holds the first `most` bytes; on a read error it is emptied.
FileRead read_regular_file(const std::filesystem::path& path, size_t most, std::string& bytes, std::string& reason) {
    bytes.clear();
    std::FILE* handle = open_regular_file(path);
    if (!handle) {
        if (errno == ENOENT) return FileRead::absent;
        if (errno == EINVAL) {
            reason = "not a regular file";
            return FileRead::not_regular;
        }
        reason = errno_reason(errno);
        return FileRead::failed;
    }
    // Read up to the bound and one byte past it, whatever size the file claims (it may grow meanwhile).
    char chunk[4096];
    bool larger = false;
    for (;;) {
        // With most = 5000 the requests are for 4096, then 904, then 1 byte. That last byte is
        // never stored: getting it proves the file larger, getting none means it fits exactly.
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
    // Saved before fclose, which may overwrite errno.
    const int why = errno;
    std::fclose(handle);
    if (failed) {
        reason = errno_reason(why);
        bytes.clear();
        return FileRead::failed;
    }
    return larger ? FileRead::too_large : FileRead::done;
}

std::string temporary_name(std::string_view name, unsigned long pid, unsigned random) {
    // The longest suffix, with a 20-digit process id, is 34 characters and the terminator, so 40
    // is enough.
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%lu-%08x.tmp", pid, random);
    std::string temporary(1, '.');
    temporary.append(name.substr(0, kLongestNamePart));
    temporary.append(suffix);
    return temporary;
}

int sweep_temporary_files(const std::filesystem::path& directory, unsigned long self, bool (*ended)(unsigned long pid),
                          bool (*remove)(const std::filesystem::path& path)) {
    std::error_code failure;
    int removed = 0;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(directory, failure)) {
        const std::string name = entry.path().filename().string();
        // ".NAME.PID-XXXXXXXX.tmp", or ".NAME.XXXXXXXX.tmp" of an older build.
        if (name.size() < 15 || name[0] != '.' || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
        // The search starts just before ".tmp", so dots within NAME do no harm:
        // ".a.txt.12-0000beef.tmp" gives dot 6 and tag "12-0000beef". A dot below 2 would leave
        // NAME empty.
        const size_t dot = name.rfind('.', name.size() - 5);
        if (dot == std::string::npos || dot < 2) continue;
        const std::string_view tag = std::string_view(name).substr(dot + 1, name.size() - 4 - dot - 1);
        const size_t dash = tag.find('-');
        bool gone = false;
        if (dash == std::string_view::npos) {
            if (tag.size() != 8 || !all_hex(tag)) continue;
            std::error_code ignored;
            const auto written = std::filesystem::last_write_time(entry.path(), ignored);
            // This form carries no process id, so age decides; a file whose time can't be read
            // stays.
            gone = !ignored && now - written > std::chrono::hours(1);
        } else {
            const std::string_view pid_text = tag.substr(0, dash);
            if (tag.size() - dash - 1 != 8 || !all_hex(tag.substr(dash + 1)) || pid_text.empty() ||
                !std::all_of(pid_text.begin(), pid_text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                pid_text.size() > 9)
                continue;
            // At most nine digits got here, so stoul can neither throw nor overflow even a 32-bit
            // unsigned long.
            const unsigned long pid = std::stoul(std::string(pid_text));
            // The order keeps `ended` from being asked about process 0 or this process.
            gone = pid > 0 && pid != self && ended(pid);
        }
        if (gone && remove(entry.path())) ++removed;
    }
    return removed;
}

}  // namespace vorth
