// intro_fixture.h: what the introduction's tests share: the game's data files, decoded pictures, and when
// the animation ends.
#pragma once

#include <vector>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "shell/shell_fixture.h"

namespace vorth::testing {

// The introduction run mode's animation ends (and its skip poll reads a key) about this many virtual
// seconds after the start.
constexpr double kAnimationEnds = 6.74;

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
