// window_fixture.h: what the window host's tests share: a fresh directory for each test (with a copy of
// the game's data files where a test plays the game), the host opened there on the X display, the test
// picture they draw, and pictures kept where VORTH_TEST_ARTIFACTS points, to look at.
#pragma once

#ifdef VORTH_HAVE_WINDOW
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/pc.h"
#include "services/png_io.h"
#include "support/test_machine.h"
#include "window/window_host.h"

namespace vorth::testing {

class WindowTest : public ::testing::Test {
protected:
    // Skips without an X display; otherwise a fresh directory, and SDL's dummy audio driver.
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: run under an X server (scripts/with_xvfb.sh)";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        directory_ = fresh_directory("vorth-window");
        game_ = directory_;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
    }

    // A folder of the directory holding the data files built with the program; the host opens there.
    const std::filesystem::path& use_game_data(std::string_view folder) {
        game_ = directory_ / folder;
        std::filesystem::create_directories(game_);
        copy_game_data(std::filesystem::path(VORTH_BUILD_DIR) / "data", game_);
        return game_;
    }

    // The window host in the game directory (the test's directory unless use_game_data chose a folder).
    std::unique_ptr<WindowHost> open(WindowOptions options = {}) const {
        options.directory = game_;
        std::string error;
        auto host = WindowHost::open(options, error);
        EXPECT_TRUE(host) << error;
        return host;
    }

    // Keeps a copy of a file, or a picture, under `name` where VORTH_TEST_ARTIFACTS points.
    static void keep(const std::filesystem::path& file, const std::string& name) {
        if (const char* where = std::getenv("VORTH_TEST_ARTIFACTS")) {
            std::error_code ignored;
            std::filesystem::create_directories(where, ignored);
            std::filesystem::copy_file(file, std::filesystem::path(where) / name,
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
    }
    static void keep(const RgbImage& image, const std::string& name) {
        if (const char* where = std::getenv("VORTH_TEST_ARTIFACTS")) {
            std::error_code ignored;
            std::filesystem::create_directories(where, ignored);
            write_rgb_png(std::filesystem::path(where) / name, image);
        }
    }

    std::filesystem::path directory_;

private:
    std::filesystem::path game_;
};

// Mode 4: colour 1 on the left half, colour 2 on the right, and colour 3 (white) across rows 100..119.
inline void draw_bands() {
    pc_set_video_mode(4);
    uint8_t* screen = pc_screen_memory();
    for (int y = 0; y < 200; ++y) {
        uint8_t* row = screen + (y & 1) * 8192 + (y >> 1) * 80;
        for (int b = 0; b < 80; ++b) row[b] = (y >= 100 && y < 120) ? 0xFF : b < 40 ? 0x55 : 0xAA;
    }
    pc_charge_block_bytes(16000);
}

}  // namespace vorth::testing
#endif
