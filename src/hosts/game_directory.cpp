// game_directory.cpp: finding and filling the game directory of a `vorth` session.
#include "hosts/game_directory.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vorth {
namespace {

// Compares byte by byte. The four-iterator std::equal also checks that both files end together, so
// a file that is only the beginning of the other counts as different. A file that cannot be opened
// gives false, which makes prepare_game_directory try the copy instead of skipping it.
bool same_contents(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second) return false;
    return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<std::filesystem::path> default_game_directory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        const std::filesystem::path base(xdg);
        // A relative value is passed over and HOME is tried next, so the result does not shift
        // with the current directory.
        if (base.is_absolute()) return base / "vorth";
    }
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "vorth";
    return std::nullopt;
}

std::filesystem::path bundled_data_directory() {
    std::error_code error;
    // With the executable at /opt/vorth/bin/vorth the result is /opt/vorth/bin/data. If the link
    // cannot be read, the relative path "data" is looked up from the current directory.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "data";
    return executable.parent_path() / "data";
}

bool prepare_game_directory(const std::filesystem::path& game_directory,
                            const std::filesystem::path& data_directory, std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(game_directory, failure);
    if (failure || !std::filesystem::is_directory(game_directory)) {
        error = "cannot create the game directory " + game_directory.string() +
                (failure ? ": " + failure.message() : "");
        return false;
    }
    // A missing data directory is no failure: the game directory is left as it is and counts as
    // ready.
    if (!std::filesystem::is_directory(data_directory)) return true;
    std::error_code listing;
    // If the directory cannot be opened, this constructor sets `listing` and yields an empty
    // range, so the loop is skipped and the error is reported after it.
    for (const auto& entry : std::filesystem::directory_iterator(data_directory, listing)) {
        const auto name = entry.path().filename();
        // Build markers and other hidden files are not game data.
        if (!entry.is_regular_file() || name.string().front() == '.') continue;
        const auto target = game_directory / name;
        // The lookup and the copy share this code; copy_file clears it on success, so the test
        // below sees only the copy's own result.
        std::error_code copying;
        // A rebuilt game brings its new pictures; what the player's own directory holds besides the data
        // files (the qualification file, screenshots) is never touched.
        if (std::filesystem::exists(target, copying) && same_contents(entry.path(), target)) continue;
        std::filesystem::copy_file(entry.path(), target, std::filesystem::copy_options::overwrite_existing,
                                   copying);
        if (copying) {
            error = "cannot copy " + entry.path().string() + " to " + game_directory.string() + ": " +
                    copying.message();
            return false;
        }
    }
    if (listing) {
        error = "cannot read " + data_directory.string() + ": " + listing.message();
        return false;
    }
    return true;
}

}  // namespace vorth
