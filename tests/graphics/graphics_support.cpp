// graphics_support.cpp: fixtures for the graphics engine tests.
#include "graphics_support.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "services/png_io.h"

namespace graphics_test {

// The set-up runs inside the machine's run, ahead of body, so the clock need not read zero when
// body starts; a test times a stretch by subtracting two now_seconds() readings.
int run_program(vorth::testing::TestMachine& pc, const std::function<void()>& body) {
    return pc.run([&] {
        reset_graphics_state();
        build_screen_tables();
        set_video_mode(4);
        select_palette(1);
        body();
    });
}

int run_program(const std::function<void()>& body) {
    vorth::testing::TestMachine pc;
    return run_program(pc, body);
}

double now_seconds() { return vorth::current_machine().now_seconds(); }

// Even rows lie in the first bank and odd rows 8192 bytes on, 80 bytes a row: row 21, column 10 is
// 10 * 80 + 8192 + 10 = 9002. Nothing is range-checked.
int offset_of(int y, int c) { return (y / 2) * 80 + (y % 2) * 8192 + c; }

// Four pixels share a byte, the leftmost in the top two bits: x = 5 is in byte column 1, shifted
// down by 4.
int pixel(const uint8_t* image, int x, int y) { return (image[offset_of(y, x / 4)] >> (6 - 2 * (x % 4))) & 3; }

void set_pixel(uint8_t* image, int x, int y, int colour) {
    uint8_t& b = image[offset_of(y, x / 4)];
    const int shift = 6 - 2 * (x % 4);
    // The other three pixels of the byte are kept, and colour is cut to two bits, so 5 is stored
    // as 1.
    b = uint8_t((b & ~(3 << shift)) | ((colour & 3) << shift));
}

// The mixing is in unsigned 32-bit arithmetic, where overflow wraps, so a given offset and seed
// yield the same byte in every run.
uint8_t pattern_byte(int offset, int seed) {
    uint32_t h = uint32_t(offset) * 2654435761u + uint32_t(seed) * 40503u + 12345u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return uint8_t(h);
}

void fill_pattern(uint8_t* image, int seed) {
    for (int o = 0; o < kPictureBufferBytes; ++o) image[o] = pattern_byte(o, seed);
}

uint8_t* new_image() { return static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes)); }

uint8_t* new_pattern_image(int seed) {
    uint8_t* image = new_image();
    fill_pattern(image, seed);
    return image;
}

void fill_screen_pattern(int seed) {
    uint8_t* screen = pc_screen_memory();
    for (int o = 0; o < kScreenBytes; ++o) screen[o] = pattern_byte(o, seed);
}

std::vector<uint8_t> screen_copy() {
    const uint8_t* screen = pc_screen_memory();
    return {screen, screen + kScreenBytes};
}

std::vector<uint8_t> image_copy(const uint8_t* image, int bytes) { return {image, image + bytes}; }

// The guard value goes over the whole block first, then the pattern overwrites the middle. Each
// guard is 70000 bytes, more than a 16-bit offset can span.
GuardedImage::GuardedImage(int seed) {
    block_ = static_cast<uint8_t*>(pc_farcalloc(2 * kGuardBytes + kPictureBufferBytes));
    for (int i = 0; i < 2 * kGuardBytes + kPictureBufferBytes; ++i) block_[i] = kGuard;
    image_ = block_ + kGuardBytes;
    fill_pattern(image_, seed);
}

std::vector<long> GuardedImage::damaged_guards() const {
    std::vector<long> damaged;
    for (long i = 0; i < 2L * kGuardBytes + kPictureBufferBytes; ++i) {
        if (i >= kGuardBytes && i < kGuardBytes + kPictureBufferBytes) continue;
        // Offsets before the picture come out negative: index 69999 is reported as -1.
        if (block_[i] != kGuard) damaged.push_back(i - kGuardBytes);
    }
    return damaged;
}

std::vector<int> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<int> at;
    // Only the common length is compared.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) at.push_back(int(i));
    return at;
}

std::string snapshot(const std::string& name) {
    auto& machine = vorth::current_machine();
    vorth::IndexedImage image;
    machine.render_indices(image.pixels, image.width, image.height);
    for (uint8_t colour : machine.mode4_palette()) image.palette.push_back(vorth::Machine::cga_colours()[colour]);
    const std::string path = std::string(VORTH_BUILD_DIR) + "/" + name;
    std::string error;
    // A failed write fails the test without stopping it, and the path is still returned.
    EXPECT_TRUE(vorth::write_png(path, image, &error)) << error;
    return path;
}

}  // namespace graphics_test
