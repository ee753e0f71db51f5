// icons.cpp: the desktop icons: the academy crest of the opening card, square on a CRT's pixels, at the
// usual icon-theme sizes.
#include <algorithm>
#include <cmath>

#include "services/png_io.h"
#include "output.h"

namespace vorth::art {
namespace {

constexpr uint32_t kColours[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
// The crest's box in the opening card: 80 x 67 pixels, square on a 4:3 screen (a pixel is 1.2 times as
// tall as wide).
constexpr int kLeft = 120, kTop = 9, kBoxWidth = 80, kBoxHeight = 67;

// The box scaled to size x size by area: each icon pixel is the mean of the picture's pixels under it.
RgbImage scaled_crest(const Canvas& card, int size) {
    RgbImage icon;
    icon.width = icon.height = size;
    icon.pixels.resize(size_t(size) * size_t(size));
    const double step_x = double(kBoxWidth) / size, step_y = double(kBoxHeight) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double x0 = x * step_x, x1 = x0 + step_x, y0 = y * step_y, y1 = y0 + step_y;
            double sum[3] = {0, 0, 0}, area = 0;
            for (int sy = int(y0); sy < int(std::ceil(y1)); ++sy)
                for (int sx = int(x0); sx < int(std::ceil(x1)); ++sx) {
                    const double w = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) *
                                     (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
                    const uint32_t c = kColours[card.get(kLeft + sx, kTop + sy) & 3];
                    sum[0] += w * double(c >> 16);
                    sum[1] += w * double((c >> 8) & 0xFF);
                    sum[2] += w * double(c & 0xFF);
                    area += w;
                }
            uint32_t pixel = 0;
            for (const double channel : sum) pixel = pixel << 8 | uint32_t(std::lround(channel / area));
            icon.pixels[size_t(y) * size_t(size) + size_t(x)] = pixel;
        }
    return icon;
}

}  // namespace

bool write_icons(const Canvas& card, const std::filesystem::path& directory, std::string& error) {
    for (const int size : kIconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = directory / "hicolor" / name / "apps";
        std::error_code failure;
        std::filesystem::create_directories(folder, failure);
        if (failure) {
            error = "cannot create " + folder.string() + ": " + failure.message();
            return false;
        }
        if (!write_rgb_png(folder / "vorth.png", scaled_crest(card, size), &error)) return false;
    }
    return true;
}

}  // namespace vorth::art
