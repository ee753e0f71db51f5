// dissolve_order_fuzz.cpp: the dissolve-order loader on arbitrary files, and the dissolve that uses what
// it loaded. A file it accepts leaves only offsets of one screen bank in the order (the entries it does not
// cover as they were), and the dissolve over the whole order touches only screen memory; a file it refuses
// ends in the file-error report.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
    if (!condition) std::abort();
}

// The machine's directory, made once for the whole run and removed at its end.
struct Directory {
    Directory() {
        std::random_device random;
        path = fs::temp_directory_path() / ("vorth-fuzz-" + std::to_string(random()));
        fs::create_directories(path);
    }
    ~Directory() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Directory directory;
    {
        std::ofstream out(directory.path / "rnd2.dat", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    vorth::MachineConfig config;
    config.directory = directory.path;
    config.limit_seconds = 1;  // the report waits for a key that never comes
    vorth::Machine machine(config);
    // Entries the file does not reach keep an offset of their own.
    std::vector<int16_t> order(8000);
    for (int i = 0; i < 8000; ++i) order[size_t(i)] = int16_t(7999 - i);
    std::vector<uint8_t> picture(kPictureBufferBytes, 0x5A);
    bool loaded = false;
    const int code = machine.run([&] {
        reset_picture_state();
        build_screen_tables();
        load_dissolve_order(order.data(), kDissolveRnd2);
        loaded = true;
        for (const int16_t entry : order) check(entry >= 0 && entry < 8000);
        for (size_t i = size / 2; i < 8000; ++i) check(order[i] == int16_t(7999 - i));
        dissolve_copy(picture.data(), order.data(), 0, 7999);
        return 0;
    });
    check(loaded ? code == 0 : code == 0 || code == vorth::kExitRunLimit);
    return 0;
}
