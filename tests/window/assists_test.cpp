// assists_test.cpp: slow motion and fast-forward in a window under Xvfb, played with real key events: a
// run played at any speed leaves a record that replays headless to the same end; the marks of the run's
// state show over a corner of the window at every size, and never in a shot.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#ifdef VORTH_HAVE_WINDOW
#include "headless/headless_host.h"
#include "services/key_script.h"
#include "services/run_marks.h"
#include "shell/shell.h"
#include "support/test_machine.h"
#include "window/window_fixture.h"
#endif

namespace {

#ifdef VORTH_HAVE_WINDOW

namespace fs = std::filesystem;
using namespace vorth;
using Clock = std::chrono::steady_clock;

using vorth::testing::read_text;

class WindowAssistsTest : public vorth::testing::WindowTest {
protected:
    std::unique_ptr<WindowHost> open(WindowOptions options) const {
        options.sound = false;
        options.build = "test";
        return WindowTest::open(options);
    }
};

// How many pixels of the mark's colour an image has inside `area`, and outside it.
std::pair<int, int> mark_pixels(const RgbImage& image, const ViewRect& area) {
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.pixels[size_t(y) * size_t(image.width) + size_t(x)] == kMarkColour) {
                const bool in = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
                ++(in ? inside : outside);
            }
    return {inside, outside};
}

TEST_F(WindowAssistsTest, ARunPlayedSlowAndFastForwardReplaysHeadlessToTheSameEnd) {
    // The mission at half speed: F (full speed), steering, a shot, Tab held for two seconds of the game's
    // time, then Esc abandons it. Each key is typed once the game has reached its moment; the record of them
    // gives a headless run the same end.
    const fs::path play = use_game_data("play");
    WindowOptions options;
    options.speed = 50;
    options.record_file = directory_ / "record.keys";
    auto host = open(options);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->speed(), 0.5);
    struct Press {
        double at;  // virtual seconds: down once the game is there
        PcKey key;
        bool down;
    };
    const Press presses[] = {{0.6, PcKey::F, true},      {0.7, PcKey::F, false},     {0.8, PcKey::Left, true},
                             {1.0, PcKey::Left, false},  {1.1, PcKey::Space, true},  {1.2, PcKey::Space, false},
                             {1.4, PcKey::Tab, true},    {3.4, PcKey::Tab, false},   {3.6, PcKey::Up, true},
                             {3.8, PcKey::Up, false},    {4.0, PcKey::Space, true},  {4.1, PcKey::Space, false},
                             {4.4, PcKey::Escape, true}, {4.5, PcKey::Escape, false}};
    std::atomic<bool> done{false}, gave_up{false};
    double slow_wall = 0;  // wall seconds until the game had waited 0.6 s of its time for the answer
    const Clock::time_point start = Clock::now();
    std::thread typist([&] {
        const auto give_up = Clock::now() + std::chrono::seconds(60);
        for (const Press& press : presses) {
            while (seconds_from_units(host->served_units()) < press.at) {
                if (done) return;
                if (Clock::now() > give_up) {
                    gave_up = true;
                    host->post_close();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (press.key == PcKey::F && press.down)
                slow_wall = std::chrono::duration<double>(Clock::now() - start).count();
            host->post_key(press.key, press.down);
        }
    });
    const int status = host->run([] { return vorth::main(3); }, "");
    done = true;
    typist.join();
    EXPECT_FALSE(gave_up);
    EXPECT_EQ(status, 2);
    // Half speed: the game waiting for the answer followed wall time at half its pace (0.6 s of its time
    // took 1.2 s of wall time; a busy machine only takes longer).
    EXPECT_GE(slow_wall, 1.15);
    std::string error;
    ASSERT_TRUE(write_display_png(host->machine(), directory_ / "end-window.png", error)) << error;
    host.reset();

    const fs::path replay_dir = directory_ / "replay";
    fs::create_directories(replay_dir);
    vorth::testing::copy_game_data(fs::path(VORTH_BUILD_DIR) / "data", replay_dir);
    HeadlessOptions replay;
    replay.directory = replay_dir;
    replay.keys_file = options.record_file;
    replay.screenshot_file = directory_ / "end-headless.png";
    auto headless = HeadlessHost::create(replay, error);
    ASSERT_TRUE(headless) << error;
    EXPECT_EQ(headless->run([] { return vorth::main(3); }), status);
    ASSERT_TRUE(headless->finish(error)) << error;
    keep(directory_ / "end-window.png", "assists-slow-end-window.png");
    keep(directory_ / "end-headless.png", "assists-slow-end-headless.png");
    EXPECT_EQ(read_text(directory_ / "end-window.png"), read_text(directory_ / "end-headless.png"));
}

TEST_F(WindowAssistsTest, ALongHoldInTheMissionStopsAtItsAnswerThenAtItsStartThenGoesOn) {
    // The menu's run: the training mission chosen, F answered, a shot; Backspace held for four seconds
    // stops at the answer; pressed again at once, at the mission's start; again, into the menu.
    use_game_data("play");
    auto host = open({});
    ASSERT_TRUE(host);
    struct Step {
        double at;  // virtual seconds after the latest rewind (or the start): down once the game is there
        PcKey key;
        double hold;  // wall seconds
        bool after_rewind;
    };
    const Step steps[] = {
        {4.0, PcKey::Down, 0.05, false},    {4.3, PcKey::Down, 0.05, false},    {4.6, PcKey::Enter, 0.05, false},
        {7.0, PcKey::F, 0.05, false},       {9.0, PcKey::Space, 0.05, false},   {12.0, PcKey::Backspace, 4.0, false},
        {0.2, PcKey::Backspace, 3.0, true}, {0.2, PcKey::Backspace, 1.0, true}, {0.5, PcKey::Escape, 0.05, true}};
    std::atomic<bool> done{false}, gave_up{false};
    std::thread typist([&] {
        const auto give_up = Clock::now() + std::chrono::seconds(120);
        auto served = [&] { return seconds_from_units(host->served_units()); };
        auto wait_for = [&](auto condition) {
            while (!condition()) {
                if (done) return false;
                if (Clock::now() > give_up) {
                    gave_up = true;
                    host->post_close();
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        };
        double base = 0;
        for (const Step& step : steps) {
            if (step.after_rewind) {
                const double before = served();
                if (!wait_for([&] { return served() < before; })) return;
                base = served();
            }
            if (!wait_for([&] { return served() >= base + step.at; })) return;
            host->post_key(step.key, true);
            std::this_thread::sleep_for(std::chrono::duration<double>(step.hold));
            host->post_key(step.key, false);
        }
        // Closed once the game has played on a second past the last key.
        if (wait_for([&] { return served() >= base + std::end(steps)[-1].at + 1.0; })) host->post_close();
    });
    host->run([] { return vorth::main(1); }, "");
    done = true;
    typist.join();
    EXPECT_FALSE(gave_up);
    const auto& rewinds = host->rewinds();
    ASSERT_EQ(rewinds.size(), 3u);
    // Before the rewinds played on from them, the landmarks were the mission's start and its answer.
    const uint64_t answer = rewinds[0].to, start = rewinds[1].to;
    EXPECT_GT(answer, start);
    EXPECT_GT(start, units_from_seconds(4.5));
    EXPECT_LT(seconds_from_units(answer - start), 3.0);
    EXPECT_LT(rewinds[2].to, start);
    // At the answer its question is shown, F read (playing on from there goes into the mission's opening);
    // at its start the loading line; past it the menu.
    EXPECT_EQ(rewinds[0].screen.mode, 3);
    EXPECT_EQ(rewinds[1].screen.mode, 3);
    EXPECT_EQ(rewinds[2].screen.mode, 4);
    for (int i = 0; i < 3; ++i) {
        Machine shown(vorth::testing::test_machine_config(directory_, 1, 0));
        shown.restore_display(rewinds[i].screen);
        std::string error;
        ASSERT_TRUE(write_display_png(shown, directory_ / "stop.png", error)) << error;
        keep(directory_ / "stop.png", "assists-landmark-" + std::to_string(i) + ".png");
    }
}

TEST_F(WindowAssistsTest, TheMarksShowOverACornerAtEverySizeAndNeverInAShot) {
    auto host = open({});
    ASSERT_TRUE(host);
    struct Size {
        int width, height;
        const char* what;
    };
    // The default window (a 1-pixel letterbox), a smaller one, a wide one (bands beside), a tall one (bands
    // above and below), the smallest, and a fullscreen desktop's size.
    const Size sizes[] = {{1334, 1000, "default"}, {960, 720, "960"},   {1600, 900, "wide"},
                          {700, 1000, "tall"},     {320, 240, "small"}, {1920, 1080, "full-hd"}};
    const int code = host->run([&] {
        vorth::testing::draw_bands();
        for (const Size& size : sizes) {
            SCOPED_TRACE(size.what);
            host->resize_window(size.width, size.height);
            struct State {
                RunMark mark;
                PcKey key;
                bool down;
            };
            // Slow motion (F9 to 70 %), fast-forward (Tab held, over slow motion), slow motion again when Tab is
            // let go, then F9 twice back to the PC's pace: no mark.
            const State states[] = {{RunMark::slow, PcKey::F9, true},
                                    {RunMark::fast, PcKey::Tab, true},
                                    {RunMark::slow, PcKey::Tab, false},
                                    {RunMark::none, PcKey::F9, true}};
            for (const State& state : states) {
                SCOPED_TRACE(mark_name(state.mark));
                host->post_key(state.key, state.down);
                if (state.key == PcKey::F9) host->post_key(state.key, false);
                if (state.mark == RunMark::none) {
                    host->post_key(PcKey::F9, true);
                    host->post_key(PcKey::F9, false);
                }
                // The host takes the keys: the game's time passes (paced to wall time) until the speed of
                // play is the state's, with a minute as a bound only.
                const auto shown_mark = [&] {
                    const double speed = host->speed();
                    return speed < 1 ? RunMark::slow : speed > 1 ? RunMark::fast : RunMark::none;
                };
                for (int i = 0; i < 20000 && shown_mark() != state.mark; ++i) pc_charge_loop_iterations(500);
                EXPECT_EQ(shown_mark(), state.mark);
                RgbImage window;
                EXPECT_TRUE(host->capture_window(window));
                int width = 0, height = 0;
                host->drawable_size(width, height);
                ViewRect picture = fit_picture(width, height, 0);
                const MarkShape shape = mark_shape(state.mark, picture, width, height);
                const auto [inside, outside] = mark_pixels(window, shape.plate);
                EXPECT_EQ(outside, 0);
                if (state.mark != RunMark::none) {
                    // Legible: at least a tenth of its plate lit, and at least 12 pixels high.
                    EXPECT_GE(shape.plate.height, 12 + 6);
                    EXPECT_GE(inside, shape.plate.width * shape.plate.height / 10);
                    write_rgb_png(directory_ / "window.png", window);
                    keep(directory_ / "window.png",
                         std::string("assists-mark-") + size.what + "-" + mark_name(state.mark) + ".png");
                } else {
                    EXPECT_EQ(inside, 0);
                }
            }
        }
        // A shot and a picture of the window in slow motion: no mark in either.
        host->post_key(PcKey::F9, true);
        host->post_key(PcKey::F9, false);
        host->post_key(PcKey::F12, true);
        host->post_key(PcKey::F12, false);
        host->post_key(PcKey::F12, true, false, false, true);
        host->post_key(PcKey::F12, false, false, false, true);
        // The host takes the keys: the game's time passes until both pictures are written and the speed is
        // slow motion's, with a minute as a bound only.
        const auto taken = [&] {
            return host->speed() < 1 && fs::exists(directory_ / "shot0001.png") &&
                   fs::exists(directory_ / "window0001.png");
        };
        for (int i = 0; i < 20000 && !taken(); ++i) pc_charge_loop_iterations(500);
        RgbImage window;
        EXPECT_TRUE(host->capture_window(window));
        int width = 0, height = 0;
        host->drawable_size(width, height);
        EXPECT_GT(mark_pixels(window, {0, 0, width, height}).first, 0) << "the mark is back after the shots";
        return 0;
    });
    EXPECT_EQ(code, 0);
    for (const char* name : {"shot0001.png", "window0001.png"}) {
        SCOPED_TRACE(name);
        RgbImage shot;
        ASSERT_TRUE(read_png(directory_ / name, shot));
        EXPECT_EQ(mark_pixels(shot, {0, 0, shot.width, shot.height}).first, 0);
    }
}

#endif

}  // namespace
