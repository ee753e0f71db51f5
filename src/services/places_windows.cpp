// places_windows.cpp: where vorth keeps its files on Windows. The game directory is the folder that SDL's
// pref path names for the game (%APPDATA%\vorth, in the user's roaming application data), and the
// settings file lies in it; the running executable is asked of the system.
// windows.h first: the other headers of Windows stand on it.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include "services/game_directory.h"
#include "services/settings.h"

namespace vorth {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> application_data() {
    wchar_t* folder = nullptr;
    std::optional<fs::path> found;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK && folder && *folder)
        found = fs::path(folder);
    CoTaskMemFree(folder);
    return found;
}

}  // namespace

std::optional<fs::path> default_game_directory() {
    const auto base = application_data();
    if (!base) return std::nullopt;
    return *base / "vorth";
}

std::optional<fs::path> settings_file() {
    const auto game = default_game_directory();
    if (!game) return std::nullopt;
    return *game / "vorth.conf";
}

fs::path running_executable() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (size == 0) return {};
        if (size < name.size()) {
            name.resize(size);
            return fs::path(name);
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace vorth
