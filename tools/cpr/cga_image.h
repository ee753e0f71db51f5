// cga_image.h: 320 x 200 four-colour pictures between PNG files and images in the CGA bank layout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorth::cpr {

constexpr int kWidthPixels = 320;
constexpr int kHeightPixels = 200;
constexpr size_t kCgaImageBytes = 16384;

// Palette 1 of mode 4 after the mode set: black, light cyan, light magenta, white.
constexpr uint32_t kPalette1[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};

// Colour number 0..3 of pixel (x, y) of an image in the bank layout, and the reverse.
uint8_t pixel_of(const std::vector<uint8_t>& image, int x, int y);
void set_pixel(std::vector<uint8_t>& image, int x, int y, uint8_t colour);

// Writes the image as an 8-bit paletted PNG, index = colour number. False with a message on failure.
bool write_picture_png(const std::filesystem::path& path, const std::vector<uint8_t>& image, std::string& error);
// The same PNG as the bytes of its file (empty when out of memory).
std::string encode_picture_png(const std::vector<uint8_t>& image);
// Reads a 320 x 200 PNG of at most four colours into a zero-filled image: a paletted file's indices are the
// colour numbers (0..3 only); other files must use exactly the four colours of palette 1. False with a
// message naming the first offending pixel otherwise.
bool read_picture_png(const std::filesystem::path& path, std::vector<uint8_t>& image, std::string& error);

}  // namespace vorth::cpr
