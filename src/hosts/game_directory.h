// game_directory.h: the writable folder in which `vorth` alone plays, and the data files it needs there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vorth {

// $XDG_DATA_HOME/vorth, or ~/.local/share/vorth when XDG_DATA_HOME is unset or not absolute; nothing
// when neither variable gives a place.
std::optional<std::filesystem::path> default_game_directory();

// The `data` folder beside the running executable, where the build writes the game's data files.
std::filesystem::path bundled_data_directory();

// Creates `game_directory` if needed and copies into it every data file of `data_directory` that it does
// not hold yet or holds in another version (a rebuilt game's new pictures); other files there, such as the
// qualification file, are left alone. False with a message when the folder cannot be made or a file cannot
// be copied.
bool prepare_game_directory(const std::filesystem::path& game_directory,
                            const std::filesystem::path& data_directory, std::string& error);

}  // namespace vorth
