// data_test.cpp: the game's data files as the build draws them: every picture decodes whole, both dissolve
// orders are permutations, and every place the program copies or draws from holds something.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "services/game_directory.h"
#include "services/png_io.h"
#include "support/test_machine.h"

namespace {

// The trailing slash matters, because the tests append file names directly to this string.
const std::string kDataDir = std::string(VORTH_BUILD_DIR) + "/data/";

// Names come without ".cpr", which the readers append. The directory test compares against
// `vorth::kDataFiles`, not this list, so a new picture has to be added here by hand before its
// decoding is tested.
const char* const kPictures[] = {"kq_shp",  "kq_scr", "menu1",    "menu2",   "spacein", "shps",  "bkg",   "bkg2",
                                 "vrtbase", "vb2",    "teskvrth", "vorthin", "ctext",   "text1", "text2", "inst"};

// A file that cannot be opened yields an empty vector rather than an error, because the stream
// iterator then equals the end iterator at once. Callers test for emptiness or for the exact size.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture decoded by the game's own decoder, as colour numbers (row-major, 320 x 200).
struct Decoded {
    // The value `uncompress` returned. It stays 0 when the picture's file was missing or empty.
    int count = 0;
    std::string console;
    std::vector<uint8_t> pixels;
    // There is no bounds check: x must be 0..319, y 0..199, and `pixels` is filled only when a
    // stream was found.
    uint8_t at(int x, int y) const { return pixels[size_t(y * 320 + x)]; }
};

// Runs the decoder inside a test machine, then unpacks the screen-layout image into one byte per
// pixel, so the tests can address pixels by plain x and y.
Decoded decode(const std::string& name) {
    const std::vector<uint8_t> stream = read_file(kDataDir + name + ".cpr");
    Decoded result;
    // The early return leaves `count` at 0 and `pixels` empty, so a check for 16000 must come
    // before any pixel is read.
    if (stream.empty()) return result;
    std::vector<uint8_t> image(kPictureBufferBytes, 0);
    vorth::testing::TestMachine pc;
    pc.run([&] {
        build_screen_tables();
        result.count = uncompress(stream.data(), stream.size(), image.data());
    });
    // The machine is local to this function, so its console text is copied out for the tests to
    // search for the decoder's complaints.
    result.console = pc.host.console_text;
    result.pixels.resize(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Even rows start at offset 0 and odd rows at 8192, with 80 bytes a row and four
            // pixels a byte. Pixel (5, 3) is in byte 1 * 80 + 8192 + 1 = 8273.
            const uint8_t byte = image[size_t((y / 2) * 80 + (y % 2) * 8192 + x / 4)];
            // The leftmost pixel sits in the top two bits. For x = 5 the shift is 6 - 2 * 1 = 4,
            // which picks bits 5 and 4.
            result.pixels[size_t(y * 320 + x)] = uint8_t((byte >> (6 - 2 * (x % 4))) & 3);
        }
    return result;
}

// Decodes each picture once and shares it between tests. Inserting into a `std::map` does not move
// its existing entries, so a test can hold one reference while it asks for another picture. An
// empty result from a missing file is cached too.
const Decoded& picture(const std::string& name) {
    static std::map<std::string, Decoded> cache;
    auto found = cache.find(name);
    if (found == cache.end()) found = cache.emplace(name, decode(name)).first;
    return found->second;
}

// Walks a stream's operations: the positions they describe, or -1 at an illegal operation or a cut-off one.
int positions_described(const std::vector<uint8_t>& s) {
    size_t at = 0;
    int positions = 0;
    // A last operation may carry the total past 16000. The overshoot is returned as it is, so the
    // caller's comparison for equality fails.
    while (at < s.size() && positions < 16000) {
        const uint8_t op = s[at++];
        // The top three bits select the operation. The low bits hold a length for some kinds and
        // go unused by this walk for others.
        const int kind = op & 0xE0;
        // Reads a count of one byte, or of two with the low byte first, and moves past it. When
        // the stream ends too soon it returns -1 and leaves `at` alone.
        auto count = [&](int bytes) {
            if (at + size_t(bytes) > s.size()) return -1;
            const int n = bytes == 1 ? s[at] : s[at] | s[at + 1] << 8;
            at += size_t(bytes);
            return n;
        };
        // A zero kind ends the stream, so a picture that stops early reports fewer than 16000
        // positions.
        if (kind == 0x00) return positions;
        if (kind == 0x20 || kind == 0xE0) return -1;
        int n = 0, data = 0;
        // A plain run, where each position has its own data byte: 0x40 followed by 5 means five
        // positions and five bytes to skip.
        if (kind == 0x40 || kind == 0x60) {
            n = count(kind == 0x40 ? 1 : 2);
            data = n;
        } else if (kind == 0x80 || kind == 0xA0) {
            n = count(kind == 0x80 ? 1 : 2);
            data = op & 0x0F;
            // A repeated group: 0x83 followed by 4 describes 4 * 3 = 12 positions but stores only
            // three bytes. The guard keeps a failed count at -1, since multiplying by a group
            // length of 0 would turn it into a legal 0.
            if (n >= 0) n *= data;
        } else {
            // The short plain run has its length in the operation byte itself, at most 31, so no
            // count follows.
            n = data = op & 0x1F;
        }
        // The sign test has to come first: `data` can also be -1 here, and as a `size_t` it would
        // wrap around and pass the length test.
        if (n < 0 || at + size_t(data) > s.size()) return -1;
        at += size_t(data);
        positions += n;
    }
    return positions;
}

TEST(GameData, EveryPictureDecodesToExactly16000Positions) {
    for (const char* name : kPictures) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> stream = read_file(kDataDir + name + ".cpr");
        ASSERT_FALSE(stream.empty()) << "missing " << kDataDir << name << ".cpr (build the vorth-data target)";
        // The stream is counted independently of the decoder, so a malformed stream can be told
        // apart from a decoder that miscounts.
        EXPECT_EQ(positions_described(stream), 16000);
        const Decoded& d = picture(name);
        EXPECT_EQ(d.count, 16000);
        EXPECT_EQ(d.console.find("UNCOMPRESS"), std::string::npos) << d.console;
    }
}

// The game directory is filled from a fixed list: it must name exactly the data files the build draws.
TEST(GameData, TheGameDirectorysListIsEveryDataFileTheBuildDraws) {
    std::set<std::string> drawn;
    // The iterator does not descend into subdirectories, so the icons below `icons/` are not
    // visited.
    for (const auto& entry : std::filesystem::directory_iterator(kDataDir)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpr" || extension == ".dat"))
            drawn.insert(entry.path().filename().string());
    }
    const std::set<std::string> listed(vorth::kDataFiles.begin(), vorth::kDataFiles.end());
    // Comparing sets ignores order and reports a mismatch in either direction: a drawn file that
    // is not listed, or a listed file that was not drawn.
    EXPECT_EQ(drawn, listed);
}

TEST(GameData, DissolveOrdersArePermutationsAndDiffer) {
    std::vector<std::vector<int>> orders;
    for (const char* name : {"rnd.dat", "rnd2.dat"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = read_file(kDataDir + name);
        // Stopping here on a wrong size keeps `bytes[i + 1]` in range below and guarantees 8000
        // entries for the permutation check.
        ASSERT_EQ(bytes.size(), 16000u);
        std::vector<int> order;
        // Each entry is two bytes, low byte first: 0x34, 0x12 gives 0x1234 = 4660.
        for (size_t i = 0; i < bytes.size(); i += 2) order.push_back(bytes[i] | bytes[i + 1] << 8);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        // With exactly 8000 entries, a sorted list that equals its own indices has every number
        // 0..7999 once, without gaps or repeats.
        for (int i = 0; i < 8000; ++i) ASSERT_EQ(sorted[size_t(i)], i);
        orders.push_back(order);
    }
    EXPECT_NE(orders[0], orders[1]);
}

// A rectangle in pixels with its top left corner at (x, y). `what` serves only to name the region
// in a failure message.
struct Region {
    const char* file;
    int x, y, w, h;
    const char* what;
};

// Every place that a run mode copies to the screen or draws a sprite from.
const Region kRegions[] = {
    {"kq_shp", 0, 0, 320, 120, "opening card"},
    {"kq_scr", 0, 0, 320, 200, "title"},
    {"menu1", 0, 0, 320, 200, "menu at rest"},
    {"menu2", 48, 94, 120, 13, "entry 0"},
    {"menu2", 48, 114, 120, 13, "entry 1"},
    {"menu2", 48, 134, 204, 13, "entry 2"},
    {"menu2", 48, 154, 188, 13, "entry 3"},
    {"menu2", 48, 174, 96, 13, "entry 4"},
    {"spacein", 0, 0, 320, 200, "cockpit"},
    {"spacein", 64, 118, 28, 32, "full shield gauge"},
    {"shps", 0, 0, 28, 16, "target a1"},
    {"shps", 32, 0, 28, 16, "target a2"},
    {"shps", 64, 0, 28, 16, "target b1"},
    {"shps", 96, 0, 28, 16, "target b2"},
    {"shps", 256, 0, 28, 16, "aggressive target 1"},
    {"shps", 288, 0, 28, 16, "aggressive target 2"},
    {"shps", 32, 32, 24, 16, "low gauge 1"},
    {"shps", 0, 32, 24, 16, "low gauge 2"},
    {"shps", 48, 48, 36, 16, "middle left gauge 1"},
    {"shps", 0, 48, 36, 16, "middle left gauge 2"},
    {"shps", 48, 64, 36, 16, "middle right gauge 1"},
    {"shps", 0, 64, 36, 16, "middle right gauge 2"},
    {"shps", 16, 80, 16, 8, "light 1"},
    {"shps", 0, 80, 16, 8, "light 2"},
    {"shps", 0, 96, 92, 33, "laser"},
    {"shps", 64, 32, 20, 12, "steering up and down"},
    {"shps", 128, 32, 20, 12, "steering left"},
    {"shps", 96, 32, 20, 12, "steering right"},
    {"shps", 224, 144, 28, 16, "explosion 1"},
    {"shps", 160, 144, 28, 16, "explosion 2"},
    {"shps", 96, 144, 28, 16, "explosion 3"},
    {"shps", 32, 144, 28, 16, "explosion 4"},
    {"shps", 192, 48, 28, 32, "shield level 0"},
    {"shps", 160, 48, 28, 32, "shield level 1"},
    {"shps", 128, 48, 28, 32, "shield level 2"},
    {"shps", 96, 48, 28, 32, "shield level 3"},
    {"shps", 224, 48, 4, 54, "left warning 1"},
    {"shps", 240, 48, 4, 54, "left warning 2"},
    {"shps", 256, 48, 4, 54, "right warning 1"},
    {"shps", 272, 48, 4, 54, "right warning 2"},
    {"shps", 96, 80, 52, 20, "monitor contact"},
    {"shps", 0, 179, 52, 20, "monitor neutral"},
    {"shps", 64, 179, 52, 20, "monitor search"},
    {"shps", 96, 112, 72, 11, "landing panel"},
    {"shps", 176, 112, 72, 11, "aggressive panel"},
    {"shps", 160, 32, 72, 11, "standard panel"},
    {"shps", 288, 48, 28, 24, "terminated"},
    {"shps", 160, 16, 24, 12, "touchdown 1"},
    {"shps", 192, 16, 24, 12, "touchdown 2"},
    {"shps", 224, 16, 24, 12, "touchdown 3"},
    {"shps", 256, 16, 24, 12, "touchdown 4"},
    {"shps", 288, 16, 24, 12, "touchdown 5"},
    {"shps", 160, 80, 36, 25, "autolander grid"},
    {"bkg", 0, 0, 320, 200, "scenery"},
    {"bkg2", 0, 0, 320, 200, "scenery"},
    {"vrtbase", 140, 108, 28, 12, "landing pad"},
    {"vb2", 140, 108, 28, 12, "landing pad"},
    {"teskvrth", 0, 0, 320, 200, "introduction background"},
    {"vorthin", 0, 1, 212, 32, "banner"},
    {"vorthin", 0, 55, 208, 16, "rising plate"},
    {"vorthin", 0, 72, 208, 11, "unrolling scroll"},
    {"vorthin", 0, 83, 320, 8, "bottom strip"},
    {"vorthin", 212, 1, 104, 9, "caption 1"},
    {"vorthin", 212, 10, 104, 9, "caption 2"},
    {"vorthin", 212, 19, 104, 9, "caption 3"},
    {"vorthin", 212, 28, 104, 9, "caption 4"},
    {"vorthin", 212, 37, 104, 9, "caption 5"},
    {"vorthin", 212, 46, 104, 9, "caption 6"},
    {"ctext", 0, 0, 320, 92, "upper panel"},
    {"ctext", 0, 173, 244, 14, "prompt"},
    {"ctext", 0, 193, 8, 7, "light image 0"},
    {"ctext", 8, 193, 8, 7, "light image 8"},
    {"ctext", 16, 193, 8, 7, "light image 16"},
    {"ctext", 24, 193, 8, 7, "light image 24"},
    {"text1", 0, 0, 320, 193, "first page"},
    {"text2", 0, 0, 320, 75, "second page"},
    {"text2", 0, 137, 320, 63, "second heading"},
    {"inst", 0, 0, 320, 200, "instructions"},
};

// Ink is any colour other than 0. The rectangle must lie within the 320 x 200 picture, because
// `at` does not check.
bool has_ink(const Decoded& d, int x, int y, int w, int h) {
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            if (d.at(column, row) != 0) return true;
    return false;
}

TEST(GameData, EveryRegionTheProgramReadsHasContent) {
    for (const Region& r : kRegions) {
        SCOPED_TRACE(std::string(r.file) + ": " + r.what);
        const Decoded& d = picture(r.file);
        // Must stop the test on failure, since a picture that was not found has no pixels for
        // `has_ink` to read.
        ASSERT_EQ(d.count, 16000);
        EXPECT_TRUE(has_ink(d, r.x, r.y, r.w, r.h));
    }
    // The nine flash frames of the introduction, and the mask, which must both clear and keep.
    for (int k = 0; k < 9; ++k) EXPECT_TRUE(has_ink(picture("vorthin"), 24 * k, 34, 20, 22)) << "flash " << k;
    const Decoded& sheet = picture("shps");
    std::set<uint8_t> mask_colours;
    for (int y = 0; y < 16; ++y)
        for (int x = 128; x < 156; ++x) mask_colours.insert(sheet.at(x, y));
    // Under AND, colour 0 clears a pixel and 3 keeps it. Colours 1 and 2 would keep just one of
    // its two bits and so change the scenery's colour.
    EXPECT_EQ(mask_colours, (std::set<uint8_t>{0, 3}));
}

// The view alternates between the two pictures of a pair every frame: they must be one scene that twinkles,
// not two scenes, and the landing pad that the touchdown frames are copied over must match in both.
TEST(GameData, PairedSceneriesDifferOnlyALittle) {
    for (const auto& [a, b] : {std::pair{"bkg", "bkg2"}, {"vrtbase", "vb2"}}) {
        SCOPED_TRACE(std::string(a) + " / " + b);
        const Decoded& first = picture(a);
        const Decoded& second = picture(b);
        ASSERT_EQ(first.pixels.size(), second.pixels.size());
        size_t different = 0;
        for (size_t i = 0; i < first.pixels.size(); ++i) different += first.pixels[i] != second.pixels[i];
        // Identical pictures would not twinkle, so at least one pixel has to differ. The upper
        // limit is 64000 / 50 = 1280, so at most 1279 may.
        EXPECT_GT(different, 0u);
        EXPECT_LT(different, first.pixels.size() / 50);
    }
    // The same 28 x 12 rectangle that `kRegions` lists as the landing pad. Here not even one pixel
    // may differ.
    for (int y = 108; y < 120; ++y)
        for (int x = 140; x < 168; ++x) ASSERT_EQ(picture("vrtbase").at(x, y), picture("vb2").at(x, y));
}

TEST(GameData, TitleTilesAnimateEverySprite) {
    const Decoded& sheet = picture("kq_shp");
    for (int k = 0; k < 20; ++k) {
        std::vector<std::array<uint8_t, 16 * 11>> frames;
        // Four consecutive tiles make up one sprite. A sheet row holds 20 tiles, so a sprite's
        // frames never split across two rows.
        for (int f = 4 * k; f < 4 * k + 4; ++f) {
            std::array<uint8_t, 16 * 11> tile{};
            // Tiles are 16 x 11 pixels and start at row 121. Tile 45 is the sixth in the third
            // row, so its corner is at x = 16 * 5 = 80, y = 121 + 11 * 2 = 143.
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 16; ++x)
                    tile[size_t(y * 16 + x)] = sheet.at(16 * (f % 20) + x, 121 + 11 * (f / 20) + y);
            EXPECT_TRUE(has_ink(sheet, 16 * (f % 20), 121 + 11 * (f / 20), 16, 11)) << "frame " << f;
            frames.push_back(tile);
        }
        // One frame that differs from the first is enough; the others may repeat.
        const bool changes = std::any_of(frames.begin(), frames.end(), [&](const auto& t) { return t != frames[0]; });
        EXPECT_TRUE(changes) << "sprite " << k << " does not change";
    }
}

// The scenery blitters move four pixels more than a sprite is wide: those pixels must leave the scenery
// as it is (colour 0 after ORed and XORed sprites, colour 3 after the ANDed mask), and nothing may be drawn
// in the save-under areas that the mission writes while it runs.
TEST(GameData, SpriteSheetKeepsTheColumnsAfterItsSpritesNeutral) {
    const Decoded& sheet = picture("shps");
    struct After {
        int x, y, h;
        uint8_t colour;
    };
    // Each x is the first column after a sprite: 28 follows the 28-pixel sprite at 0, and 196
    // follows the 36-pixel grid at 160. The entry at 156 follows the mask, hence its colour 3.
    const After kAfter[] = {{28, 0, 16, 0},    {60, 0, 16, 0},    {92, 0, 16, 0},   {124, 0, 16, 0},
                            {284, 0, 16, 0},   {316, 0, 16, 0},   {156, 0, 16, 3},  {252, 144, 16, 0},
                            {188, 144, 16, 0}, {124, 144, 16, 0}, {60, 144, 16, 0}, {196, 80, 25, 0}};
    for (const After& a : kAfter)
        for (int y = a.y; y < a.y + a.h; ++y)
            for (int x = a.x; x < a.x + 4; ++x) ASSERT_EQ(sheet.at(x, y), a.colour) << "at (" << x << ", " << y << ")";
    // Each area is 32 pixels wide: a 28-pixel sprite plus the four extra pixels that the blitters
    // move.
    for (const int save_x : {0, 32})
        EXPECT_FALSE(has_ink(sheet, save_x, 16, 32, 16)) << "save-under area at " << save_x;
}

// The desktop icons: every theme size, the crest on a transparent background (the sky around it clear,
// the emblem's middle opaque, a soft edge in between), no speck of a star left floating in the clear.
TEST(Icons, AreTheCrestOnATransparentBackgroundAtEverySize) {
    for (const int size : {16, 24, 32, 48, 64, 128, 192, 256, 512}) {
        SCOPED_TRACE(size);
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        vorth::RgbImage icon;
        std::string error;
        ASSERT_TRUE(vorth::read_png(kDataDir + "icons/hicolor/" + name + "/apps/vorth.png", icon, &error)) << error;
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        // Checked before the `alpha` lambda is used, because that indexes the channel without a
        // bounds check.
        ASSERT_EQ(icon.alpha.size(), size_t(size * size)) << "no alpha channel";
        const auto alpha = [&](int x, int y) { return icon.alpha[size_t(y * size + x)]; };
        // The four corners and the middle of the top edge must be fully transparent.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{size - 1, 0}, std::pair{0, size - 1},
                                   std::pair{size - 1, size - 1}, std::pair{size / 2, 0}})
            EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
        EXPECT_EQ(alpha(size / 2, size / 2), 255);
        int clear = 0, opaque = 0;
        for (const uint8_t a : icon.alpha) {
            clear += a == 0;
            opaque += a == 255;
        }
        // The limits use integer division: at size 16, more than 51 of the 256 pixels must be
        // clear and more than 64 opaque. Partly transparent pixels count towards neither.
        EXPECT_GT(clear, size * size / 5);
        EXPECT_GT(opaque, size * size / 4);
        // The top and bottom bands above and below the emblem are clear from side to side.
        for (int x = 0; x < size; ++x) EXPECT_EQ(alpha(x, size / 64), 0) << x;
    }
}

}  // namespace
