// game_directory.cpp: finding the data files and filling the game directory of a `vorth` session.
#include "services/game_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/reading_file.h"
#include "services/file_writer.h"

namespace vorth {
namespace {

namespace fs = std::filesystem;

// The whole of a data file (a few kilobytes); nothing, with the reason, when it cannot be read or is too
// large to be one. Only a regular file is read: a FIFO put in its place is refused, never waited on.
std::optional<std::string> read_data_file(const fs::path& file, std::string& reason) {
    std::string bytes;
    switch (read_regular_file(file, kMostDataFileBytes, bytes, reason)) {
        case FileRead::done: return bytes;
        case FileRead::absent: reason = "it is missing"; break;
        case FileRead::too_large:
            reason = "it is larger than " + std::to_string(kMostDataFileBytes) + " bytes, more than the game can load";
            break;
        case FileRead::not_regular:
        case FileRead::failed: break;
    }
    return std::nullopt;
}

// The game directory's copy is current: a regular file there itself (not a link to one elsewhere) with
// the same bytes.
bool holds_current_copy(const fs::path& target, const std::string& contents) {
    std::error_code probing;
    if (!fs::is_regular_file(fs::symlink_status(target, probing))) return false;
    std::string reason;
    const auto existing = read_data_file(target, reason);
    return existing && *existing == contents;
}

}  // namespace

#ifndef _WIN32  // on Windows: places_windows.cpp
std::optional<fs::path> default_game_directory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        const fs::path base(xdg);
        if (base.is_absolute()) return base / "vorth";
    }
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share" / "vorth";
    return std::nullopt;
}

fs::path running_executable() {
    std::error_code error;
    const auto executable = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : executable;
}
#endif

#ifndef VORTH_DATA_FROM_BINDIR
#define VORTH_DATA_FROM_BINDIR "../share/games/vorth"
#endif
#ifndef VORTH_ICONS_FROM_BINDIR
#define VORTH_ICONS_FROM_BINDIR "../share/icons"
#endif

fs::path installed_data_from_executable() { return VORTH_DATA_FROM_BINDIR; }
fs::path installed_icons_from_executable() { return VORTH_ICONS_FROM_BINDIR; }

std::optional<fs::path> find_data_directory(const fs::path& executable, const fs::path& installed, std::string& error) {
    const fs::path folder = executable.parent_path();
    const fs::path beside = folder / "data";
    const fs::path there = (folder / installed).lexically_normal();
    std::error_code ignored;
    if (fs::is_directory(beside, ignored)) return beside;
    if (fs::is_directory(there, ignored)) return there;
    error = "the game's data files are neither in " + beside.string() + " nor in " + there.string() +
            " (build the game, or install it)";
    return std::nullopt;
}

fs::path find_window_icon(const fs::path& executable) {
    const fs::path folder = executable.parent_path();
    const fs::path theme = fs::path("hicolor") / "64x64" / "apps" / "vorth.png";
    std::error_code ignored;
    for (const fs::path& icon : {folder / "data" / "icons" / theme, folder / installed_icons_from_executable() / theme})
        if (fs::is_regular_file(icon, ignored)) return icon.lexically_normal();
    return {};
}

std::string game_directory_conflict(const fs::path& game_directory, const fs::path& data_directory) {
    std::error_code ignored;
    // Both as the file system has them, through symbolic links and `..`; a game directory not made yet
    // is resolved as far as it exists.
    const auto resolved = [&ignored](const fs::path& path) {
        fs::path full = fs::weakly_canonical(fs::absolute(path, ignored), ignored);
        return full.filename().empty() ? full.parent_path() : full;
    };
    const fs::path game = resolved(game_directory);
    const fs::path data = resolved(data_directory);
    // The same folder is the same device and inode, whatever path reaches it (a bind mount, a second
    // mount of the disk): the game directory and every folder above it are compared with the data's.
#ifndef _WIN32
    struct stat data_info {};
    const bool data_known = ::stat(data.c_str(), &data_info) == 0;
#endif
    bool inside = false, same = false;
    for (fs::path at = game;; at = at.parent_path()) {
#ifdef _WIN32  // stat() has no inode numbers there: the file system library asks for the volume and file index
        std::error_code unknown;
        const bool found = fs::equivalent(at, data, unknown) || at == data;
#else
        struct stat info {};
        const bool found = data_known ? ::stat(at.c_str(), &info) == 0 && info.st_dev == data_info.st_dev &&
                                            info.st_ino == data_info.st_ino
                                      : at == data;
#endif
        if (found) {
            same = at == game;
            inside = !same;
            break;
        }
        if (at == at.root_path() || !at.has_relative_path()) break;
    }
    if (!same && !inside) return {};
    return "the game directory " + game_directory.string() +
           (same ? " is the folder of the installed data files"
                 : " lies in the folder of the installed data files " + data_directory.string()) +
           ": the game keeps its files apart from them (choose another with --dir DIR or XDG_DATA_HOME)";
}

bool prepare_game_directory(const fs::path& game_directory, const fs::path& data_directory, std::string& error,
                            std::vector<std::string>& warnings) {
    std::error_code failure;
    fs::create_directories(game_directory, failure);
    if (failure || !fs::is_directory(game_directory)) {
        error =
            "cannot create the game directory " + game_directory.string() + (failure ? ": " + failure.message() : "");
        return false;
    }
    for (const std::string_view name : kDataFiles) {
        const fs::path source = data_directory / name;
        const fs::path target = game_directory / name;
        std::error_code probing;
        const bool have_source = fs::is_regular_file(source, probing);
        const bool have_target = fs::exists(fs::symlink_status(target, probing));
        if (!have_source) {
            // The game reports a missing file itself; an old copy is better than none.
            if (!have_target) warnings.push_back(source.string() + " is missing");
            continue;
        }
        std::string why;
        const auto contents = read_data_file(source, why);
        if (contents && have_target && holds_current_copy(target, *contents)) continue;
        // Replaced whole through a file of its own beside it: a full disk leaves the old copy as it was,
        // and a link planted in its place is replaced, never written through.
        std::string message;
        if (contents && replace_file(target, *contents, message)) continue;
        if (!contents) message = "cannot read " + source.string() + ": " + why;
        if (!have_target) {
            error = message;
            return false;
        }
        warnings.push_back(message + " (playing with the old one)");
    }
    return true;
}

}  // namespace vorth
