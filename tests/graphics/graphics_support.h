// graphics_support.h: fixtures for the graphics engine tests: programs with the engine ready, test images.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "support/test_machine.h"

namespace graphics_test {

// Runs body as a program on pc with the engine's tables reset and built and the screen in mode 4; returns
// the program's exit code (0 when body returns).
int run_program(vorth::testing::TestMachine& pc, const std::function<void()>& body);
// The same on a fresh machine of its own.
int run_program(const std::function<void()>& body);

// Virtual seconds since the machine started (inside a run).
double now_seconds();

// The colour number of pixel (x, y) of an image in the bank layout, and setting it.
int pixel(const uint8_t* image, int x, int y);
void set_pixel(uint8_t* image, int x, int y, int colour);
// Offset of byte column c of row y.
int offset_of(int y, int c);

// A distinct-looking byte for every offset of an image (seed picks one of many such images).
uint8_t pattern_byte(int offset, int seed);
// A new zero-filled PictureBuffer, and one filled with pattern bytes throughout (gaps and spare included).
uint8_t* new_image();
uint8_t* new_pattern_image(int seed);
void fill_pattern(uint8_t* image, int seed);
// The screen filled with pattern bytes throughout.
void fill_screen_pattern(int seed);
std::vector<uint8_t> screen_copy();
std::vector<uint8_t> image_copy(const uint8_t* image, int bytes = kPictureBufferBytes);

// A PictureBuffer in the middle of a larger block whose bytes before and after it hold a guard value:
// any write outside the buffer shows up as a changed guard byte.
class GuardedImage {
public:
    explicit GuardedImage(int seed);
    uint8_t* image() const { return image_; }
    // Offsets (relative to the image) of guard bytes that changed.
    std::vector<long> damaged_guards() const;

private:
    static constexpr int kGuardBytes = 70000;
    static constexpr uint8_t kGuard = 0x5A;
    uint8_t* block_;
    uint8_t* image_;
};

// Offsets at which two byte vectors differ.
std::vector<int> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Writes the display as an indexed PNG into the build folder; returns its path.
std::string snapshot(const std::string& name);

}  // namespace graphics_test
