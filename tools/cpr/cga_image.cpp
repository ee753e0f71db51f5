// cga_image.cpp: pictures between PNG files and the CGA bank layout.
#include "cga_image.h"

#include <cstdio>

#include "services/png_io.h"

namespace vorth::cpr {
namespace {

// Converts pictures between 320 x 200 PNG files and the two-bank CGA layout, where even rows start
// at byte 0 and odd rows at 8192. Both pixel accessors find their byte and shift through the same
// two helpers, so the layout is defined in one place: pixel (5, 3) is in byte 1 * 80 + 8192 + 1 =
// 8273. Writing unpacks the image into one index per pixel; reading checks the size first, then
// checks and packs the pixels one at a time.
size_t byte_offset(int x, int y) { return size_t((y / 2) * 80 + (y % 2) * 8192 + x / 4); }
// The leftmost of a byte's four pixels is in the top two bits: x = 5 gives 6 - 2 * 1 = 4.
int shift_of(int x) { return 6 - 2 * (x % 4); }

std::string colour_text(uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", rgb);
    return text;
}

}  // namespace

uint8_t pixel_of(const std::vector<uint8_t>& image, int x, int y) {
    return uint8_t((image[byte_offset(x, y)] >> shift_of(x)) & 3);
}

void set_pixel(std::vector<uint8_t>& image, int x, int y, uint8_t colour) {
    uint8_t& byte = image[byte_offset(x, y)];
    // The two bits are cleared first so that the old colour does not mix with the new one; the
    // mask on the colour keeps a larger value out of the neighbouring pixels.
    byte = uint8_t((byte & ~(3 << shift_of(x))) | (colour & 3) << shift_of(x));
}

namespace {

IndexedImage picture_png(const std::vector<uint8_t>& image) {
    IndexedImage png;
    png.width = kWidthPixels;
    png.height = kHeightPixels;
    png.palette.assign(std::begin(kPalette1), std::end(kPalette1));
    png.pixels.resize(size_t(kWidthPixels) * kHeightPixels);
    for (int y = 0; y < kHeightPixels; ++y)
        for (int x = 0; x < kWidthPixels; ++x) png.pixels[size_t(y * kWidthPixels + x)] = pixel_of(image, x, y);
    return png;
}

}  // namespace

bool write_picture_png(const std::filesystem::path& path, const std::vector<uint8_t>& image, std::string& error) {
    return write_png(path, picture_png(image), &error);
}

std::string encode_picture_png(const std::vector<uint8_t>& image) { return encode_png(picture_png(image)); }

bool read_picture_png(const std::filesystem::path& path, std::vector<uint8_t>& image, std::string& error) {
    RgbImage png;
    if (!read_png(path, png, &error)) return false;
    if (png.width != kWidthPixels || png.height != kHeightPixels) {
        error = path.string() + " is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                " pixels; a picture is 320 x 200";
        return false;
    }
    // Failures above leave the caller's image untouched; those below leave it partly filled. Bytes
    // 8000..8191 and 16192..16383 belong to no pixel and stay zero.
    image.assign(kCgaImageBytes, 0);
    for (int y = 0; y < kHeightPixels; ++y) {
        for (int x = 0; x < kWidthPixels; ++x) {
            const size_t at = size_t(y * kWidthPixels + x);
            auto where = [&] {
                return path.string() + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            };
            int colour = -1;
            if (png.paletted) {
                // The index is taken as it stands; the file's own palette colours are not
                // compared.
                colour = png.indices[at];
                if (colour > 3) {
                    error = where() + " has palette index " + std::to_string(colour) +
                            "; a picture uses the colour numbers 0..3 as its indices";
                    return false;
                }
            } else {
                for (int c = 0; c < 4; ++c)
                    if (png.pixels[at] == kPalette1[c]) colour = c;
                if (colour < 0) {
                    error = where() + " is " + colour_text(png.pixels[at]) +
                            ", not one of the four colours of palette 1 (#000000 black, #55FFFF light cyan, "
                            "#FF55FF light magenta, #FFFFFF white)";
                    return false;
                }
            }
            set_pixel(image, x, y, uint8_t(colour));
        }
    }
    return true;
}

}  // namespace vorth::cpr
