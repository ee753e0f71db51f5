// png_io.cpp: PNG reading and writing through libpng.
#include "services/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/system_text.h"
#include "services/file_writer.h"
#include "services/message_text.h"

namespace vorth {
namespace {

// Turns images into PNG files and back, with libpng doing the coding. Writing builds the whole
// file in a string, which write_encoded hands to replace_file; an empty string stands for failure
// along that path. Reading checks the signature, has read_png_rows decode the file to 8-bit
// samples, and then unpacks those into 0xRRGGBB pixels. libpng reports errors by a long jump, so
// both functions that drive it set a landing point before their fallible calls and destroy its
// structs there.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// `error` may be null, for a caller that wants only the true or false.
void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// libpng's complaint about a file, kept for our own message instead of printed on standard error. A plain
// array: the long jump that follows passes over destructors.
struct PngComplaint {
    char text[160] = "";
};

// libpng requires that its error handler does not return. Reading passes a PngComplaint, which
// keeps at most 159 characters of the message; writing passes null, so there the text is dropped.
[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
    if (auto* complaint = static_cast<PngComplaint*>(png_get_error_ptr(png)))
        std::snprintf(complaint->text, sizeof complaint->text, "%s", message);
    // Lands at the setjmp of the function that made `png`, which then sees 1 and takes its cleanup
    // branch.
    png_longjmp(png, 1);
}

// Warnings are dropped and the work goes on; with a null handler libpng would print them on
// standard error.
void png_warned(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// The bytes are already in memory. The function must still be given: for a null one libpng falls
// back to its own flush, which takes the io pointer for a FILE.
void no_flush(png_structp) {}

// The PNG file in memory; empty when libpng failed (only out of memory can make it).
std::string encode_rows(int width, int height, int colour_type, const std::vector<png_color>& palette,
                        const std::vector<std::vector<uint8_t>>& rows) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Zero on the first pass, non-zero when png_failed jumps back. Both structs exist by now, so
    // this branch can release them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, append_bytes, no_flush);
    // Always 8 bits a sample, so each row must hold width times channels bytes, and a palette
    // index takes a whole byte.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that precede the
    // pixels.
    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_write_info(png, info);
    // Rows go out from top to bottom. libpng takes their length from the header and cannot see the
    // size of the vector.
    for (const auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

bool write_encoded(const std::filesystem::path& path, const std::string& bytes, std::string* error) {
    // A finished PNG is never empty, so this can only be a failed encoding; replace_file is not
    // reached and the file at `path` is left alone.
    if (bytes.empty()) {
        set_error(error, "out of memory writing " + shown_name(path.string()));
        return false;
    }
    std::string message;
    if (replace_file(path, bytes, message)) return true;
    set_error(error, message);
    return false;
}

}  // namespace

std::string encode_png(const IndexedImage& image) {
    std::vector<png_color> palette;
    for (uint32_t c : image.palette) palette.push_back({png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
    std::vector<std::vector<uint8_t>> rows(size_t(image.height));
    // Row y is the slice from y * width up to (y + 1) * width: at width 320, row 2 is pixels 640
    // to 959. `pixels` must hold width * height indices.
    for (int y = 0; y < image.height; ++y)
        rows[size_t(y)].assign(image.pixels.begin() + long(y) * image.width,
                               image.pixels.begin() + long(y + 1) * image.width);
    return encode_rows(image.width, image.height, PNG_COLOR_TYPE_PALETTE, palette, rows);
}

namespace {

// Alpha is either absent or one value a pixel. encode_rgb_png indexes both arrays by position and
// relies on this.
bool pixels_match(const RgbImage& image) {
    const size_t count = size_t(image.width) * size_t(image.height);
    return image.pixels.size() == count && (image.alpha.empty() || image.alpha.size() == count);
}

}  // namespace

std::string encode_rgb_png(const RgbImage& image) {
    if (!pixels_match(image)) return {};
    const bool with_alpha = !image.alpha.empty();
    const size_t channels = with_alpha ? 4 : 3;
    std::vector<std::vector<uint8_t>> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        auto& row = rows[size_t(y)];
        row.resize(size_t(image.width) * channels);
        for (int x = 0; x < image.width; ++x) {
            // `at` counts pixels, `out` counts bytes within the row: at width 10, x = 3 and y = 2
            // give pixel 23, and byte 9 of the row, or 12 with alpha.
            const size_t at = size_t(y) * size_t(image.width) + size_t(x);
            const uint32_t c = image.pixels[at];
            uint8_t* out = row.data() + size_t(x) * channels;
            out[0] = uint8_t(c >> 16);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c);
            if (with_alpha) out[3] = image.alpha[at];
        }
    }
    return encode_rows(image.width, image.height, with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, {}, rows);
}

bool write_png(const std::filesystem::path& path, const IndexedImage& image, std::string* error) {
    return write_encoded(path, encode_png(image), error);
}

bool write_rgb_png(const std::filesystem::path& path, const RgbImage& image, std::string* error) {
    // Checked here as well as in the encoder, whose empty answer write_encoded would report as out
    // of memory.
    if (!pixels_match(image)) {
        set_error(error, "cannot write " + shown_name(path.string()) + ": the image's pixels do not match its size");
        return false;
    }
    return write_encoded(path, encode_rgb_png(image), error);
}

namespace {

// The rows of a PNG being read, owned outside the function that reads them: libpng reports an error by a
// long jump, which would pass over the destructors of anything made after its landing point.
struct ReadRows {
    std::vector<uint8_t> buffer;
    // Pointers into `buffer`, one a row; resizing `buffer` would leave them dangling.
    std::vector<png_bytep> rows;
};

// Reads the whole PNG into `rows`; false with a message when libpng finds it damaged.
bool read_png_rows(std::FILE* file, const std::filesystem::path& path, RgbImage& image, ReadRows& rows,
                   std::string* error) {
    PngComplaint complaint;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &complaint, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        set_error(error, "out of memory reading " + shown_name(path.string()));
        return false;
    }
    // A failure can come after the size and palette were stored, so `image` counts only when the
    // function returns true.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        set_error(error, shown_name(path.string()) + " is a damaged PNG file (" + complaint.text + ")");
        return false;
    }
    // A damaged or hostile file is refused before libpng allocates for it: no picture of ours is larger than
    // kLargestPngSide, and no chunk is held in memory beyond kLargestPngChunk. The ancillary chunks (text,
    // colour profiles, times) say nothing the pictures need: they are skipped unread, never allocated for,
    // whatever length they claim.
    png_set_user_limits(png, kLargestPngSide, kLargestPngSide);
    png_set_chunk_malloc_max(png, kLargestPngChunk);
    png_set_chunk_cache_max(png, kMostPngChunks);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_init_io(png, file);
    // read_png has already consumed the 8 signature bytes; without this libpng would look for them
    // again at the current position.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colour_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    image.width = int(width);
    image.height = int(height);
    image.paletted = colour_type == PNG_COLOR_TYPE_PALETTE;
    // The caller may pass an image used before; read_png also takes an empty `alpha` to mean three
    // bytes a pixel.
    image.palette.clear();
    image.indices.clear();
    image.alpha.clear();
    if (image.paletted) {
        png_colorp palette = nullptr;
        int entries = 0;
        // The entries belong to libpng and go with its structs, so they are copied out.
        png_get_PLTE(png, info, &palette, &entries);
        for (int i = 0; i < entries; ++i)
            image.palette.push_back(uint32_t(palette[i].red) << 16 | uint32_t(palette[i].green) << 8 | palette[i].blue);
        // Spreads packed indices to a byte each without scaling them: at 4 bits, the byte 0x3A
        // becomes 3 and 10.
        if (depth < 8) png_set_packing(png);
    } else {
        if (depth == 16) png_set_strip_16(png);
        if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        // An alpha channel is kept (icons), one opacity a pixel beside the colours.
        if (colour_type & PNG_COLOR_MASK_ALPHA) image.alpha.resize(size_t(width) * height);
        // Grey levels, unlike indices, are scaled to the full range: a 2-bit 2 becomes 170.
        if (depth < 8 && colour_type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    }
    // Makes the row size below count the conversions: a 16-bit RGB row 10 pixels wide is 60 bytes
    // in the file but 30 after stripping.
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    rows.buffer.resize(row_bytes * height);
    rows.rows.resize(height);
    // Done after the resize, which may move the buffer.
    for (png_uint_32 y = 0; y < height; ++y) rows.rows[y] = rows.buffer.data() + y * row_bytes;
    png_read_image(png, rows.rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool read_png(const std::filesystem::path& path, RgbImage& image, std::string* error) {
    File file(open_path(path, "rb"));
    if (!file) {
        set_error(error, "cannot open " + shown_name(path.string()) + ": " + std::strerror(errno));
        return false;
    }
    uint8_t signature[8];
    // A file shorter than 8 bytes gets the same answer; png_sig_cmp gives 0 for a match.
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8)) {
        set_error(error, shown_name(path.string()) + " is not a PNG file");
        return false;
    }
    ReadRows read;
    if (!read_png_rows(file.get(), path, image, read, error)) return false;
    const auto width = size_t(image.width), height = size_t(image.height);
    const auto& rows = read.rows;
    image.pixels.resize(width * height);
    if (image.paletted) {
        image.indices.resize(width * height);
        for (size_t y = 0; y < height; ++y)
            for (size_t x = 0; x < width; ++x) {
                const uint8_t index = rows[y][x];
                image.indices[y * width + x] = index;
                // An index beyond the palette shows as black, while `indices` keeps the number as
                // read.
                image.pixels[y * width + x] = index < image.palette.size() ? image.palette[index] : 0;
            }
    } else {
        const bool with_alpha = !image.alpha.empty();
        const size_t channels = with_alpha ? 4 : 3;
        for (size_t y = 0; y < height; ++y)
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* p = rows[y] + x * channels;
                // The bytes 0x10, 0x20, 0x30 become 0x102030, the same order that encode_rgb_png
                // takes apart.
                image.pixels[y * width + x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                if (with_alpha) image.alpha[y * width + x] = p[3];
            }
    }
    return true;
}

}  // namespace vorth
