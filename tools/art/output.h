// output.h: what the data generator writes: compressed pictures, dissolve orders, previews, and the
// hand-made PNG pictures it reads in place of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "canvas.h"

namespace vorth::art {

// Fixed seeds: the two dissolve orders are the same bytes on every build.
constexpr uint32_t kTitleOrderSeed = 0x56524E44;  // rnd.dat
constexpr uint32_t kMenuOrderSeed = 0x4D454E55;   // rnd2.dat

// A dissolve-order file: a permutation of 0..7999 drawn from the seed, as 8000 little-endian 16-bit words.
std::vector<uint8_t> dissolve_order_file(uint32_t seed);

// The ".cpr" stream of a picture, made by the game's own encoder on an emulated machine and checked by
// decoding it again with the game's decoder. False with a message when that fails.
bool encode_picture(const Canvas& canvas, std::vector<uint8_t>& stream, std::string& error);

// The picture as an 8-bit paletted PNG: index = colour number, palette 1 colours; `zoom` times larger for
// looking at details.
bool write_preview(const std::filesystem::path& path, const Canvas& canvas, std::string& error, int zoom = 1);

// Reads a hand-made picture: 320 x 200, paletted with indices 0..3 (index = colour number), or any other
// PNG whose every pixel is exactly one of the four palette colours. Empty with a message otherwise.
std::optional<Canvas> read_picture_png(const std::filesystem::path& path, std::string& error);

// The icon sizes of a desktop icon theme; the web app manifest takes 192 and 512.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 192, 256, 512};

// The desktop icons, the academy crest from the opening card (`card`, the title sheet), written as an
// icon theme's tree: DIR/hicolor/NxN/apps/vorth.png for each size.
bool write_icons(const Canvas& card, const std::filesystem::path& directory, std::string& error);
// The web app's maskable icon, 512 x 512: the crest within the middle of an opaque black square, where
// any shape the system cuts the icon to leaves it whole.
bool write_maskable_icon(const Canvas& card, const std::filesystem::path& path, std::string& error);

bool write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace vorth::art
