// game_directory.h: the writable folder in which `vorth` alone plays, and the data files it needs there.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorth {

// Every data file the program reads: the game directory is given these and nothing else of the data
// folder (not the previews, not a qualification file or screenshot left there by a test run).
inline constexpr std::array<std::string_view, 18> kDataFiles = {
    "kq_scr.cpr",  "kq_shp.cpr", "menu1.cpr", "menu2.cpr", "vrtbase.cpr",  "vb2.cpr",
    "spacein.cpr", "shps.cpr",   "bkg.cpr",   "bkg2.cpr",  "teskvrth.cpr", "vorthin.cpr",
    "ctext.cpr",   "text1.cpr",  "text2.cpr", "inst.cpr",  "rnd.dat",      "rnd2.dat"};

// A data file the game can use is under 64 KiB (its loads take a 16-bit length): no larger one is read
// (copied into the game directory, or read for the resume file's fingerprint).
inline constexpr size_t kMostDataFileBytes = 65535;

// $XDG_DATA_HOME/vorth, or ~/.local/share/vorth when XDG_DATA_HOME is unset or not absolute; nothing
// when neither variable gives a place.
std::optional<std::filesystem::path> default_game_directory();

// Where the installed data files and icon theme lie from the folder of the installed vorth, as the build
// was configured (`../share/games/vorth` and `../share/icons` for the usual prefix, the same for the games
// layout's /usr/games and /usr/share/games/vorth).
std::filesystem::path installed_data_from_executable();
std::filesystem::path installed_icons_from_executable();

// Where the game's data files are, found from the running executable at `executable`: the `data` folder
// beside it (a build tree), else `installed` from its folder (an installed vorth, where the prefix may
// have been moved). Nothing, with a one-line message naming both places, when neither exists.
std::optional<std::filesystem::path> find_data_directory(const std::filesystem::path& executable,
                                                         const std::filesystem::path& installed, std::string& error);
inline std::optional<std::filesystem::path> find_data_directory(const std::filesystem::path& executable,
                                                                std::string& error) {
    return find_data_directory(executable, installed_data_from_executable(), error);
}
// The window's icon, found as the data files are: the build's drawn icons beside the executable, else the
// installed icon theme's. Empty when neither is there.
std::filesystem::path find_window_icon(const std::filesystem::path& executable);

// Why `game_directory` must not be played in with the data files at `data_directory`: it is that folder or
// lies inside it, where the player's files (screenshots, the qualification file) would mix with the
// installed ones and go with them when the game is removed. Empty when the two are apart.
std::string game_directory_conflict(const std::filesystem::path& game_directory,
                                    const std::filesystem::path& data_directory);
// The running executable's path (from /proc/self/exe).
std::filesystem::path running_executable();

// Makes sure `game_directory` holds the current data files: it is created if missing (with its parents),
// and each file of kDataFiles is copied from `data_directory` when the game directory lacks it or holds
// another version (a rebuilt or updated game's new pictures); one of kMostDataFileBytes or more is not. Nothing else there (the qualification file,
// screenshots) is touched, and a directory that already holds every current file is only read, so it may
// be read-only. An old file that cannot be replaced is a warning (the game plays with it); a folder that
// cannot be made or a missing file that cannot be copied is an error. Each comes back as one line.
bool prepare_game_directory(const std::filesystem::path& game_directory, const std::filesystem::path& data_directory,
                            std::string& error, std::vector<std::string>& warnings);

}  // namespace vorth
