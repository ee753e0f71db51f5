// icons.cpp: the desktop icons: the academy crest of the opening card, square on a CRT's pixels, on a
// transparent background, at the usual icon-theme sizes.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "output.h"
#include "services/png_io.h"

namespace vorth::art {
namespace {

constexpr uint32_t kColours[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
// The crest's box in the opening card: 80 x 67 pixels, square on a 4:3 screen (a pixel is 1.2 times as
// tall as wide).
constexpr int kLeft = 120, kTop = 9, kBoxWidth = 80, kBoxHeight = 67;
// Specks smaller than this (the stars around the crest) are left out of the icon: at icon sizes they would
// be stray dots beside it.
constexpr int kSmallestPart = 8;

// Which pixels of the box are the crest: the lit pixels (not black) other than specks, and every pixel
// lying between lit ones both in its row and in its column (the black inside the emblem and between its
// lines). The rest is sky and becomes transparent.
std::vector<bool> crest_mask(const Canvas& card) {
    const auto at = [](int x, int y) { return size_t(y) * kBoxWidth + size_t(x); };
    std::vector<bool> lit(size_t(kBoxWidth) * kBoxHeight);
    for (int y = 0; y < kBoxHeight; ++y)
        for (int x = 0; x < kBoxWidth; ++x) lit[at(x, y)] = (card.get(kLeft + x, kTop + y) & 3) != 0;
    // Each part of lit pixels (eight-connected) once; the small ones go dark.
    std::vector<bool> seen(lit.size(), false);
    for (int y = 0; y < kBoxHeight; ++y)
        for (int x = 0; x < kBoxWidth; ++x) {
            if (!lit[at(x, y)] || seen[at(x, y)]) continue;
            std::vector<std::pair<int, int>> part{{x, y}};
            seen[at(x, y)] = true;
            for (size_t next = 0; next < part.size(); ++next) {
                const auto [px, py] = part[next];
                for (int ny = py - 1; ny <= py + 1; ++ny)
                    for (int nx = px - 1; nx <= px + 1; ++nx)
                        if (nx >= 0 && ny >= 0 && nx < kBoxWidth && ny < kBoxHeight && lit[at(nx, ny)] &&
                            !seen[at(nx, ny)]) {
                            seen[at(nx, ny)] = true;
                            part.push_back({nx, ny});
                        }
            }
            if (int(part.size()) < kSmallestPart)
                for (const auto& [px, py] : part) lit[at(px, py)] = false;
        }
    std::vector<int> first_x(kBoxHeight, kBoxWidth), last_x(kBoxHeight, -1);
    std::vector<int> first_y(kBoxWidth, kBoxHeight), last_y(kBoxWidth, -1);
    for (int y = 0; y < kBoxHeight; ++y)
        for (int x = 0; x < kBoxWidth; ++x)
            if (lit[at(x, y)]) {
                first_x[size_t(y)] = std::min(first_x[size_t(y)], x);
                last_x[size_t(y)] = std::max(last_x[size_t(y)], x);
                first_y[size_t(x)] = std::min(first_y[size_t(x)], y);
                last_y[size_t(x)] = std::max(last_y[size_t(x)], y);
            }
    std::vector<bool> crest(lit.size());
    for (int y = 0; y < kBoxHeight; ++y)
        for (int x = 0; x < kBoxWidth; ++x)
            crest[at(x, y)] = lit[at(x, y)] || (x > first_x[size_t(y)] && x < last_x[size_t(y)] &&
                                                y > first_y[size_t(x)] && y < last_y[size_t(x)]);
    return crest;
}

// The box scaled to size x size by area: each icon pixel's opacity is the share of crest under it, its
// colour the mean of that crest's colours (so that no sky darkens the rim).
RgbImage scaled_crest(const Canvas& card, const std::vector<bool>& crest, int size) {
    RgbImage icon;
    icon.width = icon.height = size;
    icon.pixels.resize(size_t(size) * size_t(size));
    icon.alpha.resize(icon.pixels.size());
    const double step_x = double(kBoxWidth) / size, step_y = double(kBoxHeight) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double x0 = x * step_x, x1 = x0 + step_x, y0 = y * step_y, y1 = y0 + step_y;
            double sum[3] = {0, 0, 0}, area = 0, covered = 0;
            for (int sy = int(y0); sy < int(std::ceil(y1)); ++sy)
                for (int sx = int(x0); sx < int(std::ceil(x1)); ++sx) {
                    const double w = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) *
                                     (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
                    area += w;
                    if (!crest[size_t(sy) * kBoxWidth + size_t(sx)]) continue;
                    const uint32_t c = kColours[card.get(kLeft + sx, kTop + sy) & 3];
                    sum[0] += w * double(c >> 16);
                    sum[1] += w * double((c >> 8) & 0xFF);
                    sum[2] += w * double(c & 0xFF);
                    covered += w;
                }
            uint32_t pixel = 0;
            for (const double channel : sum)
                pixel = pixel << 8 | uint32_t(covered > 0 ? std::lround(channel / covered) : 0);
            const size_t index = size_t(y) * size_t(size) + size_t(x);
            icon.pixels[index] = pixel;
            icon.alpha[index] = uint8_t(std::lround(255.0 * covered / area));
        }
    return icon;
}

}  // namespace

bool write_icons(const Canvas& card, const std::filesystem::path& directory, std::string& error) {
    const std::vector<bool> crest = crest_mask(card);
    for (const int size : kIconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = directory / "hicolor" / name / "apps";
        std::error_code failure;
        std::filesystem::create_directories(folder, failure);
        if (failure) {
            error = "cannot create " + folder.string() + ": " + failure.message();
            return false;
        }
        if (!write_rgb_png(folder / "vorth.png", scaled_crest(card, crest, size), &error)) return false;
    }
    return true;
}

bool write_maskable_icon(const Canvas& card, const std::filesystem::path& path, std::string& error) {
    // The safe zone is the circle of 80 % of the icon's width: a square within it is 56 % wide.
    constexpr int kSize = 512, kCrest = 288, kOffset = (kSize - kCrest) / 2;
    const RgbImage crest = scaled_crest(card, crest_mask(card), kCrest);
    RgbImage icon;
    icon.width = icon.height = kSize;
    icon.pixels.assign(size_t(kSize) * kSize, 0);
    for (int y = 0; y < kCrest; ++y)
        for (int x = 0; x < kCrest; ++x) {
            const size_t from = size_t(y) * kCrest + size_t(x);
            const uint32_t c = crest.pixels[from], a = crest.alpha[from];
            uint32_t pixel = 0;
            for (const int shift : {16, 8, 0}) pixel |= (((c >> shift) & 0xFF) * a + 127) / 255 << shift;
            icon.pixels[size_t(y + kOffset) * kSize + size_t(x + kOffset)] = pixel;
        }
    std::error_code failure;
    std::filesystem::create_directories(path.parent_path(), failure);
    if (failure) {
        error = "cannot create " + path.parent_path().string() + ": " + failure.message();
        return false;
    }
    return write_rgb_png(path, icon, &error);
}

}  // namespace vorth::art
