// session_test.cpp: the interactive session against a virtual wall clock: a rewind held and let go, a run
// closed (also in the middle of a rewind) and taken up again paused at its moment, a kept run that does not
// come back, and a run kept while it plays on.
#include "services/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "support/test_machine.h"
#include "virtual_front_end.h"

namespace vorth {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBuild = "test";
constexpr const char* kRunName = "run 1";

// A program that types the keys it reads into the first bytes of screen memory, until Escape.
int typist() {
    pc_set_video_mode(4);
    for (int column = 0;; ++column) {
        const uint8_t symbol = pc_read_key() & 0xFF;
        if (symbol == 0x1B) return 0;
        pc_screen_memory()[column] = symbol;
    }
}

// The typist, busy while it waits: it looks for a key at every timer tick, as a game's loop does (a replay
// of it goes through every tick).
int busy_typist() {
    pc_set_video_mode(4);
    for (int column = 0;; ++column) {
        while (!pc_key_waiting()) pc_wait_for_tick();
        const uint8_t symbol = pc_read_key() & 0xFF;
        if (symbol == 0x1B) return 0;
        pc_screen_memory()[column] = symbol;
    }
}

// What the program typed so far.
std::string typed(const DisplayState& display) {
    std::string text;
    for (size_t i = 0; i < display.screen.size() && display.screen[i] != 0; ++i) text += char(display.screen[i]);
    return text;
}

// A front-end on a virtual wall clock, which only its sleeps move on; its events arrive at given wall times
// (seconds after its start) and wake a sleep.
class VirtualSession final : public testing::VirtualWallFrontEnd, public SessionFrontEnd {
public:
    struct Event {
        enum class Kind { key, close, may_close } kind;
        double at;
        PcKey key = PcKey::None;
        bool down = false;
    };

    VirtualSession(const fs::path& directory, bool keep_runs = true, double limit_seconds = 600,
                   double keep_every_seconds = 0)
        : VirtualWallFrontEnd(directory, limit_seconds),
          session(machine, pacer, keyboard_, *this, SessionConfig{keep_runs, kBuild, keep_every_seconds}) {}

    // A key pressed at `at` and let go `hold` later; the session closed at `at`; the front-end may be closed.
    void press(double at, PcKey key, double hold = 0.05) {
        add({Event::Kind::key, at, key, true});
        add({Event::Kind::key, at + hold, key, false});
    }
    void close_at(double at) { add({Event::Kind::close, at}); }
    void may_close_at(double at) { add({Event::Kind::may_close, at}); }
    int run() { return session.run(typist, kRunName); }
    int run(int (*program)()) { return session.run(program, kRunName); }

    // Each of the next `costly_looks` looks at the wall clock costs this much wall time while the session
    // runs free (a replay that takes time of its own), until its first sleep that waits.
    double wall_per_look = 0;
    int costly_looks = 0;
    double wall_seconds() override {
        if (costly_looks > 0 && --costly_looks >= 0) wall += wall_per_look;
        return wall;
    }
    bool sleep(int ms) override {
        if (ms > 0) costly_looks = 0;
        return sleep_until(ms, events_.empty() ? kNothingDue : kStart + events_.front().at);
    }
    void take_events() override {
        poll_events();
        session.events_taken();
    }
    void poll_events() override {
        while (!events_.empty() && kStart + events_.front().at <= wall) {
            const Event event = events_.front();
            events_.pop_front();
            switch (event.kind) {
                case Event::Kind::close: session.close(); break;
                case Event::Kind::may_close: session.may_close(); break;
                case Event::Kind::key: {
                    if (event.key == PcKey::Backspace) {
                        session.rewind_key(event.down);
                        break;
                    }
                    if (session.key(event.down)) break;
                    const std::optional<uint16_t> word =
                        event.down ? keyboard_.press(event.key, machine.now_cycles()) : keyboard_.release(event.key);
                    if (word) machine.push_key(*word);
                    break;
                }
            }
        }
    }
    void clock_advanced(Machine&) override { session.clock_advanced(); }
    void wait_for_input(Machine&) override { session.wait_for_input(); }
    void trace(Machine&, std::string_view event) override { session.trace(event); }
    void file_opened(Machine&, std::string_view name, bool) override { session.file_opened(name); }

    void show_now() override { shown_now.push_back(typed(machine.display_state())); }
    void show_mark(RunMark mark) override { marks.push_back(mark); }
    void say(std::string_view message) override { said.emplace_back(message); }
    void run_file_written(bool written, const std::string& error) override {
        EXPECT_TRUE(written) << error;
        kept_at.push_back(elapsed());
        if (on_kept) on_kept();
    }
    void restart_sound() override {}
    void redraw() override {}

    std::vector<std::string> shown_now;  // what the program had typed, at each picture the session showed
    std::vector<RunMark> marks;
    std::vector<std::string> said;
    std::vector<double> kept_at;  // wall seconds
    std::function<void()> on_kept;

private:
    void add(const Event& event) {
        auto at = events_.begin();
        while (at != events_.end() && at->at <= event.at) ++at;
        events_.insert(at, event);
    }

    std::deque<Event> events_;

public:
    Session session;
};

class SessionTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    // The run kept in the directory's resume file.
    ResumePoint kept() const {
        ResumePoint point;
        std::string warning;
        EXPECT_EQ(load_resume_file(directory_, kBuild, kRunName, point, warning), ResumeFound::loaded) << warning;
        return point;
    }

    fs::path directory_ = testing::fresh_directory();
};

TEST_F(SessionTest, ARewindHeldGoesBackInStepsAndPlaysOnFromWhereItIsLetGo) {
    VirtualSession front(directory_);
    front.press(1.0, PcKey::A);
    front.press(2.0, PcKey::B);
    front.press(3.0, PcKey::C);
    // Held for 0.67 s: a step every 50 ms, each 50 ms back (at the speed of play), to before the C.
    front.press(3.5, PcKey::Backspace, 0.67);
    front.press(5.0, PcKey::D);
    front.press(6.0, PcKey::Escape);
    EXPECT_EQ(front.run(), 0);

    ASSERT_EQ(front.session.rewinds().size(), 1u);
    const SessionRewind& rewind = front.session.rewinds()[0];
    EXPECT_NEAR(seconds_from_units(rewind.from), 3.5, 0.01);
    EXPECT_NEAR(seconds_from_units(rewind.to), 2.85, 0.06);
    EXPECT_EQ(typed(rewind.screen), "ab");
    // Each step was shown: the C went at the step that passed it.
    ASSERT_GE(front.shown_now.size(), 12u);
    EXPECT_EQ(front.shown_now.front(), "abc");
    EXPECT_EQ(front.shown_now.back(), "ab");
    EXPECT_EQ(front.marks, (std::vector<RunMark>{RunMark::rewinding, RunMark::none}));
    // The C is forgotten; from the moment shown the clock follows wall time again: the D came 0.83 s of
    // wall time after Backspace was let go.
    EXPECT_EQ(typed(front.machine.display_state()), "abd");
    const auto& received = front.machine.received_keys();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_NEAR(seconds_from_units(received[2].units), seconds_from_units(rewind.to) + 5.0 - 4.17, 0.02);
    // Nothing was kept: the run ended.
    EXPECT_TRUE(front.kept_at.empty());
    EXPECT_FALSE(fs::exists(directory_ / kResumeFileName));
}

TEST_F(SessionTest, AClosedRunIsKeptAndComesBackPausedAtItsMomentUntilAKey) {
    struct Case {
        const char* what;
        bool rewinding;        // closed while a rewind shows its steps
        double close, moment;  // when it is closed, and the moment kept
        const char* at_close;  // the screen kept
    };
    for (const Case c :
         {Case{"closed while it plays", false, 2.62, 2.62, "ab"}, Case{"closed in a rewind", true, 3.225, 1.8, "a"}}) {
        SCOPED_TRACE(c.what);
        {
            VirtualSession front(directory_);
            front.press(1.0, PcKey::A);
            front.press(2.0, PcKey::B);
            if (c.rewinding) front.press(2.5, PcKey::Backspace, 1.0);  // 0.7 s back by the close, to 1.8 s
            front.close_at(c.close);
            EXPECT_EQ(front.run(), kExitSessionClosed);
            // A closed session runs nothing more.
            EXPECT_EQ(front.run(), kExitSessionClosed);
            ASSERT_EQ(front.kept_at.size(), 1u);
        }
        const ResumePoint point = kept();
        EXPECT_EQ(point.command, kRunName);
        EXPECT_NEAR(seconds_from_units(point.moment), c.moment, 0.01);
        EXPECT_EQ(point.keys.size(), c.rewinding ? 1u : 2u);

        VirtualSession front(directory_);
        front.session.take_up(point);
        front.press(1.0, PcKey::X);  // ends the pause, and goes no further
        front.press(2.0, PcKey::C);
        front.press(3.0, PcKey::Escape);
        EXPECT_EQ(front.run(), 0);
        ASSERT_TRUE(front.session.resumed_screen());
        EXPECT_EQ(typed(*front.session.resumed_screen()), c.at_close);
        EXPECT_EQ(front.shown_now, std::vector<std::string>{c.at_close});
        EXPECT_EQ(front.marks, (std::vector<RunMark>{RunMark::paused, RunMark::none}));
        EXPECT_EQ(typed(front.machine.display_state()), std::string(c.at_close) + "c");
        // The pause took the first second of wall time: the C came a second after the pause ended.
        const auto& received = front.machine.received_keys();
        ASSERT_GE(received.size(), 2u);
        EXPECT_NEAR(seconds_from_units(received[received.size() - 2].units), seconds_from_units(point.moment) + 1.0,
                    0.02);
        EXPECT_TRUE(front.said.empty());
        // The run ended: it is no longer kept.
        EXPECT_FALSE(fs::exists(directory_ / kResumeFileName));
    }
}

TEST_F(SessionTest, AHoldGoesBackAtTheSpeedOfPlayForItsFirstSecondThenFaster) {
    // Held at 30 s of a run for 0.5, 1, 2 and 4 s: back 0.5, 1, 3 and 15 s, to the kept screen nearest
    // before that (a twentieth of a second apart for the last 3.2 s, a fifth for 12.8 s, 3.2 s beyond).
    struct Case {
        double held, back, slack;
    };
    for (const Case c : {Case{0.5, 0.5, 0.06}, Case{1, 1, 0.06}, Case{2, 3, 0.25}, Case{4, 15, 3.25}}) {
        SCOPED_TRACE(c.held);
        VirtualSession front(directory_);
        front.press(30.0, PcKey::Backspace, c.held + 0.01);
        front.press(40.0, PcKey::Escape);
        EXPECT_EQ(front.run(), 0);
        ASSERT_EQ(front.session.rewinds().size(), 1u);
        const SessionRewind& rewind = front.session.rewinds()[0];
        const double back = seconds_from_units(rewind.from - rewind.to);
        EXPECT_LE(back, c.back + 0.06);
        EXPECT_GE(back, c.back - c.slack);
    }
}

// A program that reads keys; an M starts "the mission" (it asks for the mission's first picture), whose
// question an F answers.
int mission_typist() {
    pc_set_video_mode(4);
    for (int column = 0;; ++column) {
        const uint16_t word = pc_read_key();
        if ((word & 0xFF) == 0x1B) return 0;
        if ((word & 0xFF) == 'm') pc_fclose(pc_fopen("spacein.cpr", "rb"));
        pc_screen_memory()[column] = uint8_t(word);
    }
}

TEST_F(SessionTest, AHoldStopsAtALandmarkAndPassesItWhenPressedAgain) {
    VirtualSession front(directory_);
    front.press(2.0, PcKey::M);  // the mission starts
    front.press(3.0, PcKey::A);  // not the answer
    front.press(4.0, PcKey::F);  // the answer
    front.press(6.0, PcKey::S);  // the music: no landmark
    // Held long from 8 s: it stops at the answer, just after the F was read, and stays.
    front.press(8.0, PcKey::Backspace, 3.0);
    // Pressed again at once: past the answer, it stops at the mission's start.
    front.press(11.2, PcKey::Backspace, 3.0);
    // And again: to the run's start.
    front.press(14.4, PcKey::Backspace, 3.0);
    front.press(18.0, PcKey::Escape);
    EXPECT_EQ(front.session.run(mission_typist, kRunName), 0);
    const auto& rewinds = front.session.rewinds();
    ASSERT_EQ(rewinds.size(), 3u);
    EXPECT_NEAR(seconds_from_units(rewinds[0].to), 4.0, 0.01);
    EXPECT_GT(rewinds[0].to, units_from_seconds(4.0) - 100);
    EXPECT_EQ(typed(rewinds[0].screen), "maf");
    EXPECT_NEAR(seconds_from_units(rewinds[1].to), 2.0, 0.01);
    EXPECT_EQ(rewinds[2].to, 0u);
    EXPECT_EQ(rewinds[2].screen.mode, 3) << "the PC's text screen before the program set its mode";
    // Played on from the start: the landmarks after it are forgotten.
    EXPECT_TRUE(front.session.landmarks().empty());
}

// The mission typist with a clock on its screen that moves at every timer tick: the record keeps a
// screen at each of its grids' moments, so that far back they lie 3.2 s apart.
int ticking_mission_typist() {
    pc_set_video_mode(4);
    uint8_t* screen = pc_screen_memory();
    for (int column = 0;; ++column) {
        while (!pc_key_waiting()) {
            pc_wait_for_tick();
            ++screen[100];
        }
        const uint16_t word = pc_read_key();
        if ((word & 0xFF) == 0x1B) return 0;
        if ((word & 0xFF) == 'm') pc_fclose(pc_fopen("spacein.cpr", "rb"));
        screen[column] = uint8_t(word);
    }
}

TEST_F(SessionTest, AHoldStopsAtALandmarkWhoseNearestKeptScreenLiesBeforeIt) {
    // The mission starts at 10 s; held from 40 s, the rewind reaches back where the record keeps a screen
    // only every 3.2 s (at 9.6 s and 12.8 s). The steps whose target lies between the start and 12.8 s,
    // whose kept screen is 9.6 s's, stop at the start, not at that screen.
    VirtualSession front(directory_);
    front.press(10.0, PcKey::M);
    front.press(40.0, PcKey::Backspace, 6.0);
    front.press(47.0, PcKey::Escape);
    EXPECT_EQ(front.session.run(ticking_mission_typist, kRunName), 0);
    const auto& rewinds = front.session.rewinds();
    ASSERT_EQ(rewinds.size(), 1u);
    // The M is read at the first tick after 10 s.
    EXPECT_GE(rewinds[0].to, units_from_seconds(10.0));
    EXPECT_LE(rewinds[0].to, units_from_seconds(10.0 + 0.06));
}

TEST_F(SessionTest, TheMissionsPauseIsMarkedUntilTheKeyThatEndsIt) {
    // A p before the mission, and one in it before its question is answered, is no pause; one after it
    // is, until the next key is read; two keys at once are no wait.
    VirtualSession front(directory_);
    front.press(1.0, PcKey::P);
    front.press(2.0, PcKey::M);
    front.press(2.5, PcKey::P);
    front.press(3.0, PcKey::F);
    front.press(4.0, PcKey::P);
    front.press(5.0, PcKey::A);
    front.press(6.0, PcKey::Escape);
    EXPECT_EQ(front.session.run(mission_typist, kRunName), 0);
    EXPECT_EQ(front.marks, (std::vector<RunMark>{RunMark::paused, RunMark::none}));
}

TEST_F(SessionTest, AKeptRunThatDoesNotComeBackToItsScreenIsSetAsideAndStartsAfresh) {
    {
        VirtualSession front(directory_);
        front.press(1.0, PcKey::A);
        front.close_at(1.5);
        EXPECT_EQ(front.run(), kExitSessionClosed);
    }
    // Another build would run the keys to another screen.
    ResumePoint point = kept();
    point.display_fingerprint ^= 1;
    VirtualSession front(directory_);
    front.session.take_up(point);
    front.press(1.0, PcKey::C);
    front.press(2.0, PcKey::Escape);
    EXPECT_EQ(front.run(), 0);
    ASSERT_EQ(front.said.size(), 1u);
    EXPECT_NE(front.said[0].find("does not bring the game back to the screen it kept"), std::string::npos)
        << front.said[0];
    EXPECT_FALSE(fs::exists(directory_ / kResumeFileName));
    EXPECT_TRUE(fs::exists(directory_ / (std::string(kResumeFileName) + ".bad")));
    // Not paused: the run began again from the session's start, and the C is its first key.
    EXPECT_TRUE(front.marks.empty());
    EXPECT_EQ(typed(front.machine.display_state()), "c");
    EXPECT_NEAR(seconds_from_units(front.machine.received_keys()[0].units), 1.0, 0.02);
}

TEST_F(SessionTest, AFrontEndThatMayBeClosedHasTheRunKeptWhileItPlaysOn) {
    for (const bool keep_runs : {true, false}) {
        SCOPED_TRACE(keep_runs ? "runs kept" : "runs not kept");
        VirtualSession front(directory_, keep_runs);
        front.press(1.0, PcKey::A);
        front.may_close_at(1.5);
        front.press(2.0, PcKey::B);
        front.press(3.0, PcKey::Escape);
        bool kept_then = false;
        front.on_kept = [&] {
            const ResumePoint point = kept();
            kept_then = point.keys.size() == 1 && std::abs(seconds_from_units(point.moment) - 1.5) < 0.01;
        };
        EXPECT_EQ(front.run(), 0);
        EXPECT_EQ(typed(front.machine.display_state()), "ab");
        EXPECT_EQ(front.kept_at.size(), keep_runs ? 1u : 0u);
        EXPECT_EQ(kept_then, keep_runs);
        EXPECT_FALSE(fs::exists(directory_ / kResumeFileName));
    }
}

// A kept run is outside input, and going through it again takes time of its own: meanwhile the front-end's
// events are still served (a close is answered at once and leaves the resume file as it was; the player's
// keys go nowhere), and a replay that takes longer than kMostResumeSeconds sets the file aside with one
// warning and the run starts afresh.
TEST_F(SessionTest, AKeptRunGoneThroughAgainHearsThePlayerAndIsBounded) {
    {
        VirtualSession front(directory_);
        front.press(1.0, PcKey::A);
        front.press(2.0, PcKey::B);
        front.close_at(2.5);
        EXPECT_EQ(front.run(busy_typist), kExitSessionClosed);
    }
    // The same screen ten minutes in (some 11,000 ticks to go through): its B came then.
    ResumePoint point = kept();
    ASSERT_EQ(point.keys.size(), 2u);
    point.keys[1].units = units_from_seconds(600.0);
    point.moment = point.keys[1].units + units_from_seconds(0.5);
    std::string error;
    ASSERT_TRUE(write_resume_file(directory_, point, error)) << error;
    const std::string kept_bytes = [&] {
        std::ifstream in(directory_ / kResumeFileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    struct Case {
        const char* what;
        double wall_per_look;
        std::function<void(VirtualSession&)> events;
        int code;
        const char* screen;  // the screen the run came back to, if it did
        const char* said;    // the one warning, if any
    };
    const Case cases[] = {
        {"gone through", 0,
         [](VirtualSession& f) {
             f.press(1.0, PcKey::X);
             f.press(2.0, PcKey::Escape);
         },
         0, "ab", nullptr},
        {"closed while gone through", 0.05, [](VirtualSession& f) { f.close_at(0.5); }, kExitSessionClosed, nullptr,
         nullptr},
        {"keys typed while gone through", 0.05,
         [](VirtualSession& f) {
             f.press(0.2, PcKey::C);
             f.press(0.4, PcKey::D);
             f.press(100.0, PcKey::X);  // ends the pause
             f.press(101.0, PcKey::Escape);
         },
         0, "ab", nullptr},
        {"too long to go through", 2, [](VirtualSession& f) { f.press(200.0, PcKey::Escape); }, 0, nullptr,
         "takes longer than 45 s to go through again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(directory_ / kResumeFileName, std::ios::binary) << kept_bytes;
        fs::remove(directory_ / "vorth.resume.bad");
        VirtualSession front(directory_, true, 0);  // no run limit: a window's session has none
        front.wall_per_look = c.wall_per_look;
        front.costly_looks = 30;  // the replay's own (it looks some 43 times)
        front.session.take_up(point);
        c.events(front);
        EXPECT_EQ(front.run(busy_typist), c.code);
        if (c.code == kExitSessionClosed) {
            // Answered at the first service after the close.
            EXPECT_LT(front.elapsed(), 0.5 + c.wall_per_look + kReplayServiceSeconds);
            std::ifstream in(directory_ / kResumeFileName, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept_bytes) << "kept as it was";
            EXPECT_TRUE(front.kept_at.empty());
        }
        if (c.screen) {
            ASSERT_TRUE(front.session.resumed_screen());
            EXPECT_EQ(typed(*front.session.resumed_screen()), c.screen);
        }
        if (c.said) {
            ASSERT_EQ(front.said.size(), 1u);
            EXPECT_NE(front.said[0].find(c.said), std::string::npos) << front.said[0];
            EXPECT_TRUE(fs::exists(directory_ / "vorth.resume.bad"));
            EXPECT_FALSE(front.session.resumed_screen());
        } else {
            EXPECT_TRUE(front.said.empty()) << front.said.front();
        }
    }
}

TEST_F(SessionTest, ARunKeptAsItGoesFollowsPlayAndIsRemovedWhenItEnds) {
    VirtualSession front(directory_, true, 600, 1.0);
    front.press(1.2, PcKey::A);
    front.press(2.6, PcKey::B);
    front.press(4.5, PcKey::Escape);
    std::vector<std::pair<double, size_t>> points;  // each kept run's moment (seconds) and count of keys
    front.on_kept = [&] {
        const ResumePoint point = kept();
        points.emplace_back(seconds_from_units(point.moment), point.keys.size());
    };
    EXPECT_EQ(front.run(), 0);
    EXPECT_EQ(typed(front.machine.display_state()), "ab");
    // About once a second of wall time (at the first look at the clock after it: a run waiting for a key
    // looks every half second at the least), each at the moment played then, with the keys played before.
    ASSERT_GE(front.kept_at.size(), 3u) << ::testing::PrintToString(front.kept_at);
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        const double since = front.kept_at[i] - (i == 0 ? 0.0 : front.kept_at[i - 1]);
        EXPECT_GE(since, 1.0 - 1e-9);
        EXPECT_LE(since, 1.5 + 1e-9);
        EXPECT_NEAR(points[i].first, front.kept_at[i], 0.05);
        EXPECT_EQ(points[i].second, size_t(points[i].first > 1.2) + size_t(points[i].first > 2.6));
    }
    // The run ended: nothing is kept.
    EXPECT_FALSE(fs::exists(directory_ / kResumeFileName));
}

TEST_F(SessionTest, ARunTakenUpIsNotKeptWhilePausedAndIsReplacedOncePlayedOn) {
    {
        VirtualSession front(directory_);
        front.press(1.0, PcKey::A);
        front.close_at(1.5);
        EXPECT_EQ(front.run(), kExitSessionClosed);
    }
    const ResumePoint left = kept();
    VirtualSession front(directory_, true, 600, 1.0);
    front.session.take_up(left);
    // Paused at the moment until the key at 3.0 (which goes no further); then played on.
    front.press(3.0, PcKey::Space);
    front.press(4.2, PcKey::B);
    front.close_at(4.6);
    std::vector<double> moments;
    front.on_kept = [&] { moments.push_back(seconds_from_units(kept().moment)); };
    EXPECT_EQ(front.run(), kExitSessionClosed);
    // Kept a second after it played on (the moment 1.5 plus a second), then when closed.
    ASSERT_EQ(moments.size(), 2u);
    EXPECT_GE(front.kept_at[0], 3.0 + 1.0 - 0.05);
    EXPECT_NEAR(moments[0], 1.5 + (front.kept_at[0] - 3.0), 0.1);
    EXPECT_GT(moments[1], moments[0]);
    EXPECT_EQ(kept().keys.size(), 2u);
}

}  // namespace
}  // namespace vorth
