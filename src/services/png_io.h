// png_io.h: paletted PNG files for snapshots, screenshots and the picture tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorth {

// An 8-bit image: one palette index (or, for read_png of a truecolour file, nothing) per pixel.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;     // width * height palette indices
    std::vector<uint32_t> palette;   // 0xRRGGBB per entry
};

// Writes an 8-bit paletted PNG with exactly image.palette.size() entries. False with a message on failure.
bool write_png(const std::filesystem::path& path, const IndexedImage& image, std::string* error = nullptr);

// An RGB image, 0xRRGGBB per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool paletted = false;           // the file was paletted; then `indices` and `palette` hold it as stored
    std::vector<uint8_t> indices;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> alpha;      // one opacity per pixel (255 opaque) when the file has an alpha channel
};

// Reads any PNG. False with a message on failure.
bool read_png(const std::filesystem::path& path, RgbImage& image, std::string* error = nullptr);

// Writes an RGB PNG (screenshots scaled to the display's shape), or an RGB PNG with an alpha channel when
// image.alpha holds one opacity per pixel (icons).
bool write_rgb_png(const std::filesystem::path& path, const RgbImage& image, std::string* error = nullptr);

}  // namespace vorth
