// screen_view.h: how the machine's display is shown on a modern screen: the 4:3 shape of a CRT, the fit
// into a window, sharp integer prescaling, colours, and the screenshot images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "hosts/png_io.h"
#include "platform/machine.h"

namespace vorth {

// The picture's frame at scale 1: 4:3, as a 320 x 200 display was shown on a CRT.
constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;

struct ViewRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ViewRect&) const = default;
};

// Where the picture goes in a window of the given size: the largest 4:3 rectangle, centred (letterboxed).
// With `integer_scale` (any value above 0) only whole multiples of 320 x 240 are used, the largest that
// fits; a window smaller than 320 x 240 gets the plain fit.
ViewRect fit_picture(int window_width, int window_height, int integer_scale);

// Whole-number factors by which a source picture is enlarged (each pixel repeated) before it is smoothly
// scaled to `target`: at least the target's size, so the final scaling only blends the edges of the
// enlarged pixels and they stay sharp; at most about 1920 x 1200, to bound the memory.
struct Prescale {
    int x = 1, y = 1;
    bool operator==(const Prescale&) const = default;
};
Prescale prescale_for(int source_width, int source_height, const ViewRect& target);

// The display of the machine as 0xRRGGBB pixels of its own size (320 x 200 or 640 x 200), `blink_on`
// being the phase of the text cursor and blinking characters.
struct DisplayPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
void render_display(const Machine& machine, bool blink_on, std::vector<uint8_t>& indices, DisplayPicture& picture);

// Enlarges each pixel to factor.x by factor.y (into ARGB with opaque alpha).
void prescale(const DisplayPicture& picture, Prescale factor, std::vector<uint32_t>& out);

// The display at the 4:3 shape in whole pixels: 960 x 720 for the 320 x 200 graphics mode, 1280 x 960 for
// the 640 x 200 text mode, each output pixel the area average of the display pixels it covers.
RgbImage screenshot_image(const Machine& machine, bool blink_on);

// The display as an 8-bit paletted image (the index is the colour number of the mode), for snapshots.
IndexedImage snapshot_image(const Machine& machine);

// A name "shotNNNN.png" that does not yet exist in `directory`.
std::filesystem::path fresh_screenshot_path(const std::filesystem::path& directory);

}  // namespace vorth
