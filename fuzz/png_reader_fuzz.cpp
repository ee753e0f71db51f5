// png_reader_fuzz.cpp: the PNG reader, and the picture tool's reading of a picture on top of it, on
// arbitrary files. Whatever it accepts is whole: a pixel for every place, and an index for every pixel of a
// paletted file; whatever it refuses it refuses with a message, and nothing leaks on the way.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cga_image.h"
#include "services/png_io.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The input as a file the readers can open by name, in memory.
std::string file_with(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("png", 0);
    check(fd >= 0);
    check(ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == ssize_t(size));
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = file_with(data, size);
    vorth::RgbImage image;
    std::string error;
    if (vorth::read_png(path, image, &error)) {
        const auto pixels = size_t(image.width) * size_t(image.height);
        check(image.pixels.size() == pixels);
        check(image.paletted ? image.indices.size() == pixels : image.indices.empty());
    } else {
        check(!error.empty());
    }
    std::vector<uint8_t> picture;
    error.clear();
    if (vorth::cpr::read_picture_png(path, picture, error)) {
        check(picture.size() == vorth::cpr::kCgaImageBytes);
        for (int y = 0; y < vorth::cpr::kHeightPixels; ++y)
            for (int x = 0; x < vorth::cpr::kWidthPixels; ++x) check(vorth::cpr::pixel_of(picture, x, y) < 4);
    } else {
        check(!error.empty());
    }
    return 0;
}
