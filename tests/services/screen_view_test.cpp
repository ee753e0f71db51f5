// screen_view_test.cpp: fitting the picture into a window, prescaling, screenshots and snapshots.
#include "services/screen_view.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace vorth {
namespace {

TEST(ScreenView, FitsTheFourByThreePictureIntoAnyWindow) {
    struct Case {
        int width, height, scale;
        ViewRect expected;
    };
    const Case cases[] = {
        {960, 720, 0, {0, 0, 960, 720}},
        {1000, 600, 0, {100, 0, 800, 600}},  // wide: bars left and right
        {800, 1000, 0, {0, 200, 800, 600}},  // tall: bars above and below
        {1920, 1080, 0, {240, 0, 1440, 1080}},
        {1000, 700, 2, {180, 110, 640, 480}},   // whole multiples only: 3 x 240 would not fit 700 high
        {1920, 1080, 1, {320, 60, 1280, 960}},  // 4 x 320 x 240, the largest that fits
        {300, 200, 3, {17, 0, 266, 200}},       // smaller than 320 x 240: the plain fit
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_picture(c.width, c.height, c.scale), c.expected)
            << c.width << "x" << c.height << " scale " << c.scale;
}

TEST(ScreenView, OpensWhereEachLineIsWholeRowsWhenTheDesktopHasRoom) {
    struct Case {
        int usable_width, usable_height, scale;
        WindowSize expected;
    };
    const Case cases[] = {
        {1920, 1053, 0, {1334, 1000}},  // a 1080-line desktop less its panel: five rows a line
        {1334, 1000, 0, {1334, 1000}},  // just room
        {1333, 1200, 0, {960, 720}},    // one column short
        {1280, 1024, 0, {960, 720}},    // 3.6 rows a line
        {900, 700, 0, {640, 480}},      // smaller desktops as before
        {0, 0, 0, {960, 720}},          // the desktop's size unknown
        {1920, 1053, 3, {960, 720}},    // --scale is kept
        {1920, 1053, 5, {1280, 960}},   // --scale 5 does not fit: 4
        {0, 0, 6, {1920, 1440}},
    };
    for (const Case& c : cases) {
        const WindowSize size = opening_window_size(c.usable_width, c.usable_height, c.scale);
        EXPECT_EQ(size, c.expected) << c.usable_width << "x" << c.usable_height << " scale " << c.scale;
    }
    // The whole-rows window's picture is 1000 rows: five for each of the display's 200 lines.
    EXPECT_EQ(fit_picture(1334, 1000, 0).height, 1000);
}

TEST(ScreenView, AreaScalingKeepsPixelsSharp) {
    // Two columns, black then white, two rows, scaled to various sizes: each display pixel becomes whole
    // output pixels, with at most one blended pixel between them, and the output is exact at integer
    // factors.
    DisplayPicture picture{2, 2, {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF}};
    AreaScaler scaler;
    for (int width : {2, 6, 7, 15, 1000}) {
        std::vector<uint32_t> out(size_t(width) * 5);
        scaler.scale(picture, width, 5, out.data(), width);
        int blended = 0, black = 0;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = out[size_t(x)] & 0xFFFFFF;
            EXPECT_EQ(out[size_t(x)] >> 24, 0xFFu) << "opaque";
            EXPECT_EQ(c, out[size_t(4 * width + x)] & 0xFFFFFF) << "rows alike";
            if (c == 0)
                ++black;
            else if (c != 0xFFFFFF)
                ++blended;
        }
        EXPECT_EQ(blended, width % 2) << width;
        EXPECT_EQ(black, width / 2) << width;
    }
    // Smaller than the picture: the average.
    std::vector<uint32_t> one(1);
    scaler.scale(picture, 1, 1, one.data(), 1);
    EXPECT_EQ(one[0] & 0xFFFFFF, 0x808080u);
}

TEST(ScreenView, OnlyTheBandsOfChangedRowsAreRescaled) {
    // 200 rows to 720 (3.6 output rows each): two changed display rows far apart give two bands, each
    // covering the output rows that the row reaches, and nothing between them.
    DisplayPicture picture{4, 200, std::vector<uint32_t>(800, 0)};
    AreaScaler scaler;
    scaler.take(picture, 12, 720);
    EXPECT_EQ(scaler.take(picture, 12, 720).end, 0) << "nothing changed";
    picture.pixels[10 * 4] = 0xFFFFFF;
    picture.pixels[150 * 4 + 3] = 0xFFFFFF;
    const AreaScaler::Rows rows = scaler.take(picture, 12, 720);
    const auto bands = scaler.changed_bands(rows);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].first, rows.first);
    EXPECT_EQ(bands[1].end, rows.end);
    EXPECT_LE(bands[0].first, 36);  // row 10 covers output rows 36 .. 39
    EXPECT_GE(bands[0].end, 40);
    EXPECT_LE(bands[0].end - bands[0].first, 6);
    EXPECT_LE(bands[1].first, 540);  // row 150: output rows 540 .. 543
    EXPECT_LE(bands[1].end - bands[1].first, 6);
}

TEST(ScreenView, ScreenshotIsAreaAveragedAtFourByThree) {
    testing::TestMachine pc;
    pc.run([] {
        pc_set_video_mode(4);
        // Row 1 (the first row of the odd bank) in colour 3, white.
        for (int b = 0; b < 80; ++b) pc_screen_memory()[8192 + b] = 0xFF;
    });
    const RgbImage shot = screenshot_image(pc.machine, true);
    ASSERT_EQ(shot.width, 960);
    ASSERT_EQ(shot.height, 720);
    // Display row 1 covers output rows 3.6 .. 7.2: rows 4 to 6 whole, row 3 for 40 %, row 7 for 20 %.
    const uint32_t expected[] = {0, 0, 0, 0x666666, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x333333, 0};
    for (int y = 0; y < 9; ++y) EXPECT_EQ(shot.pixels[size_t(y) * 960 + 500], expected[y]) << "row " << y;
}

TEST(ScreenView, SnapshotIsPalettedByColourNumber) {
    testing::TestMachine pc;
    pc.run([] {
        pc_set_video_mode(4);
        pc_set_colour_palette(1, 0);   // palette 0 with intensity: green, red, yellow
        pc_screen_memory()[0] = 0x1B;  // colours 0, 1, 2, 3
    });
    const IndexedImage image = snapshot_image(pc.machine);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(image.palette, (std::vector<uint32_t>{0x000000, 0x55FF55, 0xFF5555, 0xFFFF55}));
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 4), (std::vector<uint8_t>{0, 1, 2, 3}));

    pc.run([] { pc_set_video_mode(3); });
    const IndexedImage text = snapshot_image(pc.machine);
    EXPECT_EQ(text.width, 640);
    EXPECT_EQ(text.palette.size(), 16u);
}

}  // namespace
}  // namespace vorth
