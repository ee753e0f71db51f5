// crt_look_test.cpp: the window's CRT look on a real X display (Xvfb): scanlines between the display's
// lines at 3x with the brightness of the sharp picture, the phosphor's fade in virtual time, presents only
// while it fades, and the sharp picture again, exactly, after switching back.
#include <gtest/gtest.h>

#include "platform/pc.h"

#ifdef VORTH_HAVE_WINDOW
#include "services/crt_look.h"
#include "services/screen_view.h"
#include "window/window_fixture.h"
#endif

namespace {

#ifndef VORTH_HAVE_WINDOW
TEST(CrtLook, NeedsSdl) { GTEST_SKIP() << "built without SDL2: no window host"; }
#else

using vorth::Look;
using vorth::RgbImage;
using vorth::WindowHost;
using vorth::WindowOptions;
using vorth::testing::draw_bands;

class CrtLookTest : public vorth::testing::WindowTest {
protected:
    std::unique_ptr<WindowHost> open(Look look) const {
        WindowOptions options;
        options.look = look;
        return WindowTest::open(options);
    }
};

// Spends `seconds` of virtual time in small pieces of drawing work, paced by the host as a program's are.
void spend(double seconds) {
    const double until = vorth::current_machine().now_seconds() + seconds;
    while (vorth::current_machine().now_seconds() < until) pc_charge_block_bytes(16);
}

double brightness(uint32_t c) { return ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3.0; }

// The mean brightness of rows [top, bottom) and columns [left, right) of an image.
double mean(const RgbImage& image, int left, int top, int right, int bottom) {
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) sum += brightness(image.pixels[size_t(y) * size_t(image.width) + size_t(x)]);
    return sum / (double(right - left) * (bottom - top));
}

TEST_F(CrtLookTest, At3xTheGapsBetweenLinesAreDarkerTheBrightnessStaysAndSwitchingBackIsSharpExactly) {
    auto host = open(Look::crt);
    ASSERT_TRUE(host);
    RgbImage crt, sharp, crt_again;
    ASSERT_EQ(host->run([&] {
        draw_bands();
        spend(0.05);
        EXPECT_TRUE(host->capture_window(crt));
        host->post_key(vorth::PcKey::F10, true);
        host->post_key(vorth::PcKey::F10, false);
        spend(0.05);
        EXPECT_TRUE(host->capture_window(sharp));
        host->post_key(vorth::PcKey::F10, true);
        host->post_key(vorth::PcKey::F10, false);
        spend(0.05);
        EXPECT_TRUE(host->capture_window(crt_again));
        return 0;
    }),
              0);
    ASSERT_EQ(crt.width, 960);
    ASSERT_EQ(crt.height, 720);
    keep(crt, "crt-3x.png");
    // Switched back, the window shows the sharp picture exactly; switched again, the same CRT picture.
    const RgbImage whole = vorth::screenshot_image(host->machine(), true);
    ASSERT_EQ(sharp.pixels.size(), whole.pixels.size());
    EXPECT_TRUE(sharp.pixels == whole.pixels);
    EXPECT_TRUE(crt_again.pixels == crt.pixels);
    EXPECT_FALSE(crt.pixels == sharp.pixels);
    // The window's CRT picture, nothing glowing, is the look's picture of the display: the one the page
    // draws too (the browser tests compare the page's with it).
    std::vector<uint8_t> indices;
    vorth::DisplayPicture display;
    vorth::render_display(host->machine(), true, indices, display);
    vorth::CrtLook look;
    look.take(display, 960, 720, 0);
    std::vector<uint32_t> drawn(size_t(960) * 720);
    look.write_rows({0, 720}, drawn.data(), 960);
    size_t differing = 0;
    for (size_t i = 0; i < drawn.size(); ++i) differing += (drawn[i] & 0xFFFFFF) != crt.pixels[i];
    EXPECT_EQ(differing, 0u);

    // 3.6 output rows to a display line: the row over each boundary between two lines of the white band
    // and of the coloured halves is darker than the row through the middle of the line.
    double gap_sum = 0, middle_sum = 0;
    for (int line = 20; line < 190; ++line) {
        if (line == 99 || line == 119) continue;  // the band's edges
        const int middle = int((line + 0.5) * 3.6), gap = int((line + 1) * 3.6);
        const double m = mean(crt, 20, middle, 940, middle + 1), g = mean(crt, 20, gap, 940, gap + 1);
        EXPECT_LT(g, m) << "line " << line;
        gap_sum += g;
        middle_sum += m;
    }
    EXPECT_LT(gap_sum / middle_sum, 0.92);
    // And the whole picture is about as bright as the sharp one (the game's pictures, with more black,
    // within 4 %; this one, nearly all bright colours, loses a little where white cannot be whiter).
    const double crt_mean = mean(crt, 0, 0, 960, 720), sharp_mean = mean(sharp, 0, 0, 960, 720);
    EXPECT_NEAR(crt_mean / sharp_mean, 1.0, 0.07) << crt_mean << " against " << sharp_mean;
    // The colours stay the palette's: no pixel of the cyan half turns magenta's way, nor the other way.
    for (int y = 60; y < 300; ++y) {
        const uint32_t cyan = crt.pixels[size_t(y) * 960 + 200], magenta = crt.pixels[size_t(y) * 960 + 760];
        EXPECT_LE(cyan >> 16 & 0xFF, cyan & 0xFF) << "y " << y;
        EXPECT_LE(magenta >> 8 & 0xFF, magenta & 0xFF) << "y " << y;
    }
}

TEST_F(CrtLookTest, ABarThatGoesDarkIsAFaintGhostForAFrameDarkAfterAFewAndThenPresentsStop) {
    auto host = open(Look::crt);
    ASSERT_TRUE(host);
    // A white bar as the menu's on black, shown for a while, then taken away.
    auto bar = [](uint8_t value) {
        uint8_t* screen = pc_screen_memory();
        for (int y = 60; y < 80; ++y)
            for (int b = 20; b < 60; ++b) screen[(y & 1) * 8192 + (y >> 1) * 80 + b] = value;
        pc_charge_block_bytes(800);
    };
    RgbImage lit, soon, dark;
    uint64_t presents_while_fading = 0, presents_after = 0;
    ASSERT_EQ(host->run([&] {
        pc_set_video_mode(4);
        bar(0xFF);
        spend(0.1);
        EXPECT_TRUE(host->capture_window(lit));
        const uint64_t presents_at_dark = host->presents();
        bar(0x00);
        spend(0.004);
        EXPECT_TRUE(host->capture_window(soon));
        // The glow fades on the wall clock, by refreshes, whether or not the picture changes.
        spend(0.05);
        presents_while_fading = host->presents() - presents_at_dark;
        EXPECT_TRUE(host->capture_window(dark));
        const uint64_t presents_at_end = host->presents();
        spend(0.3);
        presents_after = host->presents() - presents_at_end;
        return 0;
    }),
              0);
    keep(soon, "crt-fade-4ms.png");
    // The bar's rows 60..79 are output rows 216..288, its bytes 20..59 columns 240..720.
    auto bar_mean = [](const RgbImage& image) { return mean(image, 250, 222, 710, 282); };
    const double l = bar_mean(lit), s = bar_mean(soon), d = bar_mean(dark);
    EXPECT_GT(l, 200);
    EXPECT_LE(s, l / 8) << "in the frame that shows it gone, the bar is a faint ghost at most";
    EXPECT_EQ(d, 0) << "50 ms later it is dark";
    // Presented while it faded (the change and a refresh or two), and no more once it is dark.
    EXPECT_GE(presents_while_fading, 2u);
    EXPECT_LE(presents_while_fading, 4u);
    EXPECT_EQ(presents_after, 0u);
}

TEST_F(CrtLookTest, TheSharpLookIsTheDefaultAndTheSettingsChooseTheCrt) {
    WindowOptions options;
    EXPECT_EQ(options.look, Look::sharp);
    vorth::PlayerSettings settings;
    EXPECT_EQ(settings.look, Look::sharp);
    settings.look = Look::crt;
    vorth::apply_settings(settings, options);
    EXPECT_EQ(options.look, Look::crt);
    auto host = WindowTest::open(options);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->look(), Look::crt);
}

#endif

}  // namespace
