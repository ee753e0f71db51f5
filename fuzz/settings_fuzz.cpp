// settings_fuzz.cpp: the settings file on arbitrary text. Reading never fails and every warning is one
// printable line; a switch remembered writes only its own setting: read back, the file gives the new
// value for it and what it gave before for every other setting.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "services/settings.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path file = [] {
        const fs::path folder = fs::temp_directory_path() / ("vorth-settings-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder / "vorth.conf";
    }();
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
    std::vector<std::string> warnings;
    const vorth::PlayerSettings before = vorth::read_settings(file, warnings);
    for (const std::string& warning : warnings)
        for (const char c : warning) check(uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F);

    vorth::PlayerSettings switched = before;
    switched.sound = !before.sound;
    switched.fullscreen = !before.fullscreen;
    switched.look = before.look == vorth::Look::crt ? vorth::Look::sharp : vorth::Look::crt;
    for (const char* name : {"sound", "fullscreen", "look"}) {
        vorth::PlayerSettings expected = vorth::read_settings(file, warnings);
        std::string error;
        if (!vorth::write_setting(file, name, switched, error)) return 0;  // a file too large is left alone
        if (std::string_view(name) == "sound") expected.sound = switched.sound;
        if (std::string_view(name) == "fullscreen") expected.fullscreen = switched.fullscreen;
        if (std::string_view(name) == "look") expected.look = switched.look;
        check(vorth::read_settings(file, warnings) == expected);
    }
    return 0;
}
