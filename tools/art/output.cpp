// output.cpp: encoding pictures with the game's codec, dissolve orders, previews and hand-made PNG input.
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "platform/machine.h"
#include "services/png_io.h"

namespace vorth::art {

namespace {
// Indexed by colour number, packed as 0xRRGGBB. write_preview stores it as the PNG palette and
// read_picture_png matches true-colour pixels against it, so changing an entry also changes which
// hand-made pictures are accepted.
constexpr uint32_t kPalette[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
}

std::vector<uint8_t> dissolve_order_file(uint32_t seed) {
    std::vector<uint16_t> order(8000);
    std::iota(order.begin(), order.end(), uint16_t(0));
    Random random(seed);
    // A Fisher-Yates shuffle: swapping keeps every value exactly once. The bound is i + 1 so that
    // an entry may also stay where it is. The number and order of the draws decide the bytes for a
    // given seed.
    for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[random.below(uint32_t(i + 1))]);
    std::vector<uint8_t> bytes;
    bytes.reserve(16000);
    for (uint16_t entry : order) {
        // Low byte first whatever the host's byte order: 7999 is 0x1F3F and is stored as 3F 1F.
        bytes.push_back(uint8_t(entry & 0xFF));
        bytes.push_back(uint8_t(entry >> 8));
    }
    return bytes;
}

bool encode_picture(const Canvas& canvas, std::vector<uint8_t>& stream, std::string& error) {
    // compress is game code: it runs as a program on an emulated machine of its own (its statistics go to
    // that machine's console, which nobody watches).
    auto image = to_cga(canvas);
    std::vector<uint8_t> out(kCompressedBufferBytes, 0);
    std::vector<uint8_t> decoded(kPictureBufferBytes, 0);
    int16_t written = 0, count = 0;
    Machine machine(MachineConfig{});
    const int status = machine.run([&] {
        reset_graphics_state();
        reset_picture_state();
        build_screen_tables();
        written = compress(image.data(), out.data(), kMaxBlockLength);
        // A negative length would turn into a huge size_t, so a bad one skips decoding; count then
        // stays 0 and the check after the run rejects the picture.
        if (written > 0 && written <= kCompressedBufferBytes)
            count = uncompress(out.data(), size_t(written), decoded.data());
        return 0;
    });
    if (status != 0) {
        error = "the encoder's run ended with status " + std::to_string(status);
        return false;
    }
    if (written <= 0 || written > kCompressedBufferBytes || count != kPicturePositions) {
        error = "the encoded picture does not decode to 16000 positions";
        return false;
    }
    for (int y = 0; y < kHeight; ++y) {
        // CGA memory layout: even rows start at 0 and odd rows at 8192, 80 bytes each, so row 3
        // starts at 80 + 8192 = 8272. Comparing by rows leaves out the 192 bytes after each bank's
        // 8000, which hold no pixels.
        const int row = (y / 2) * 80 + (y % 2) * 8192;
        if (!std::equal(image.begin() + row, image.begin() + row + 80, decoded.begin() + row)) {
            error = "row " + std::to_string(y) + " does not decode to the same bytes";
            return false;
        }
    }
    // Assigned only after every check, so on failure the caller's stream keeps its old contents.
    stream.assign(out.begin(), out.begin() + written);
    return true;
}

bool write_preview(const std::filesystem::path& path, const Canvas& canvas, std::string& error, int zoom) {
    IndexedImage image;
    image.width = kWidth * zoom;
    image.height = kHeight * zoom;
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    // Integer division repeats each canvas pixel: at zoom 3, output columns 6 to 8 all read canvas
    // column 2.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[size_t(y * image.width + x)] = canvas.get(x / zoom, y / zoom);
    image.palette.assign(std::begin(kPalette), std::end(kPalette));
    return write_png(path, image, &error);
}

std::optional<Canvas> read_picture_png(const std::filesystem::path& path, std::string& error) {
    RgbImage image;
    if (!read_png(path, image, &error)) return std::nullopt;
    // The loop below indexes kPixels entries, so the size has to be settled first.
    if (image.width != kWidth || image.height != kHeight) {
        error = path.string() + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels; a picture must be 320 x 200";
        return std::nullopt;
    }
    Canvas canvas;
    for (int i = 0; i < kPixels; ++i) {
        int colour = -1;
        // Indices are taken as colour numbers directly; the PNG's own palette is not consulted.
        if (image.paletted) {
            if (image.indices[size_t(i)] < 4) colour = image.indices[size_t(i)];
        } else {
            // The mask drops the top byte, and the rest must match exactly: 0x55FFFE matches
            // nothing and leaves colour at -1.
            for (int c = 0; c < 4; ++c)
                if ((image.pixels[size_t(i)] & 0xFFFFFF) == kPalette[c]) colour = c;
        }
        if (colour < 0) {
            error = path.string() + ": pixel (" + std::to_string(i % kWidth) + ", " + std::to_string(i / kWidth) +
                    ") is not one of the four colours (" +
                    (image.paletted ? "palette index above 3" : "use black, 55FFFF, FF55FF or white") + ")";
            return std::nullopt;
        }
        canvas.pixels[size_t(i)] = uint8_t(colour);
    }
    return canvas;
}

bool write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
    errno = 0;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Saved at once because fclose may change errno; the message below uses this value when the
    // write fell short, and the close's own errno otherwise.
    const int reason = errno;
    // What is still buffered goes out at the close: a full disk shows there.
    if (std::fclose(out) != 0 || !written) {
        error = "cannot write " + path.string() + ": " + std::strerror(written ? errno : reason);
        return false;
    }
    return true;
}

}  // namespace vorth::art
