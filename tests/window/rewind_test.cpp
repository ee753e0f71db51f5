// rewind_test.cpp: the mission in a window under Xvfb, played with real key events: Backspace held runs it
// back, and what it plays on from there is what a headless run of the keys it kept gives; a window closed
// mid-mission comes back at the next start to the screen of its close, paused until a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef VORTH_HAVE_WINDOW
#include "headless/headless_host.h"
#include "services/key_script.h"
#include "services/resume_file.h"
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

class WindowRewindTest : public vorth::testing::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        play_ = use_game_data("play");
    }
    void TearDown() override {
        // The pictures compared, kept to look at.
        std::error_code ignored;
        if (!directory_.empty())
            for (const auto& entry : fs::directory_iterator(directory_, ignored))
                if (entry.path().extension() == ".png")
                    keep(entry.path(), "rewind-" + entry.path().filename().string());
        WindowTest::TearDown();
    }

    std::unique_ptr<WindowHost> open(WindowOptions options) const {
        options.sound = false;
        options.build = "test";
        return WindowTest::open(options);
    }

    // A headless run of the mission with `script` in a fresh copy of the data: its status; the script's
    // snaps and the screenshot at its end are written.
    int headless(const std::string& script, const fs::path& screenshot) {
        const fs::path here = directory_ / ("headless" + std::to_string(++runs_));
        fs::create_directories(here);
        vorth::testing::copy_game_data(fs::path(VORTH_BUILD_DIR) / "data", here);
        std::ofstream(directory_ / "script.keys") << script;
        HeadlessOptions options;
        options.directory = here;
        options.keys_file = directory_ / "script.keys";
        options.screenshot_file = screenshot;
        options.limit_seconds = 120;
        std::string error;
        auto host = HeadlessHost::create(options, error);
        EXPECT_TRUE(host) << error;
        if (!host) return -1;
        const int status = host->run([] { return vorth::main(3); });
        EXPECT_TRUE(host->finish(error)) << error;
        return status;
    }

    fs::path play_;
    int runs_ = 0;
};

// Key presses and releases typed into the window from another thread, each once the game played live has
// reached a virtual moment (as the host last served it), so that every key lands where the test means it
// however fast the machine is. A moment that does not come within a minute of wall time fails the test and
// closes the window.
class Typist {
public:
    explicit Typist(WindowHost& host) : host_(host) {}
    // Down at virtual second `at` (counted from the moment a rewind played on from, after after_rewind()),
    // up `hold` seconds of wall time later.
    void press(double at, PcKey key, double hold = 0.08) { steps_.push_back({Step::press, at, key, hold}); }
    // Waits until a rewind has put the clock back and play goes on; the moments after count from there.
    void after_rewind() { steps_.push_back({Step::rewound, 0, PcKey::Escape, 0}); }
    // Lets `seconds` of wall time pass with nothing typed (a pause that must hold the clock still).
    void idle(double seconds) { steps_.push_back({Step::idle, 0, PcKey::Escape, seconds}); }
    void close_at(double at) { steps_.push_back({Step::close, at, PcKey::Escape, 0}); }
    void start() {
        thread_ = std::thread([this] {
            double base = 0;
            for (const Step& step : steps_) {
                switch (step.kind) {
                    case Step::press:
                        if (!wait_for([&] { return served() >= base + step.at; })) return;
                        host_.post_key(step.key, true);
                        std::this_thread::sleep_for(std::chrono::duration<double>(step.hold));
                        host_.post_key(step.key, false);
                        break;
                    case Step::rewound: {
                        const double before = served();
                        if (!wait_for([&] { return served() < before; })) return;
                        base = served();
                        break;
                    }
                    case Step::idle: std::this_thread::sleep_for(std::chrono::duration<double>(step.hold)); break;
                    case Step::close:
                        if (!wait_for([&] { return served() >= base + step.at; })) return;
                        host_.post_close();
                        break;
                }
            }
        });
    }
    // Whether a moment waited for never came.
    bool gave_up() const { return gave_up_; }
    ~Typist() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Step {
        enum Kind { press, rewound, idle, close } kind;
        double at;
        PcKey key;
        double hold;
    };
    double served() const { return seconds_from_units(host_.served_units()); }
    // Polls the condition until it holds; false once the run is over (the typist is being destroyed) or
    // after a minute of wall time, when the test fails and the window is closed.
    template <typename Condition>
    bool wait_for(Condition condition) {
        const auto give_up = Clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (done_) return false;
            if (Clock::now() > give_up) {
                gave_up_ = true;
                host_.post_close();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    WindowHost& host_;
    std::vector<Step> steps_;
    std::atomic<bool> done_{false};
    std::atomic<bool> gave_up_{false};
    std::thread thread_;
};

TEST_F(WindowRewindTest, HeldBackspaceRunsTheMissionBackAndItPlaysOnAsTheKeysItKept) {
    WindowOptions options;
    options.record_file = directory_ / "record.keys";
    auto host = open(options);
    ASSERT_TRUE(host);
    int code = 0;
    {
        Typist typist(*host);
        typist.press(0.5, PcKey::S);
        typist.press(5.0, PcKey::Left);
        typist.press(6.0, PcKey::Up);
        typist.press(7.0, PcKey::Right);
        typist.press(8.0, PcKey::Space);
        // Held 1.5 s of wall time from 10 s: some thirty quarter-second steps back (fewer on a machine
        // too busy to show a step every 50 ms).
        typist.press(10.0, PcKey::Backspace, 1.5);
        typist.after_rewind();
        typist.press(1.0, PcKey::Down);
        typist.press(2.0, PcKey::Left);
        typist.press(3.5, PcKey::Escape);
        typist.start();
        code = host->run([] { return vorth::main(3); });
        EXPECT_FALSE(typist.gave_up());
    }
    EXPECT_EQ(code, 2);
    ASSERT_EQ(host->rewinds().size(), 1u);
    const WindowHost::Rewind& rewind = host->rewinds()[0];
    // Stopped at the next service after the key, and gone back at least the first step.
    EXPECT_GE(seconds_from_units(rewind.from), 10.0);
    EXPECT_LT(seconds_from_units(rewind.from), 10.5);
    EXPECT_GE(seconds_from_units(rewind.from - rewind.to), 0.25);

    // The keys kept: those before the moment it went back to, then those after it; none from between.
    KeyScript record;
    std::string error;
    ASSERT_TRUE(load_key_script(options.record_file, record, error)) << error;
    ASSERT_GE(record.events.size(), 4u);
    size_t before = 0;
    for (const KeyScriptEvent& event : record.events) before += event.units < rewind.to ? 1 : 0;
    EXPECT_EQ(record.events.size() - before, 3u) << "Down, Left and Esc after the rewind";

    // A headless run of those keys: the screen at the moment gone back to, and the end, are the window's.
    char snap[128];
    std::snprintf(snap, sizeof snap, "%.9f snap %s\n", seconds_from_units(rewind.to),
                  (directory_ / "at-rewind.png").c_str());
    std::string script = read_text(options.record_file);
    KeyScript with_snap;
    std::string combined;
    std::istringstream lines(script);
    bool snapped = false;
    for (std::string line; std::getline(lines, line);) {
        if (!snapped && !line.empty() && line[0] != 'c' && line[0] != '#' &&
            std::stod(line) > seconds_from_units(rewind.to)) {
            combined += snap;
            snapped = true;
        }
        combined += line + "\n";
    }
    ASSERT_TRUE(snapped);
    EXPECT_EQ(headless(combined, directory_ / "end-headless.png"), code);
    Machine shown(vorth::testing::test_machine_config(directory_, 1, 0));
    shown.restore_display(rewind.screen);
    ASSERT_TRUE(write_display_png(shown, directory_ / "at-rewind-window.png", error)) << error;
    EXPECT_EQ(read_text(directory_ / "at-rewind-window.png"), read_text(directory_ / "at-rewind.png"));
    ASSERT_TRUE(write_display_png(host->machine(), directory_ / "end-window.png", error)) << error;
    EXPECT_EQ(read_text(directory_ / "end-window.png"), read_text(directory_ / "end-headless.png"));
}

TEST_F(WindowRewindTest, AWindowClosedMidMissionComesBackToItsScreenPausedUntilAKey) {
    WindowOptions options;
    {
        auto host = open(options);
        ASSERT_TRUE(host);
        Typist typist(*host);
        typist.press(0.5, PcKey::S);
        typist.press(4.0, PcKey::Left);
        typist.press(5.0, PcKey::Space);
        typist.close_at(6.5);
        typist.start();
        EXPECT_EQ(host->run([] { return vorth::main(3); }, "run 3"), kExitSessionClosed);
        EXPECT_FALSE(typist.gave_up());
        std::string error;
        ASSERT_TRUE(write_display_png(host->machine(), directory_ / "closed.png", error)) << error;
    }
    ASSERT_TRUE(fs::exists(play_ / "vorth.resume"));
    ResumePoint point;
    std::string warning;
    ASSERT_EQ(load_resume_file(play_, "test", "run 3", point, warning), ResumeFound::loaded) << warning;
    EXPECT_GE(seconds_from_units(point.moment), 6.5);
    EXPECT_LT(seconds_from_units(point.moment), 7.0);
    EXPECT_GE(point.keys.size(), 3u);

    // The next start: the run comes back to its moment and waits; a key goes on (and is not the
    // program's); Esc then abandons the mission.
    options.resume_point = point;
    auto host = open(options);
    ASSERT_TRUE(host);
    int code = 0;
    {
        Typist typist(*host);
        // Two seconds of wall time paused at the moment, a key that ends the pause, and Esc one virtual
        // second after the moment.
        typist.idle(2.0);
        typist.press(0, PcKey::A);
        typist.press(seconds_from_units(point.moment) + 1.0, PcKey::Escape);
        typist.start();
        code = host->run([&] { return vorth::main(3); }, "run 3");
    }
    EXPECT_EQ(code, 2);
    ASSERT_TRUE(host->resumed_screen());
    Machine shown(vorth::testing::test_machine_config(directory_, 1, 0));
    shown.restore_display(*host->resumed_screen());
    std::string error;
    ASSERT_TRUE(write_display_png(shown, directory_ / "resumed.png", error)) << error;
    EXPECT_EQ(read_text(directory_ / "resumed.png"), read_text(directory_ / "closed.png"));
    // The received keys: the kept ones, then Esc only (the key that ended the pause is the window's).
    const auto& received = host->machine().received_keys();
    ASSERT_EQ(received.size(), point.keys.size() + 1);
    EXPECT_EQ(received.back().word, 0x011B);
    // The pause held the clock: Esc came a virtual second after the moment, not the pause's two more.
    EXPECT_GE(seconds_from_units(received.back().units - point.moment), 1.0);
    EXPECT_LT(seconds_from_units(received.back().units - point.moment), 1.5);
    // The run ended: the resume file is gone.
    EXPECT_FALSE(fs::exists(play_ / "vorth.resume"));
}

// A kept run whose replay does not come to its screen (another build runs the keys differently): one
// warning, the file set aside, the run played afresh.
TEST_F(WindowRewindTest, AKeptRunThatDoesNotComeBackToItsScreenStartsAfreshWithOneWarning) {
    WindowOptions options;
    ResumePoint point;
    {
        auto host = open(options);
        ASSERT_TRUE(host);
        Typist typist(*host);
        typist.press(0.5, PcKey::S);
        typist.close_at(3.0);
        typist.start();
        EXPECT_EQ(host->run([] { return vorth::main(3); }, "run 3"), kExitSessionClosed);
        EXPECT_FALSE(typist.gave_up());
    }
    std::string warning;
    ASSERT_EQ(load_resume_file(play_, "test", "run 3", point, warning), ResumeFound::loaded) << warning;
    point.display_fingerprint ^= 1;
    options.resume_point = point;
    auto host = open(options);
    ASSERT_TRUE(host);
    ::testing::internal::CaptureStderr();
    int code = 0;
    {
        Typist typist(*host);
        typist.press(1.0, PcKey::S);
        typist.press(2.5, PcKey::Escape);
        typist.start();
        code = host->run([] { return vorth::main(3); }, "run 3");
        EXPECT_FALSE(typist.gave_up());
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(host->resumed_screen());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("does not bring the game back"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(play_ / "vorth.resume.bad"));
    EXPECT_FALSE(fs::exists(play_ / "vorth.resume"));
    // Played afresh: the keys of this window only, from a clock at 0. A host held up by the replay it
    // gave up on (a loaded machine, the sanitizer build) may see S held long enough to repeat.
    const auto& received = host->machine().received_keys();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received.back().word, 0x011B);
    for (size_t i = 0; i + 1 < received.size(); ++i) EXPECT_EQ(received[i].word, received.front().word) << i;
    EXPECT_EQ(received.front().word & 0xFF, 's');
    EXPECT_LT(seconds_from_units(received.back().units), 4.0);
}

#endif

}  // namespace
