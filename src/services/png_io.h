// png_io.h: paletted PNG files for snapshots, screenshots and the picture tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorth {

// An 8-bit image: one palette index (or, for read_png of a truecolour file, nothing) per pixel.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;    // width * height palette indices
    std::vector<uint32_t> palette;  // 0xRRGGBB per entry
};

// The largest width and height read_png accepts, the most bytes of one chunk it holds in memory and the
// most ancillary chunks it keeps: a file beyond them is refused at once, whatever it claims.
inline constexpr unsigned kLargestPngSide = 4096;
inline constexpr size_t kLargestPngChunk = 1 << 20;
inline constexpr unsigned kMostPngChunks = 64;

// An 8-bit paletted PNG with exactly image.palette.size() entries, as the bytes of its file (empty when out
// of memory).
std::string encode_png(const IndexedImage& image);

// Writes an 8-bit paletted PNG with exactly image.palette.size() entries, replacing `path` whole (a link
// there is replaced, not followed). False with a message on failure.
bool write_png(const std::filesystem::path& path, const IndexedImage& image, std::string* error = nullptr);

// An RGB image, 0xRRGGBB per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool paletted = false;  // the file was paletted; then `indices` and `palette` hold it as stored
    std::vector<uint8_t> indices;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> alpha;  // one opacity per pixel (255 opaque) when the file has an alpha channel
};

// Reads any PNG. False with a message on failure.
bool read_png(const std::filesystem::path& path, RgbImage& image, std::string* error = nullptr);

// An RGB PNG's bytes (with an alpha channel when image.alpha holds one opacity per pixel); empty when out
// of memory or when the pixels do not match the size.
std::string encode_rgb_png(const RgbImage& image);

// Writes an RGB PNG (screenshots scaled to the display's shape), or an RGB PNG with an alpha channel when
// image.alpha holds one opacity per pixel (icons).
bool write_rgb_png(const std::filesystem::path& path, const RgbImage& image, std::string* error = nullptr);

}  // namespace vorth
