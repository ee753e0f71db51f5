// picture_fixture.h: images, streams and a machine to run the picture codec on, for the picture tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "support/test_machine.h"

namespace picture_test {

using Bytes = std::vector<uint8_t>;

// Image offset of stream position p (byte column p / 200, row p % 200).
inline int offset_of(int p) {
    const int row = p % 200, column = p / 200;
    return (row / 2) * 80 + (row % 2) * 8192 + column;
}

// A PictureBuffer-sized image, every byte `fill`.
inline Bytes image_filled(uint8_t fill) { return Bytes(kPictureBufferBytes, fill); }

// The 16000 row bytes of an image in column order.
inline Bytes positions_of(const Bytes& image) {
    Bytes out(kPicturePositions);
    for (int p = 0; p < kPicturePositions; ++p) out[size_t(p)] = image[size_t(offset_of(p))];
    return out;
}

// An image (every other byte `fill`) whose row bytes in column order are `sequence`.
inline Bytes image_from_positions(const Bytes& sequence, uint8_t fill = 0) {
    Bytes image = image_filled(fill);
    for (int p = 0; p < kPicturePositions; ++p) image[size_t(offset_of(p))] = sequence[size_t(p)];
    return image;
}

// Column-order bytes in which no block of 1..15 bytes is followed by an equal block: p mod 16.
inline Bytes no_repeat_positions() {
    Bytes out(kPicturePositions);
    for (int p = 0; p < kPicturePositions; ++p) out[size_t(p)] = uint8_t(p % 16);
    return out;
}

// A test machine that has built the screen tables and reset the picture subsystem before the body.
struct CodecMachine {
    vorth::testing::TestMachine pc;

    int run(const std::function<void()>& body) {
        return pc.run([&] {
            reset_picture_state();
            build_screen_tables();
            body();
        });
    }
};

// Runs compress on a fresh machine; the stream, and the console text it printed.
inline Bytes compressed(const Bytes& image, int16_t max_block = 15, std::string* console = nullptr) {
    CodecMachine machine;
    Bytes out(kCompressedBufferBytes + 64, 0xEE);
    int16_t length = 0;
    machine.run([&] { length = compress(image.data(), out.data(), max_block); });
    out.resize(size_t(length));
    if (console) *console = machine.pc.host.console_text;
    return out;
}

}  // namespace picture_test
