// crt_picture: the CRT look of a display picture, as the window and the web host draw it with nothing
// glowing from before, for the browser tests to compare the page's CRT canvas with.
// Usage: crt_picture DISPLAY.png WIDTH HEIGHT OUT.png (DISPLAY.png: the display at its own size, RGB).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/crt_look.h"
#include "services/png_io.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: crt_picture DISPLAY.png WIDTH HEIGHT OUT.png\n", stderr);
        return 2;
    }
    vorth::RgbImage display;
    std::string error;
    if (!vorth::read_png(argv[1], display, &error)) {
        std::fprintf(stderr, "crt_picture: %s\n", error.c_str());
        return 1;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        std::fputs("crt_picture: a size of 1 to 8192 pixels each way\n", stderr);
        return 2;
    }
    vorth::DisplayPicture picture;
    picture.width = display.width;
    picture.height = display.height;
    picture.pixels = display.pixels;
    vorth::CrtLook look;
    look.take(picture, width, height, 0);
    vorth::RgbImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height));
    look.write_rows({0, height}, out.pixels.data(), width);
    for (uint32_t& pixel : out.pixels) pixel &= 0xFFFFFF;
    if (!vorth::write_rgb_png(argv[4], out, &error)) {
        std::fprintf(stderr, "crt_picture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
