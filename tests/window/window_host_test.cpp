// window_host_test.cpp: the window host on a real X display (Xvfb): scripted keys and the record, pacing
// to wall time, presenting only on change, screenshots, closing the window, no audio, no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pc.h"

#ifdef VORTH_HAVE_WINDOW
#include "headless/headless_host.h"
#include "services/key_layout.h"
#include "services/key_script.h"
#include "services/pacer.h"
#include "services/pc_keyboard.h"
#include "services/png_io.h"
#include "services/screen_view.h"
#include "window/window_fixture.h"
#endif

namespace {

#ifndef VORTH_HAVE_WINDOW
TEST(WindowHost, NeedsSdl) { GTEST_SKIP() << "built without SDL2: no window host"; }
#else

namespace fs = std::filesystem;
using vorth::WindowHost;
using vorth::WindowOptions;

class WindowHostTest : public vorth::testing::WindowTest {
protected:
    fs::path write_script(const std::string& name, const std::string& text) const {
        const fs::path path = directory_ / name;
        FILE* file = std::fopen(path.c_str(), "w");
        std::fputs(text.c_str(), file);
        std::fclose(file);
        return path;
    }
};

// The bands of the fixture's test picture, and a word printed at the top left.
void draw_test_picture() {
    vorth::testing::draw_bands();
    pc_print("WINDOW");
}

TEST_F(WindowHostTest, ScriptedKeysArriveOnTimeAndTheRecordReplaysThem) {
    WindowOptions options;
    options.keys_file = write_script("keys.txt", "clock 12:34:56.00\n0.5 key a\n+0.5 key Esc\n");
    options.record_file = directory_ / "record.txt";
    auto host = open(options);
    ASSERT_TRUE(host);
    uint16_t words[2] = {0, 0};
    double seconds[2] = {0, 0};
    PcTimeOfDay clock{};
    const auto wall_start = std::chrono::steady_clock::now();
    const int code = host->run([&] {
        clock = pc_time_of_day();
        draw_test_picture();
        for (int i = 0; i < 2; ++i) {
            words[i] = pc_read_key();
            seconds[i] = vorth::current_machine().now_seconds();
        }
        // A stretch of drawing work after the keys: paced to wall time as well.
        for (int i = 0; i < 100; ++i) pc_charge_block_bytes(750);
        return 7;
    });
    const double wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    EXPECT_EQ(code, 7);
    EXPECT_EQ(clock.hours, 12);
    EXPECT_EQ(clock.minutes, 34);
    EXPECT_EQ(words[0], 0x1E61);
    EXPECT_EQ(words[1], 0x011B);
    EXPECT_NEAR(seconds[0], 0.5, 0.001);
    EXPECT_NEAR(seconds[1], 1.0, 0.001);
    // One virtual second of waiting and 0.3 s of drawing are not raced through (however fast the machine:
    // the clock never runs ahead of wall time); a minute is only the bound of a host that hangs.
    EXPECT_GE(wall_seconds, 1.1);
    EXPECT_LT(wall_seconds, 60.0);

    const auto& received = host->machine().received_keys();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].units, vorth::units_from_seconds(0.5));
    vorth::KeyScript record;
    std::string error;
    ASSERT_TRUE(vorth::load_key_script(options.record_file, record, error)) << error;
    EXPECT_EQ(record.start_hundredths.value_or(0), *vorth::parse_clock("12:34:56.00"));
    ASSERT_EQ(record.events.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(record.events[i].word, received[i].word);
        EXPECT_EQ(record.events[i].units, received[i].units);
    }

    // The picture did not change during the waits: it was presented only a few times.
    EXPECT_GE(host->presents(), 1u);
    EXPECT_LE(host->presents(), 6u);

    int width = 0, height = 0;
    host->drawable_size(width, height);
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 720);

    const fs::path shot = host->take_screenshot();
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot.parent_path(), directory_);
    keep(shot, "window-mode4.png");
    vorth::RgbImage image;
    ASSERT_TRUE(vorth::read_png(shot, image, &error)) << error;
    EXPECT_FALSE(image.paletted);
    ASSERT_EQ(image.width, 960);
    ASSERT_EQ(image.height, 720);
    auto pixel = [&](int x, int y) { return image.pixels[size_t(y) * 960 + size_t(x)]; };
    EXPECT_EQ(pixel(300, 200), 0x55FFFFu);  // colour 1: light cyan
    EXPECT_EQ(pixel(700, 200), 0xFF55FFu);  // colour 2: light magenta
    EXPECT_EQ(pixel(480, 400), 0xFFFFFFu);  // the band, rows 100..119 at 3.6 lines each
    EXPECT_EQ(host->take_screenshot().filename(), "shot0002.png") << "a fresh name each time";
}

WindowHost* g_host = nullptr;
uint64_t g_presents_at_first_tick = 0;
void note_presents_once() {
    if (!g_presents_at_first_tick) g_presents_at_first_tick = g_host->presents();
}

TEST_F(WindowHostTest, AChangeJustBeforeAWaitIsShownWithinARefresh) {
    WindowOptions options;
    options.keys_file = write_script("keys.txt", "0.3 key Enter\n");
    auto host = open(options);
    ASSERT_TRUE(host);
    g_host = host.get();
    g_presents_at_first_tick = 0;
    host->run([&] {
        pc_set_video_mode(4);          // shown at once
        pc_screen_memory()[0] = 0xFF;  // written directly, within the same refresh
        // The first tick (55 ms in) notes how often the window was presented by then.
        pc_set_tick_vector(note_presents_once);
        pc_read_key();
        return 0;
    });
    EXPECT_EQ(g_presents_at_first_tick, 2u);
}

TEST_F(WindowHostTest, DrawingInSmallStepsSleepsOnceARefreshAndShowsTheLastStep) {
    auto host = open(WindowOptions{});
    ASSERT_TRUE(host);
    const auto wall_start = std::chrono::steady_clock::now();
    host->run([] {
        pc_set_video_mode(4);
        uint8_t* screen = pc_screen_memory();
        // Half a second of drawing in steps of some 60 microseconds, each changing a byte of the even rows.
        for (int i = 0; i < 8000; ++i) {
            screen[i] = uint8_t(i == 7999 ? 0xAA : 0xFF);
            pc_charge_block_bytes(16);
        }
        return 0;
    });
    const double wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    EXPECT_NEAR(host->machine().now_seconds(), 0.5, 0.1);
    // Paced to wall time, in about one sleep for each refresh (not one for each millisecond).
    EXPECT_GE(wall_seconds, 0.4);
    EXPECT_LE(host->sleeps(), 80u);
    EXPECT_GE(host->presents(), 5u);
    // The window shows where the drawing ended: row 0 in colour 3, the end of row 198 in colour 2.
    vorth::RgbImage image;
    ASSERT_TRUE(host->capture_window(image));
    ASSERT_EQ(image.width, 960);
    auto pixel = [&](int x, int y) { return image.pixels[size_t(y) * size_t(image.width) + size_t(x)]; };
    EXPECT_EQ(pixel(10, 1), 0xFFFFFFu);
    EXPECT_EQ(pixel(955, 714), 0xFF55FFu);
}

TEST_F(WindowHostTest, TextModeBlinksItsCursorAndShootsAt1280By960) {
    WindowOptions options;
    options.keys_file = write_script("keys.txt", "1.2 key Enter\n");
    options.scale = 1;
    auto host = open(options);
    ASSERT_TRUE(host);
    const int code = host->run([] {
        pc_set_video_mode(3);
        pc_print("Text mode on the window host\n> ");
        pc_read_key();
        return 0;
    });
    EXPECT_EQ(code, 0);
    // The cursor blinks about four times in 1.2 s; the screen is otherwise still.
    EXPECT_GE(host->presents(), 4u);
    EXPECT_LE(host->presents(), 16u);
    int width = 0, height = 0;
    host->drawable_size(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    const fs::path shot = host->take_screenshot();
    ASSERT_FALSE(shot.empty());
    keep(shot, "window-mode3.png");
    vorth::RgbImage image;
    std::string error;
    ASSERT_TRUE(vorth::read_png(shot, image, &error)) << error;
    EXPECT_EQ(image.width, 1280);
    EXPECT_EQ(image.height, 960);
}

TEST_F(WindowHostTest, WindowShowsThePictureLetterboxedAt4By3) {
    auto host = open();
    ASSERT_TRUE(host);
    ASSERT_EQ(host->run([] {
        draw_test_picture();
        return 0;
    }),
              0);
    host->resize_window(1000, 600);
    vorth::RgbImage window;
    ASSERT_TRUE(host->capture_window(window));
    ASSERT_EQ(window.width, 1000);
    ASSERT_EQ(window.height, 600);
    vorth::write_rgb_png(directory_ / "window.png", window);
    keep(directory_ / "window.png", "window-letterboxed.png");
    auto pixel = [&](int x, int y) { return window.pixels[size_t(y) * 1000 + size_t(x)]; };
    // 800 x 600 in the middle, black bars of 100 on each side.
    EXPECT_EQ(pixel(50, 300), 0x000000u);
    EXPECT_EQ(pixel(950, 300), 0x000000u);
    EXPECT_EQ(pixel(300, 150), 0x55FFFFu);
    EXPECT_EQ(pixel(700, 150), 0xFF55FFu);
    EXPECT_EQ(pixel(500, 330), 0xFFFFFFu);  // the band: rows 100..119 of 200 are 300..357 of 600
    EXPECT_EQ(pixel(500, 290), 0xFF55FFu);
    // Sharp pixels: across the picture, only the four colours and blends on the edges of display pixels.
    int blended = 0;
    for (int x = 100; x < 900; ++x) {
        const uint32_t c = pixel(x, 150);
        if (c != 0x55FFFFu && c != 0xFF55FFu) ++blended;
    }
    EXPECT_LE(blended, 2);
}

TEST_F(WindowHostTest, ABlinkingBarRedrawsOnlyItselfYetTheWindowShowsTheWholePicture) {
    // A bar inverted and restored as the menu blinks it, ending inverted, and a lone pixel changed far from
    // it: the window, drawn only where something changed, shows what a whole redraw would.
    auto host = open();
    ASSERT_TRUE(host);
    ASSERT_EQ(host->run([] {
        draw_test_picture();
        uint8_t* screen = pc_screen_memory();
        for (int blink = 0; blink < 5; ++blink) {
            for (int y = 94; y < 107; ++y)
                for (int b = 12; b < 42; ++b) screen[(y & 1) * 8192 + (y >> 1) * 80 + b] ^= 0xFF;
            pc_charge_loop_iterations(8000);
        }
        screen[8192 + 99 * 80 + 79] ^= 0x03;  // row 199, the last pixel
        pc_charge_loop_iterations(8000);
        return 0;
    }),
              0);
    vorth::RgbImage window;
    ASSERT_TRUE(host->capture_window(window));
    const vorth::RgbImage whole = vorth::screenshot_image(host->machine(), true);
    ASSERT_EQ(window.width, whole.width);
    ASSERT_EQ(window.height, whole.height);
    for (size_t i = 0; i < whole.pixels.size(); ++i)
        ASSERT_EQ(window.pixels[i], whole.pixels[i])
            << "x " << i % size_t(whole.width) << ", y " << i / size_t(whole.width);
}

// A German (QWERTZ) keyboard, its events made as SDL reports them: the key marked Y sits at the US Z's place
// (scan code Z, key code y). With the layout the program gets the letter on the key; by position the
// letter of its US place. Either way the record replays the same words headless.
TEST_F(WindowHostTest, LettersFollowTheLayoutAndTheRecordReplaysTheSameHeadless) {
    using vorth::PcKey;
    struct Mode {
        vorth::KeyboardMode mode;
        uint16_t words[3];  // for the keys marked Y, Z and F
    };
    const Mode modes[] = {{vorth::KeyboardMode::layout, {0x1579, 0x2C7A, 0x2166}},
                          {vorth::KeyboardMode::position, {0x2C7A, 0x1579, 0x2166}}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(vorth::keyboard_mode_name(mode.mode));
        WindowOptions options;
        options.keyboard = mode.mode;
        options.record_file = directory_ / "record.txt";
        auto host = open(options);
        ASSERT_TRUE(host);
        uint16_t words[3] = {};
        const auto read_three = [&words] {
            for (uint16_t& word : words) word = pc_read_key();
            return 0;
        };
        const int code = host->run([&] {
            for (const auto& [position, symbol] :
                 {std::pair{PcKey::Z, 'y'}, std::pair{PcKey::Y, 'z'}, std::pair{PcKey::F, 'f'}}) {
                host->post_layout_key(position, symbol, true);
                host->post_layout_key(position, symbol, false);
            }
            return read_three();
        });
        EXPECT_EQ(code, 0);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(words[i], mode.words[i]) << i;
        host.reset();

        vorth::HeadlessOptions replay;
        replay.directory = directory_;
        replay.keys_file = options.record_file;
        std::string error;
        auto headless = vorth::HeadlessHost::create(replay, error);
        ASSERT_TRUE(headless) << error;
        std::fill(std::begin(words), std::end(words), 0);
        EXPECT_EQ(headless->run(read_three), 0);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(words[i], mode.words[i]) << "replayed " << i;
    }
}

TEST_F(WindowHostTest, ATextPromptRedrawsOnlyItsCellsYetTheWindowShowsTheWholePicture) {
    // A text screen with a blinking character, its cursor blinking at a prompt, moved once and a cell
    // written straight into screen memory: drawn only where cells changed, the window shows what a whole
    // redraw would.
    auto host = open();
    ASSERT_TRUE(host);
    ASSERT_EQ(host->run([] {
        pc_set_video_mode(3);
        pc_print("Speed: (S)tandard or (F)ull?\n> ");
        uint8_t* screen = pc_screen_memory();
        screen[(5 * 80 + 60) * 2] = '*';
        screen[(5 * 80 + 60) * 2 + 1] = 0x8E;  // blinking yellow
        pc_charge_loop_iterations(200000);
        pc_set_cursor_position(0, 10, 30);
        pc_charge_loop_iterations(200000);
        screen[(20 * 80 + 3) * 2] = 'A';
        pc_charge_loop_iterations(100000);
        return 0;
    }),
              0);
    vorth::RgbImage window;
    ASSERT_TRUE(host->capture_window(window));
    // The whole display made anew and scaled to the window (960 x 720, which the picture fills).
    std::vector<uint8_t> indices;
    vorth::DisplayPicture picture;
    vorth::render_display(host->machine(), vorth::blink_on(host->machine()), indices, picture);
    vorth::AreaScaler scaler;
    std::vector<uint32_t> whole(size_t(window.width) * size_t(window.height));
    scaler.scale(picture, window.width, window.height, whole.data(), window.width);
    ASSERT_EQ(window.pixels.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(window.pixels[i] & 0xFFFFFFu, whole[i] & 0xFFFFFFu)
            << "x " << i % size_t(window.width) << ", y " << i / size_t(window.width);
}

TEST_F(WindowHostTest, HostKeysNeverReachTheProgramAndHeldKeysRepeat) {
    auto host = open();
    ASSERT_TRUE(host);
    using vorth::PcKey;
    uint16_t first = 0;
    bool nothing_else = false;
    std::vector<uint16_t> repeats;
    const int code = host->run([&] {
        pc_set_video_mode(4);
        host->post_key(PcKey::LeftAlt, true);
        host->post_key(PcKey::Enter, true, true);  // fullscreen
        host->post_key(PcKey::Enter, false, true);
        host->post_key(PcKey::LeftAlt, false);
        host->post_key(PcKey::F11, true);  // sound off
        host->post_key(PcKey::F11, false);
        host->post_key(PcKey::F12, true);  // screenshot
        host->post_key(PcKey::F12, false);
        host->post_key(PcKey::F12, true, false, false, true);  // the window's picture
        host->post_key(PcKey::F12, false, false, false, true);
        host->post_key(PcKey::F10, true);  // the look
        host->post_key(PcKey::F10, false);
        host->post_key(PcKey::Tab, true);  // fast-forward while held
        host->post_key(PcKey::Tab, false);
        for (int i = 0; i < 3; ++i) {  // slow motion at 70 %, 50 %, and the PC's pace again
            host->post_key(PcKey::F9, true);
            host->post_key(PcKey::F9, false);
        }
        host->post_key(PcKey::A, true);
        host->post_key(PcKey::A, false);
        first = pc_read_key();
        nothing_else = pc_key_waiting() == 0;
        // Right held for a second of virtual time: the key, then about 15 repeats a second after 0.5 s.
        host->post_key(PcKey::Right, true);
        for (int i = 0; i < 100; ++i) pc_charge_loop_iterations(1667);
        host->post_key(PcKey::Right, false);
        for (int i = 0; i < 10; ++i) pc_charge_loop_iterations(1667);
        while (pc_key_waiting()) repeats.push_back(pc_read_key());
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(first, 0x1E61) << "Alt+Enter, F9, F10, F11, F12 and Tab gave the program nothing";
    EXPECT_EQ(host->speed(), 1.0);
    EXPECT_TRUE(nothing_else);
    EXPECT_TRUE(fs::exists(directory_ / "shot0001.png"));
    EXPECT_TRUE(fs::exists(directory_ / "window0001.png"));
    EXPECT_EQ(host->look(), vorth::Look::crt);
    EXPECT_GE(repeats.size(), 7u);
    EXPECT_LE(repeats.size(), 10u);
    for (uint16_t word : repeats) EXPECT_EQ(word, 0x4D00);
}

TEST_F(WindowHostTest, AltEnterF10AndF11AreRememberedInTheSettingsFile) {
    WindowOptions options;
    // The file holds scale 3 and volume 30; this run's command line asked for scale 0 and volume 80
    // (neither is kept): a switch changes only its own line of the file.
    options.settings = {0, false, true, 80};
    options.settings_file = directory_ / "config" / "vorth" / "vorth.conf";
    fs::create_directories(options.settings_file.parent_path());
    std::ofstream(options.settings_file) << "[window]\nscale = 3\nvolume = 30\n";
    auto host = open(options);
    ASSERT_TRUE(host);
    using vorth::PcKey;
    const int code = host->run([&] {
        // Fullscreen on: under plain Xvfb, with no window manager to grant it, it is not had, so the
        // file keeps `fullscreen = no` (tests/window/run_under_xvfb.sh switches it under one).
        host->post_key(PcKey::Enter, true, true);
        host->post_key(PcKey::Enter, false, true);
        host->post_key(PcKey::F11, true);  // sound off
        host->post_key(PcKey::F11, false);
        host->post_key(PcKey::F10, true);  // the CRT look
        host->post_key(PcKey::F10, false);
        host->post_key(PcKey::A, true);
        host->post_key(PcKey::A, false);
        return pc_read_key() == 0x1E61 ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    std::vector<std::string> warnings;
    EXPECT_EQ(vorth::read_settings(options.settings_file, warnings),
              (vorth::PlayerSettings{3, false, false, 30, vorth::Look::crt}));
    EXPECT_TRUE(warnings.empty());
}

int g_ticks = 0;
void counting_tick() { ++g_ticks; }

TEST_F(WindowHostTest, ClosingTheWindowEndsTheRunCleanlyAndEveryRunAfter) {
    auto host = open();
    ASSERT_TRUE(host);
    g_ticks = 0;
    const int code = host->run([&] {
        pc_set_tick_vector(counting_tick);
        pc_outp(0x43, 0xB6);
        pc_outp(0x42, 0xA9);
        pc_outp(0x42, 0x04);
        pc_outp(0x61, pc_inp(0x61) | 0x03);
        pc_charge_loop_iterations(20000);  // a tone for about a tenth of a second
        host->post_close();
        pc_read_key();
        ADD_FAILURE() << "the program went on after the window closed";
        return 0;
    });
    EXPECT_EQ(code, vorth::kExitSessionClosed);
    EXPECT_TRUE(host->closed());
    EXPECT_FALSE(host->machine().speaker_on());
    EXPECT_NE(host->machine().tick_vector(), &counting_tick);
    EXPECT_GT(g_ticks, 0);
    bool ran = false;
    EXPECT_EQ(host->run([&] {
        ran = true;
        return 0;
    }),
              vorth::kExitSessionClosed);
    EXPECT_FALSE(ran);
}

// Without a window manager (plain Xvfb) fullscreen cannot be had: Alt+Enter says so once, however often
// it is pressed.
TEST_F(WindowHostTest, FullscreenThatCannotBeHadWarnsOnce) {
    auto host = open();
    ASSERT_TRUE(host);
    ::testing::internal::CaptureStderr();
    const int code = host->run([&] {
        for (int i = 0; i < 3; ++i) {
            host->post_key(vorth::PcKey::Enter, true, true);
            host->post_key(vorth::PcKey::Enter, false, true);
        }
        host->post_key(vorth::PcKey::A, true);
        host->post_key(vorth::PcKey::A, false);
        return pc_read_key() == 0x1E61 ? 0 : 1;
    });
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_LE(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
}

TEST_F(WindowHostTest, NoAudioDeviceWarnsOnceAndPlaysSilently) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    auto host = open();
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(host);
    EXPECT_NE(warnings.find("no audio device"), std::string::npos) << warnings;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    const int code = host->run([] {
        pc_outp(0x43, 0xB6);
        pc_outp(0x42, 0xA9);
        pc_outp(0x42, 0x04);
        pc_outp(0x61, pc_inp(0x61) | 0x03);
        pc_charge_loop_iterations(10000);
        pc_outp(0x61, pc_inp(0x61) & ~0x03);
        return 3;
    });
    EXPECT_EQ(code, 3);
    // The speaker timeline does not grow without bound.
    EXPECT_LE(host->machine().speaker_changes().size(), 2u);
}

TEST_F(WindowHostTest, AFileThatCannotBeCreatedIsOneWarningLineAndStaysInTheTitle) {
    fs::create_directory(directory_ / "RUZ.001");  // where the file should go, a directory
    auto host = open();
    ASSERT_TRUE(host);
    ::testing::internal::CaptureStderr();
    const int code = host->run([] {
        PcFile* file = pc_fopen("RUZ.001", "wb");
        pc_charge_loop_iterations(10000);
        return file ? 9 : 1;
    });
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    EXPECT_NE(warnings.find("could not create RUZ.001"), std::string::npos) << warnings;
    EXPECT_NE(host->title().find("RUZ.001 could not be saved"), std::string::npos) << host->title();
}

TEST_F(WindowHostTest, NoDisplayFailsWithOneClearLine) {
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    WindowOptions options;
    options.directory = directory_;
    std::string error;
    auto host = WindowHost::open(options, error);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(host);
    EXPECT_NE(error.find("cannot open a window"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST_F(WindowHostTest, UnreadableKeyScriptIsAnError) {
    WindowOptions options;
    options.directory = directory_;
    options.keys_file = write_script("bad.txt", "0.5 key NoSuchKey\n");
    std::string error;
    EXPECT_FALSE(WindowHost::open(options, error));
    EXPECT_NE(error.find("bad.txt:1"), std::string::npos) << error;
}

// Not run by default: bench/run.sh runs these to measure the host while a program waits at a prompt for
// VORTH_IDLE_SECONDS (default 12), with the BIOS's tick vector, and with a handler of its own (as while a
// tune plays: then every tick must run on time).
void quiet_tick() {}

void idle_at_prompt(WindowHost& host, bool with_handler) {
    EXPECT_EQ(host.run([with_handler] {
        if (with_handler) pc_set_tick_vector(quiet_tick);
        pc_set_video_mode(3);
        pc_print("Would you like to wait here? ");
        return int(pc_read_char());
    }),
              13);
}

std::string idle_script() {
    const char* seconds = std::getenv("VORTH_IDLE_SECONDS");
    return std::string(seconds ? seconds : "12") + " key Enter\n";
}

TEST_F(WindowHostTest, DISABLED_IdleAtPrompt) {
    WindowOptions options;
    options.keys_file = write_script("keys.txt", idle_script());
    auto host = open(options);
    ASSERT_TRUE(host);
    idle_at_prompt(*host, false);
}

TEST_F(WindowHostTest, DISABLED_IdleAtPromptWithTickHandler) {
    WindowOptions options;
    options.keys_file = write_script("keys.txt", idle_script());
    auto host = open(options);
    ASSERT_TRUE(host);
    idle_at_prompt(*host, true);
}

#endif

}  // namespace
