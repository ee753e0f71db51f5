// screen_view.cpp: fitting, prescaling, colouring and screenshots of the machine's display.
#include "hosts/screen_view.h"

#include <algorithm>
#include <cstdio>

namespace vorth {
namespace {

constexpr int kMaxPrescaledWidth = 1920;
constexpr int kMaxPrescaledHeight = 1200;

// The RGB colour of each index that render_indices gives in the current mode.
std::vector<uint32_t> index_colours(const Machine& machine) {
    const auto& cga = Machine::cga_colours();
    if (machine.video_mode() >= 4) {
        std::vector<uint32_t> colours;
        for (uint8_t n : machine.mode4_palette()) colours.push_back(cga[n]);
        return colours;
    }
    return {cga.begin(), cga.end()};
}

// Area-averaging resampler along one axis: for each output position, the source spans it covers and
// their weights, in 1/65536.
struct Span {
    int first;
    std::vector<uint32_t> weights;
};

std::vector<Span> spans(int source, int output) {
    std::vector<Span> result(static_cast<size_t>(output));
    for (int o = 0; o < output; ++o) {
        // The output pixel covers [o, o + 1) * source / output in source pixels; in units of 1/output.
        const int64_t begin = int64_t(o) * source, end = int64_t(o + 1) * source;
        Span& span = result[size_t(o)];
        span.first = int(begin / output);
        for (int64_t s = span.first; s * output < end; ++s) {
            const int64_t covered = std::min(end, (s + 1) * output) - std::max(begin, s * output);
            span.weights.push_back(uint32_t(covered * 65536 / source));
        }
    }
    return result;
}

}  // namespace

ViewRect fit_picture(int window_width, int window_height, int integer_scale) {
    ViewRect rect;
    if (integer_scale > 0) {
        const int k = std::min(window_width / kFrameWidth, window_height / kFrameHeight);
        if (k >= 1) {
            rect.width = k * kFrameWidth;
            rect.height = k * kFrameHeight;
        }
    }
    if (rect.width == 0) {
        if (int64_t(window_width) * kFrameHeight > int64_t(window_height) * kFrameWidth) {
            rect.height = window_height;
            rect.width = int(int64_t(window_height) * kFrameWidth / kFrameHeight);
        } else {
            rect.width = window_width;
            rect.height = int(int64_t(window_width) * kFrameHeight / kFrameWidth);
        }
    }
    rect.x = (window_width - rect.width) / 2;
    rect.y = (window_height - rect.height) / 2;
    return rect;
}

Prescale prescale_for(int source_width, int source_height, const ViewRect& target) {
    auto factor = [](int source, int wanted, int most) {
        const int up = (wanted + source - 1) / source;
        return std::clamp(up, 1, std::max(1, most / source));
    };
    return {factor(source_width, target.width, kMaxPrescaledWidth),
            factor(source_height, target.height, kMaxPrescaledHeight)};
}

void render_display(const Machine& machine, bool blink_on, std::vector<uint8_t>& indices, DisplayPicture& picture) {
    machine.render_indices(indices, picture.width, picture.height, blink_on);
    const std::vector<uint32_t> colours = index_colours(machine);
    picture.pixels.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) picture.pixels[i] = colours[indices[i] % colours.size()];
}

void prescale(const DisplayPicture& picture, Prescale factor, std::vector<uint32_t>& out) {
    const int out_width = picture.width * factor.x;
    out.resize(size_t(out_width) * size_t(picture.height) * size_t(factor.y));
    uint32_t* row = out.data();
    for (int y = 0; y < picture.height; ++y) {
        const uint32_t* source = &picture.pixels[size_t(y) * size_t(picture.width)];
        uint32_t* p = row;
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t argb = 0xFF000000u | source[x];
            for (int i = 0; i < factor.x; ++i) *p++ = argb;
        }
        for (int i = 1; i < factor.y; ++i) std::copy(row, row + out_width, row + size_t(i) * size_t(out_width));
        row += size_t(out_width) * size_t(factor.y);
    }
}

RgbImage screenshot_image(const Machine& machine, bool blink_on) {
    std::vector<uint8_t> indices;
    DisplayPicture picture;
    render_display(machine, blink_on, indices, picture);
    // Whole display pixels across (3 for 320, 2 for 640), and the height that gives 4:3.
    RgbImage image;
    image.width = picture.width * (picture.width >= 640 ? 2 : 3);
    image.height = image.width * 3 / 4;
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    const std::vector<Span> across = spans(picture.width, image.width);
    const std::vector<Span> down = spans(picture.height, image.height);
    for (int y = 0; y < image.height; ++y) {
        const Span& sy = down[size_t(y)];
        for (int x = 0; x < image.width; ++x) {
            const Span& sx = across[size_t(x)];
            uint64_t sum[3] = {0, 0, 0};
            for (size_t j = 0; j < sy.weights.size(); ++j)
                for (size_t i = 0; i < sx.weights.size(); ++i) {
                    const uint32_t c = picture.pixels[size_t(sy.first + int(j)) * size_t(picture.width) +
                                                      size_t(sx.first + int(i))];
                    const uint64_t w = uint64_t(sy.weights[j]) * sx.weights[i];
                    sum[0] += w * ((c >> 16) & 0xFF);
                    sum[1] += w * ((c >> 8) & 0xFF);
                    sum[2] += w * (c & 0xFF);
                }
            auto channel = [](uint64_t v) { return uint32_t(std::min<uint64_t>(255, (v + (1ull << 31)) >> 32)); };
            image.pixels[size_t(y) * size_t(image.width) + size_t(x)] =
                channel(sum[0]) << 16 | channel(sum[1]) << 8 | channel(sum[2]);
        }
    }
    return image;
}

IndexedImage snapshot_image(const Machine& machine) {
    IndexedImage image;
    machine.render_indices(image.pixels, image.width, image.height, true);
    image.palette = index_colours(machine);
    return image;
}

std::filesystem::path fresh_screenshot_path(const std::filesystem::path& directory) {
    std::error_code error;
    for (int n = 1; n <= 9999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "shot%04d.png", n);
        const std::filesystem::path path = directory / name;
        if (!std::filesystem::exists(path, error)) return path;
    }
    return directory / "shot9999.png";
}

}  // namespace vorth
