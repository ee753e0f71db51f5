// cpr_tool_test.cpp: vorth-cpr as its users run it: encode and decode round trips in PNG and raw form,
// the pictures it refuses, info on sound and damaged streams, and its exit statuses.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "services/png_io.h"
#include "support/test_machine.h"
#include "support/tool_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CprTool : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = std::filesystem::path(VORTH_BUILD_DIR) / "vorth-cpr";
        if (!std::filesystem::exists(tool_)) GTEST_SKIP() << "vorth-cpr is not built";
    }

    // Runs the tool in the test's directory; its exit status, with its stdout and stderr in out_ and err_.
    int run(const std::string& arguments) {
        const vorth::testing::ToolRun result = vorth::testing::run_tool(dir_.directory, tool_, arguments);
        out_ = result.out;
        err_ = result.err;
        return result.status;
    }

    std::string text(const std::string& name) const {
        const Bytes bytes = dir_.read_file(name);
        return {bytes.begin(), bytes.end()};
    }
    std::filesystem::path path(const std::string& name) const { return dir_.directory / name; }

    vorth::testing::TestMachine dir_;  // only its fresh directory is used
    std::filesystem::path tool_;
    std::string out_, err_;
};

// A picture of colour numbers, 320 x 200: stripes, a gradient of runs and a patch of noise.
std::vector<uint8_t> test_pixels() {
    std::vector<uint8_t> pixels(320 * 200);
    std::mt19937 random(7);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t c = uint8_t((x / 40 + y / 50) % 4);
            if (x > 200 && y > 120) c = uint8_t(random() % 4);
            pixels[size_t(y * 320 + x)] = c;
        }
    return pixels;
}

// The same picture in the CGA bank layout, as the game holds it.
Bytes bank_layout(const std::vector<uint8_t>& pixels) {
    Bytes image(16384, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            image[size_t((y / 2) * 80 + (y % 2) * 8192 + x / 4)] |=
                uint8_t(pixels[size_t(y * 320 + x)] << (6 - 2 * (x % 4)));
    return image;
}

constexpr uint32_t kPalette1[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};

void write_paletted(const std::filesystem::path& file, const std::vector<uint8_t>& pixels, int width = 320,
                    int height = 200, int entries = 4) {
    vorth::IndexedImage png;
    png.width = width;
    png.height = height;
    png.pixels = pixels;
    for (int i = 0; i < entries; ++i) png.palette.push_back(i < 4 ? kPalette1[i] : 0x123456);
    ASSERT_TRUE(vorth::write_png(file, png));
}

void write_truecolour(const std::filesystem::path& file, const std::vector<uint8_t>& pixels,
                      uint32_t odd_colour_at_100_50 = 0xFFFFFFFF) {
    vorth::RgbImage png;
    png.width = 320;
    png.height = 200;
    for (uint8_t c : pixels) png.pixels.push_back(kPalette1[c]);
    if (odd_colour_at_100_50 != 0xFFFFFFFF) png.pixels[50 * 320 + 100] = odd_colour_at_100_50;
    ASSERT_TRUE(vorth::write_rgb_png(file, png));
}

// The stream the game's own compress gives for an image.
Bytes game_compress(const Bytes& image, int16_t max_block) {
    vorth::testing::TestMachine pc;
    Bytes buffer(image), out(kCompressedBufferBytes);
    buffer.resize(kPictureBufferBytes, 0);
    int16_t length = 0;
    pc.run([&] {
        build_screen_tables();
        length = compress(buffer.data(), out.data(), max_block);
    });
    out.resize(size_t(length));
    return out;
}

TEST_F(CprTool, EncodeAndDecodeRoundTripInPngAndRawForm) {
    const auto pixels = test_pixels();
    const Bytes image = bank_layout(pixels);
    write_paletted(path("in.png"), pixels);
    ASSERT_EQ(run("encode in.png pic.cpr"), 0) << err_;
    EXPECT_EQ(out_, "");  // statistics only when asked
    EXPECT_EQ(dir_.read_file("pic.cpr"), game_compress(image, 15));
    ASSERT_EQ(run("encode --stats in.png pic.cpr"), 0) << err_;
    EXPECT_NE(out_.find("Total["), std::string::npos);  // the statistics as the encoder left them on the screen
    EXPECT_NE(out_.find("in.png -> pic.cpr: "), std::string::npos);

    ASSERT_EQ(run("decode pic.cpr back.png"), 0) << err_;
    vorth::RgbImage back;
    ASSERT_TRUE(vorth::read_png(path("back.png"), back));
    EXPECT_TRUE(back.paletted);
    EXPECT_EQ(back.palette, std::vector<uint32_t>(std::begin(kPalette1), std::end(kPalette1)));
    EXPECT_EQ(back.indices, pixels);

    // Truecolour input in the four colours of palette 1 gives the same stream.
    write_truecolour(path("rgb.png"), pixels);
    ASSERT_EQ(run("--quiet encode rgb.png rgb.cpr"), 0) << err_;
    EXPECT_EQ(out_, "");
    EXPECT_EQ(dir_.read_file("rgb.cpr"), dir_.read_file("pic.cpr"));

    // Raw images: the decode writes the 16384 bytes of a zero-filled image with the picture in its rows.
    dir_.write_file("image.raw", image);
    ASSERT_EQ(run("encode --raw --max-block=4 image.raw raw.cpr"), 0) << err_;
    EXPECT_EQ(dir_.read_file("raw.cpr"), game_compress(image, 4));
    ASSERT_EQ(run("decode raw.cpr --raw out.raw"), 0) << err_;
    EXPECT_EQ(dir_.read_file("out.raw"), image);

    // --max-block 0: literals only.
    ASSERT_EQ(run("encode --max-block 0 in.png literal.cpr"), 0) << err_;
    EXPECT_EQ(dir_.read_file("literal.cpr").size(), 16004u);
}

TEST_F(CprTool, RefusesPicturesItCannotEncode) {
    auto pixels = test_pixels();
    write_truecolour(path("odd.png"), pixels, 0x00AA00);
    pixels[size_t(10 * 320 + 20)] = 4;
    write_paletted(path("index4.png"), pixels, 320, 200, 5);
    write_paletted(path("small.png"), std::vector<uint8_t>(100 * 100, 0), 100, 100);
    dir_.write_file("short.raw", Bytes(16383, 0));
    dir_.write_file("text.png", {'n', 'o', 't', ' ', 'p', 'n', 'g', '!', '!'});
    std::filesystem::create_directory(path("folder"));  // opens, but cannot be read
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"encode odd.png x.cpr", "pixel (100, 50) is #00AA00, not one of the four colours of palette 1"},
        {"encode index4.png x.cpr", "pixel (20, 10) has palette index 4"},
        {"encode small.png x.cpr", "is 100 x 100 pixels; a picture is 320 x 200"},
        {"encode --raw short.raw x.cpr", "is 16383 bytes; a raw CGA image is 16384 bytes"},
        {"encode text.png x.cpr", "is not a PNG file"},
        {"encode missing.png x.cpr", "cannot open missing.png: No such file or directory"},
        {"decode missing.cpr x.png", "cannot open missing.cpr: No such file or directory"},
        {"encode --raw folder x.cpr", "cannot read folder: Is a directory"},
        {"decode folder x.cpr", "cannot read folder: Is a directory"},
        {"info folder", "cannot read folder: Is a directory"},
        {"encode - x.cpr < text.png", "standard input is not a PNG file"},
        // Endless inputs are read no further than their bound.
        {"encode --raw /dev/zero x.cpr", "/dev/zero is longer than 16384 bytes"},
        {"decode /dev/zero x.cpr", "/dev/zero is longer than 65535 bytes"},
        {"info /dev/zero", "/dev/zero is longer than 65535 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run(c.arguments), 1);
        EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
        EXPECT_FALSE(std::filesystem::exists(path("x.cpr")));
    }
}

TEST_F(CprTool, InfoListsOperationsAndFindsWhereAStreamGoesWrong) {
    dir_.write_file("zero.cpr", {0xA1, 0x80, 0x3E, 0x00, 0x00});
    ASSERT_EQ(run("info zero.cpr"), 0) << err_;
    EXPECT_NE(out_.find("long repeat    16000   1  0..15999 (column 0, row 0 .. column 79, row 199)"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("well-formed"), std::string::npos);

    struct Case {
        Bytes stream;
        std::string damage;
    };
    const Case cases[] = {
        {{0xC3, 0x11, 0x22, 0x33, 0x40, 0x05, 0x01},
         "the stream ends inside the literal at offset 4: it needs 5 data bytes and 1 remain"},
        {{0xC1, 0x11, 0x83, 0x02, 0xAA}, "the stream ends inside the repeat at offset 2"},
        {{0xC1, 0x11, 0x21, 0xC1, 0x22}, "illegal operation byte 0x21 at offset 2 after 1 positions"},
        {{0xC3, 0x11, 0x22, 0x33, 0x00}, "the end operation at offset 4 comes after only 3 of 16000 positions"},
        {{0xC3, 0x11, 0x22, 0x33}, "the stream's end at offset 4 comes after only 3 of 16000 positions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        dir_.write_file("bad.cpr", c.stream);
        EXPECT_EQ(run("info bad.cpr"), 1);
        EXPECT_NE(err_.find("bad.cpr is damaged: " + c.damage), std::string::npos) << err_;
        // decode still writes what the game would show, and says the stream is damaged.
        std::filesystem::remove(path("bad.png"));
        EXPECT_EQ(run("decode bad.cpr bad.png"), 1);
        EXPECT_TRUE(std::filesystem::exists(path("bad.png")));
    }
    // decode reads the stream as the game loads it, two zero bytes behind it: a repeat cut after its first
    // pattern byte repeats AA 00 three times, down the first three rows, and reports the damage.
    dir_.write_file("cut.cpr", {0x82, 0x03, 0xAA});
    EXPECT_EQ(run("decode --raw cut.cpr cut.raw"), 1);
    EXPECT_NE(err_.find("cut.cpr is damaged: the stream ends inside the repeat"), std::string::npos) << err_;
    Bytes expected(16384, 0);
    for (size_t row : {0, 1, 2}) expected[row * 80] = 0xAA;
    EXPECT_EQ(dir_.read_file("cut.raw"), expected);
    // The game refuses a file of more than 65535 bytes as damaged; so does the tool.
    dir_.write_file("long.cpr", Bytes(70000, 0xC0));
    EXPECT_EQ(run("info long.cpr"), 1);
    EXPECT_NE(err_.find("longer than 65535"), std::string::npos);
}

TEST_F(CprTool, DamagedPngAndOutputsThatCannotBeWrittenAreExitOne) {
    write_paletted(path("good.png"), test_pixels());
    Bytes png = dir_.read_file("good.png");
    // Cut inside the image data: libpng gives up part-way through the rows (and nothing may leak).
    png.resize(png.size() * 6 / 10);
    dir_.write_file("short.png", png);
    EXPECT_EQ(run("encode short.png x.cpr"), 1);
    EXPECT_NE(err_.find("short.png is a damaged PNG file"), std::string::npos) << err_;
    EXPECT_FALSE(std::filesystem::exists(path("x.cpr")));

    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(run("encode good.png good.cpr"), 0) << err_;
    // A PNG replaces its file whole, so a device is no place for one; the raw and compressed forms are
    // written straight and fail where the device does.
    for (const auto& [arguments, reason] : {std::pair{"decode good.cpr /dev/full", "not a regular file"},
                                            std::pair{"decode --raw good.cpr /dev/full", "No space left on device"},
                                            std::pair{"encode good.png /dev/full", "No space left on device"}}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(run(arguments), 1);
        EXPECT_NE(err_.find(std::string("cannot write /dev/full: ") + reason), std::string::npos) << err_;
    }
    // Standard output that is full is named as such.
    EXPECT_EQ(run("decode good.cpr - 2> full.txt > /dev/full; exit $?"), 1);
    EXPECT_NE(text("full.txt").find("cannot write to standard output: No space left on device"), std::string::npos)
        << text("full.txt");
}

// A PNG chunk: length, type, data and CRC.
std::string png_chunk(const char* type, const std::string& data, uint32_t claimed_length = 0) {
    std::string chunk;
    const uint32_t length = claimed_length ? claimed_length : uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) chunk += char(length >> shift);
    const std::string body = std::string(type, 4) + data;
    chunk += body;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) chunk += char(crc >> shift);
    return chunk;
}

std::string png_header(uint32_t width, uint32_t height) {
    std::string ihdr;
    for (const uint32_t word : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr += char(word >> shift);
    ihdr += std::string("\x08\x03\x00\x00\x00", 5);  // 8-bit paletted
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr);
}

// PNG files that claim far more than they hold: each tool refuses them at once, in a few megabytes (the
// text chunk alone used to take 2 GB before its read failed).
TEST_F(CprTool, PngBombsAreRefusedAtOnceInEveryTool) {
    const std::filesystem::path art = std::filesystem::path(VORTH_BUILD_DIR) / "vorth-art";
    const std::string cut_text = png_chunk("tEXt", "abc", 0x7FFFFFFF).substr(0, 11);  // the 44-byte file
    struct Bomb {
        const char* what;
        std::string bytes;
    };
    const Bomb bombs[] = {
        {"a text chunk of 2^31 - 1 bytes", png_header(4, 4) + cut_text},
        {"a colour profile of 2^31 - 1 bytes", png_header(4, 4) + png_chunk("iCCP", "p", 0x7FFFFFFF).substr(0, 9)},
        {"an unknown chunk of 2^31 - 1 bytes", png_header(4, 4) + png_chunk("zzZz", "z", 0x7FFFFFFF).substr(0, 9)},
        {"1,000,000 x 1,000,000 pixels", png_header(1000000, 1000000) + png_chunk("IEND", "")},
    };
    ASSERT_EQ(bombs[0].bytes.size(), 44u);
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.what);
        dir_.write_file("bomb.png", Bytes(bomb.bytes.begin(), bomb.bytes.end()));
        std::filesystem::create_directories(path("overrides"));
        std::filesystem::copy_file(path("bomb.png"), path("overrides/menu2.png"),
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(run("encode bomb.png x.cpr"), 1);
        EXPECT_NE(err_.find("bomb.png is a damaged PNG file"), std::string::npos) << err_;
        if (std::filesystem::exists(art)) {
            const vorth::testing::ToolRun drawn =
                vorth::testing::run_tool(dir_.directory, art, "out --overrides overrides");
            EXPECT_GT(drawn.status, 0);
            EXPECT_NE(drawn.err.find("menu2.png is a damaged PNG file"), std::string::npos) << drawn.err;
        }
        // The largest of the tools run so far, in kilobytes (the sanitizer build's shadow memory included).
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        EXPECT_LT(usage.ru_maxrss, 256 * 1024);
    }
}

// `-` is standard input or output for every file; the PNG, raw and compressed forms through it are those of
// files, and what the tool tells goes to standard error then, away from the data.
TEST_F(CprTool, DashIsStandardInputOrOutput) {
    const auto pixels = test_pixels();
    write_paletted(path("in.png"), pixels);
    ASSERT_EQ(run("encode in.png pic.cpr"), 0) << err_;
    ASSERT_EQ(run("decode pic.cpr file.png"), 0) << err_;
    ASSERT_EQ(run("decode pic.cpr --raw file.raw"), 0) << err_;
    const struct {
        std::string arguments;
        std::string file;  // what standard output must equal
    } cases[] = {
        {"decode pic.cpr -", "file.png"},       {"decode --raw - - < pic.cpr", "file.raw"},
        {"encode - - < in.png", "pic.cpr"},     {"encode --raw - - < file.raw", "pic.cpr"},
        {"--stats encode in.png -", "pic.cpr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_EQ(run(c.arguments), 0) << err_;
        EXPECT_EQ(dir_.read_file("out.txt"), dir_.read_file(c.file));
    }
    EXPECT_NE(err_.find("in.png -> -: "), std::string::npos) << err_;  // --stats, on standard error
    ASSERT_EQ(run("info - < pic.cpr"), 0) << err_;
    EXPECT_NE(out_.find("well-formed"), std::string::npos);
    // A terminal is no place for a picture: refused, with the reason.
    if (std::system("command -v script > /dev/null") == 0) {
        EXPECT_EQ(
            run("decode pic.cpr - > /dev/null; script -qec \"'" + tool_.string() + "' decode pic.cpr -\" /dev/null"),
            1);
        EXPECT_NE(out_.find("standard output is a terminal"), std::string::npos) << out_;
    }
    // After --, a file name may begin with a dash.
    ASSERT_EQ(run("encode -- in.png -odd.cpr"), 0) << err_;
    EXPECT_EQ(dir_.read_file("-odd.cpr"), dir_.read_file("pic.cpr"));
}

TEST_F(CprTool, UsageErrorsHelpAndVersion) {
    for (const std::string arguments : {"--help", "decode --help"}) {
        EXPECT_EQ(run(arguments), 0);
        EXPECT_NE(out_.find("usage: vorth-cpr"), std::string::npos);
    }
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(out_, "vorth-cpr " VORTH_VERSION_TEXT "\n");
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"", "no command given"},
        {"frobnicate a b", "unknown command frobnicate"},
        {"decode only_one.cpr", "decode takes two files"},
        {"info a b", "info takes one file"},
        {"--bogus info a", "unknown option or argument: --bogus"},
        {"encode a.png b.cpr --max-block", "--max-block needs a value"},
        {"encode --max-block ten a.png b.cpr", "--max-block: needs a whole number, not 'ten'"},
        {"decode --max-block=3 a.cpr b.png", "--max-block is an option of encode"},
        {"info --raw a.cpr", "--raw is an option of decode and encode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run(c.arguments), 2);
        EXPECT_NE(err_.find("vorth-cpr: " + c.message), std::string::npos) << err_;
    }
}

}  // namespace
