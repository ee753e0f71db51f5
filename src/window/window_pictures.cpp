// window_pictures.cpp: the player's pictures of the session: F12's screenshot of the display at 4:3, and
// Shift+F12's picture of the window as it shows the display (without the run's mark), each a fresh PNG in
// the game directory.
#include <algorithm>
#include <cstdio>

#include "services/pacer.h"
#include "window/window_sdl.h"

namespace vorth::window {

// Draws from the machine's state alone and never asks the window, so the look, the run's mark and
// the window's size play no part in this picture.
std::filesystem::path screenshot(const Machine& machine) {
    std::string error;
    const std::string png = encode_rgb_png(screenshot_image(machine, blink_on(machine)));
    // An empty PNG skips the save and leaves `error` empty, which is why the message below picks
    // its reason by `png` first.
    const std::filesystem::path path =
        png.empty() ? std::filesystem::path() : save_screenshot(machine.config().directory, png, error);
    if (path.empty()) {
        std::fprintf(stderr, "vorth: no screenshot: %s\n", png.empty() ? "out of memory" : error.c_str());
        return {};
    }
    std::fprintf(stderr, "vorth: screenshot %s\n", path.string().c_str());
    return path;
}

std::filesystem::path window_picture(Display& display, const Machine& machine) {
    RgbImage window;
    const ViewRect rect = display.picture_rect();
    // The copy below checks no bounds, so the picture's rectangle must be non-empty and lie wholly
    // inside the image just read.
    if (!display.capture(machine, blink_on(machine), window, false) || rect.width <= 0 || rect.height <= 0 ||
        rect.x + rect.width > window.width || rect.y + rect.height > window.height) {
        std::fprintf(stderr, "vorth: no picture of the window: it could not be read\n");
        return {};
    }
    RgbImage image;
    image.width = rect.width;
    image.height = rect.height;
    image.pixels.resize(size_t(rect.width) * size_t(rect.height));
    // Rows go one by one because the two images differ in row length: in a window 1000 pixels wide
    // with the picture at x 20, y 10, row 0 is read from index 10020 and row 1 from 11020, written
    // to 0 and `rect.width`.
    for (int y = 0; y < rect.height; ++y)
        std::copy_n(&window.pixels[size_t(rect.y + y) * size_t(window.width) + size_t(rect.x)], rect.width,
                    &image.pixels[size_t(y) * size_t(rect.width)]);
    std::string error;
    const std::string png = encode_rgb_png(image);
    const std::filesystem::path path =
        png.empty() ? std::filesystem::path() : save_screenshot(machine.config().directory, png, error, "window");
    if (path.empty()) {
        std::fprintf(stderr, "vorth: no picture of the window: %s\n", png.empty() ? "out of memory" : error.c_str());
        return {};
    }
    std::fprintf(stderr, "vorth: picture of the window %s\n", path.string().c_str());
    return path;
}

}  // namespace vorth::window
