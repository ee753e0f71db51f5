// screen_view.cpp: fitting, prescaling, colouring and screenshots of the machine's display.
#include "hosts/screen_view.h"

#include <algorithm>
#include <cstdio>

namespace vorth {
namespace {

// The RGB colour of each index that render_indices gives in the current mode.
std::vector<uint32_t> index_colours(const Machine& machine) {
    const auto& cga = Machine::cga_colours();
    if (machine.video_mode() >= 4) {
        std::vector<uint32_t> colours;
        // From mode 4 up an index picks an entry of the mode's palette, and that entry is itself a
        // CGA colour number; in the lower modes the index is the CGA colour number directly.
        for (uint8_t n : machine.mode4_palette()) colours.push_back(cga[n]);
        return colours;
    }
    return {cga.begin(), cga.end()};
}

}  // namespace

ViewRect fit_picture(int window_width, int window_height, int integer_scale) {
    ViewRect rect;
    if (integer_scale > 0) {
        // The tighter direction decides: a 1000 x 800 window gives min(3, 3) = 3 and a 960 x 720
        // picture, one of 640 x 400 gives min(2, 1) = 1. With k at 0 the width stays 0, which
        // sends the window on to the plain fit below.
        const int k = std::min(window_width / kFrameWidth, window_height / kFrameHeight);
        if (k >= 1) {
            rect.width = k * kFrameWidth;
            rect.height = k * kFrameHeight;
        }
    }
    if (rect.width == 0) {
        // Compares the two aspect ratios by cross-multiplying, in 64 bits so the products cannot
        // overflow. A 1920 x 1080 window gives 460800 > 345600: it is wider than 4:3, so the
        // height is kept, the width becomes 1440 and x becomes 240.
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

void render_display(const Machine& machine, bool blink_on, std::vector<uint8_t>& indices, DisplayPicture& picture) {
    // `indices` is the caller's work buffer, so repeated calls can reuse its memory. This call
    // also sets the picture's size, and the pixels are then sized to match the indices.
    machine.render_indices(indices, picture.width, picture.height, blink_on);
    const std::vector<uint32_t> colours = index_colours(machine);
    picture.pixels.resize(indices.size());
    // The remainder keeps the lookup inside the table whatever index arrives.
    for (size_t i = 0; i < indices.size(); ++i) picture.pixels[i] = colours[indices[i] % colours.size()];
}

// Lists, for each output pixel, the first source pixel it touches and the share of each one
// covered, in 1/65536. From 200 to 720, output pixel 3 covers 600 to 800 in units of 1/720: 120
// units of source pixel 0 and 80 of pixel 1, so the weights are 39321 and 26214, and the last is
// raised by 1. Both sizes must be above 0.
std::vector<AreaScaler::Span> AreaScaler::spans(int source, int output) {
    std::vector<Span> result(static_cast<size_t>(output));
    for (int o = 0; o < output; ++o) {
        // The output pixel covers [o, o + 1) * source / output display pixels; counted in 1/output.
        const int64_t begin = int64_t(o) * source, end = int64_t(o + 1) * source;
        Span& span = result[size_t(o)];
        span.first = int(begin / output);
        uint32_t total = 0;
        for (int64_t s = span.first; s * output < end; ++s) {
            const int64_t covered = std::min(end, (s + 1) * output) - std::max(begin, s * output);
            span.weights.push_back(uint32_t(covered * 65536 / source));
            total += span.weights.back();
        }
        span.weights.back() += 65536 - total;  // rounding: the weights add up exactly
    }
    return result;
}

void AreaScaler::prepare(int source_width, int source_height, int width, int height) {
    // The span tables depend on these four sizes alone, so they are rebuilt only when one changes
    // and a series of equal-sized pictures reuses them.
    if (source_width == source_width_ && source_height == source_height_ && width == width_ && height == height_)
        return;
    source_width_ = source_width;
    source_height_ = source_height;
    width_ = width;
    height_ = height;
    across_ = spans(source_width, width);
    down_ = spans(source_height, height);
    // Holds the picture between the two passes: already at the output width, still at the
    // display's height.
    rows_.resize(size_t(source_height) * size_t(width));
}

namespace {

// Sums weighted colours channel by channel; weights in 1/65536.
struct Mix {
    uint64_t r = 0, g = 0, b = 0;
    void add(uint32_t c, uint64_t w) {
        r += w * ((c >> 16) & 0xFF);
        g += w * ((c >> 8) & 0xFF);
        b += w * (c & 0xFF);
    }
    uint32_t colour() const {
        // Adding 32768, half of the weight unit, rounds to the nearest value instead of down.
        auto channel = [](uint64_t v) { return uint32_t(std::min<uint64_t>(255, (v + 32768) >> 16)); };
        return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
};

}  // namespace

// Scales in two passes, first across into rows_, then down into `out`, so each pass needs only
// one-dimensional weights. `pitch` is counted in pixels, not bytes, and may exceed `width`.
void AreaScaler::scale(const DisplayPicture& picture, int width, int height, uint32_t* out, int pitch) {
    prepare(picture.width, picture.height, width, height);
    // Across: every display row once.
    for (int y = 0; y < picture.height; ++y) {
        const uint32_t* source = &picture.pixels[size_t(y) * size_t(picture.width)];
        uint32_t* row = &rows_[size_t(y) * size_t(width)];
        for (int x = 0; x < width; ++x) {
            const Span& span = across_[size_t(x)];
            // A single weight is the full 65536, so the colour is copied without mixing. The
            // display's pixels carry no alpha, so it is added here.
            if (span.weights.size() == 1) {
                row[x] = 0xFF000000u | source[span.first];
                continue;
            }
            Mix mix;
            for (size_t i = 0; i < span.weights.size(); ++i) mix.add(source[span.first + int(i)], span.weights[i]);
            row[x] = mix.colour();
        }
    }
    // Down: most output rows lie within one display row and are copies.
    for (int y = 0; y < height; ++y) {
        const Span& span = down_[size_t(y)];
        uint32_t* target = out + size_t(y) * size_t(pitch);
        // Points at the span's first row in rows_; the mixing below reaches the following rows in
        // steps of `width`.
        const uint32_t* first = &rows_[size_t(span.first) * size_t(width)];
        if (span.weights.size() == 1) {
            std::copy(first, first + width, target);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            Mix mix;
            for (size_t j = 0; j < span.weights.size(); ++j)
                mix.add(first[size_t(j) * size_t(width) + size_t(x)], span.weights[j]);
            target[x] = mix.colour();
        }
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
    AreaScaler scaler;
    scaler.scale(picture, image.width, image.height, image.pixels.data(), image.width);
    // The scaler sets an opaque alpha byte; it is cleared here to leave plain 0xRRGGBB values.
    for (uint32_t& pixel : image.pixels) pixel &= 0xFFFFFF;
    return image;
}

IndexedImage snapshot_image(const Machine& machine) {
    IndexedImage image;
    // The blink phase is fixed, so a snapshot does not depend on the moment within the blink at
    // which it is taken.
    machine.render_indices(image.pixels, image.width, image.height, true);
    image.palette = index_colours(machine);
    return image;
}

std::filesystem::path fresh_screenshot_path(const std::filesystem::path& directory) {
    std::error_code error;
    // Takes the lowest free number, so gaps are filled: with shot0001.png and shot0003.png present
    // the result is shot0002.png.
    for (int n = 1; n <= 9999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "shot%04d.png", n);
        const std::filesystem::path path = directory / name;
        if (!std::filesystem::exists(path, error)) return path;
    }
    return directory / "shot9999.png";
}

}  // namespace vorth
