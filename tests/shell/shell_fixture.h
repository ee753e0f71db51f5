// shell_fixture.h: a test machine holding the game's data files, for running the run modes end to end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "support/test_machine.h"

namespace vorth::testing {

// Key words of the keys the tests press.
constexpr uint16_t kKeyUp = 0x4800, kKeyDown = 0x5000, kKeyEnter = 0x1C0D, kKeyEsc = 0x011B, kKeySpace = 0x3920;
constexpr uint16_t kKeyCapitalH = 0x2348, kKeyCapitalP = 0x1950, kKeyLetterA = 0x1E61, kKeyLetterS = 0x1F73;
constexpr uint16_t kKeyDigit2 = 0x0332, kKeyDigit8 = 0x0938, kKeyKeypad2 = 0x5032, kKeyKeypad8 = 0x4838;

// A fresh test machine whose directory holds the game's data files, except those named in `leave_out`.
class GameMachine : public TestMachine {
public:
    explicit GameMachine(double limit_seconds = 60, std::initializer_list<std::string_view> leave_out = {})
        : TestMachine(limit_seconds) {
        copy_game_data(std::filesystem::path(VORTH_BUILD_DIR) / "data", directory, leave_out);
    }
};

// The offset of pixel (x, y) in an image in the CGA bank layout.
inline int offset_of(int x, int y) { return (y & 1) * 8192 + (y >> 1) * 80 + x / 4; }

// A picture file of the machine's directory decoded into a fresh image.
inline std::vector<uint8_t> decoded(GameMachine& pc, const char* name) {
    std::vector<uint8_t> image;
    pc.run([&] {
        build_screen_tables();
        uint8_t* file = nullptr;
        load_file(name, &file);
        auto* buffer = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
        uncompress(file, buffer);
        image.assign(buffer, buffer + kImageBytes);
    });
    return image;
}

}  // namespace vorth::testing
