// crt_look_test.cpp: the CRT look as a player sees it: the program run in virtual time and shown at each
// refresh of a 60 Hz screen, as the window and the page show it while the clock follows wall time. The
// menu's blinking entry reads in every frame, a bar that moved leaves no glow after a few frames, the
// crawl leaves no trail, and the picture is as bright as the sharp one.
#include "services/crt_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "services/key_script.h"
#include "services/pacer.h"
#include "services/png_io.h"
#include "services/screen_view.h"
#include "shell/shell.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;
using vorth::CrtLook;
using vorth::DisplayPicture;
using vorth::Machine;
using vorth::MachineHost;
using vorth::units_from_seconds;

namespace {

constexpr int kWidth = 960, kHeight = 720;

double brightness(uint32_t c) { return ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3.0; }

// One refresh as shown: the CRT picture and the sharp display it was made from.
struct Frame {
    double seconds = 0;
    std::vector<uint32_t> crt;
    DisplayPicture sharp;
};

// Shows the display at each refresh in the CRT look and keeps the frames shown from `keep_from`.
class ScreenHost : public MachineHost {
public:
    struct TimedKey {
        double seconds;
        uint16_t word;
    };
    std::vector<TimedKey> keys;
    double keep_from = 0, end = 1;
    std::vector<Frame> frames;
    std::vector<uint32_t> screen = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFF000000u);

    void clock_advanced(Machine& machine) override {
        const uint64_t now = machine.now_units();
        while (next_key_ < keys.size() && units_from_seconds(keys[next_key_].seconds) <= now)
            machine.push_key(keys[next_key_++].word);
        // Each refresh of 60 Hz that the clock has passed shows the display as it is now, also while the
        // program takes one long step (the host sleeps through it and shows the glow's fade).
        while (next_refresh_ <= now) {
            present(machine, refreshes_ / 60.0);
            ++refreshes_;
            next_refresh_ = units_from_seconds(refreshes_ / 60.0);
        }
        if (machine.now_seconds() >= end) throw vorth::ProcessEnded{0};
    }

private:
    void present(Machine& machine, double seconds) {
        render_display(machine, vorth::blink_on(machine), indices_, picture_);
        const CrtLook::Rows rows = look_.take(picture_, kWidth, kHeight, seconds);
        for (const CrtLook::Rows& band : look_.changed_bands(rows))
            look_.write_rows(band, &screen[size_t(band.first) * kWidth], kWidth);
        if (seconds >= keep_from) frames.push_back({seconds, screen, picture_});
    }

    size_t next_key_ = 0;
    uint64_t next_refresh_ = 0;
    int refreshes_ = 0;
    CrtLook look_;
    std::vector<uint8_t> indices_;
    DisplayPicture picture_;
};

class CrtLookPlayed : public ::testing::Test {
protected:
    void SetUp() override {
        directory = vorth::testing::fresh_directory("vorth-crt");
        vorth::testing::copy_game_data(fs::path(VORTH_BUILD_DIR) / "data", directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    void play(ScreenHost& host, int arguments) {
        Machine machine(vorth::testing::test_machine_config(directory, 120, 0), &host);
        machine.run([arguments] { return vorth::main(arguments); });
    }
    // Keeps a frame as a PNG in the build's folder, to be looked at.
    static void keep(const Frame& frame, const std::string& name) {
        vorth::RgbImage image;
        image.width = kWidth;
        image.height = kHeight;
        image.pixels.resize(frame.crt.size());
        for (size_t i = 0; i < frame.crt.size(); ++i) image.pixels[i] = frame.crt[i] & 0xFFFFFF;
        const fs::path folder = fs::path(VORTH_BUILD_DIR) / "crt-look";
        fs::create_directories(folder);
        std::string error;
        EXPECT_TRUE(vorth::write_rgb_png(folder / name, image, &error)) << error;
    }

    fs::path directory;
};

// The mean brightness of the CRT picture over the output pixels whose centre lies on a display pixel of
// [left, right) x [top, bottom) that the sharp picture shows lit (or dark).
struct Sides {
    double lit = 0, dark = 0;
};
Sides sides(const Frame& frame, int left, int top, int right, int bottom) {
    const DisplayPicture& sharp = frame.sharp;
    double sum[2] = {0, 0};
    int count[2] = {0, 0};
    for (int y = 0; y < kHeight; ++y) {
        const int line = int((y + 0.5) * sharp.height / kHeight);
        if (line < top || line >= bottom) continue;
        for (int x = 0; x < kWidth; ++x) {
            const int pixel = int((x + 0.5) * sharp.width / kWidth);
            if (pixel < left || pixel >= right) continue;
            const bool lit = brightness(sharp.pixels[size_t(line) * size_t(sharp.width) + size_t(pixel)]) > 128;
            sum[lit] += brightness(frame.crt[size_t(y) * kWidth + size_t(x)]);
            ++count[lit];
        }
    }
    return {count[1] ? sum[1] / count[1] : 0, count[0] ? sum[0] / count[0] : 0};
}

// The CRT picture of a frame's display with nothing glowing from before.
std::vector<uint32_t> still(const Frame& frame) {
    CrtLook look;
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    look.take(frame.sharp, kWidth, kHeight, 0);
    look.write_rows({0, kHeight}, out.data(), kWidth);
    return out;
}

// How much brighter than the still picture a frame is over output rows [top, bottom) (the glow left of
// what was there before): the most in any pixel, and the mean of the rows' means.
struct Glow {
    double most = 0, mean = 0;
};
Glow glow(const Frame& frame, int top = 0, int bottom = kHeight, int left = 0, int right = kWidth) {
    const std::vector<uint32_t> plain = still(frame);
    Glow g;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            const double more = std::max(0.0, brightness(frame.crt[i]) - brightness(plain[i]));
            g.most = std::max(g.most, more);
            g.mean += more;
        }
    g.mean /= double(bottom - top) * (right - left);
    return g;
}

TEST_F(CrtLookPlayed, TheBlinkingEntryReadsInEveryFrame) {
    ScreenHost host;
    host.keep_from = 4.0;
    host.end = 4.7;
    play(host, 1);
    ASSERT_GE(host.frames.size(), 36u);
    // The first entry's bar: display rows 94..106, 30 bytes from column 48 (the picture is 320 across).
    int read = 0;
    std::string values;
    for (const Frame& frame : host.frames) {
        const Sides s = sides(frame, 48, 94, 48 + 120, 107);
        values += std::to_string(int(s.lit)) + "/" + std::to_string(int(s.dark)) + " ";
        if (s.lit - s.dark >= 127.5) ++read;
    }
    // As bright as the sharp picture.
    double crt_sum = 0, sharp_sum = 0;
    const Frame& frame = host.frames.back();
    for (const uint32_t pixel : frame.crt) crt_sum += brightness(pixel);
    for (const uint32_t pixel : frame.sharp.pixels) sharp_sum += brightness(pixel);
    EXPECT_NEAR(crt_sum / double(frame.crt.size()) / (sharp_sum / double(frame.sharp.pixels.size())), 1.0, 0.05);
    keep(host.frames[0], "menu-0.png");
    keep(host.frames[3], "menu-3.png");
    EXPECT_EQ(read, int(host.frames.size())) << values;
}

TEST_F(CrtLookPlayed, ABarMovedAwayLeavesNoGlowAfterAFewFrames) {
    ScreenHost host;
    host.keys.push_back({4.0, 0x5000});  // Down
    host.keep_from = 4.0;
    host.end = 5.0;
    play(host, 1);
    // The first entry's bar, rows 94..106: output rows 338..385.
    int glowing = 0;
    std::string values;
    for (const Frame& frame : host.frames) {
        const Glow g = glow(frame, 338, 386, 144, 504);
        values += std::to_string(int(g.most)) + " ";
        if (frame.seconds > 4.2 && g.most > 0) ++glowing;
    }
    keep(host.frames[6], "moved-bar.png");
    EXPECT_EQ(glowing, 0) << values;
}

TEST_F(CrtLookPlayed, TheCrawlLeavesNoTrail) {
    ScreenHost host;
    host.keep_from = 14.0;
    host.end = 14.5;
    play(host, 2);
    std::string values;
    double most = 0;
    for (const Frame& frame : host.frames) {
        const Glow g = glow(frame);
        values += std::to_string(int(g.most)) + "/" + std::to_string(g.mean).substr(0, 4) + " ";
        most = std::max(most, g.most);
    }
    keep(host.frames[5], "crawl.png");
    EXPECT_LT(most, 32) << values;
}

}  // namespace
