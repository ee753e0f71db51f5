// pacer_test.cpp: the interactive hosts' pacing against a virtual wall clock: following wall time,
// sleeping on to the next refresh, pictures only when caught up, hold-ups that do not make the program
// race, and the waits for a key.
#include "services/pacer.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <utility>

#include "platform/pc.h"
#include "support/test_machine.h"
#include "virtual_front_end.h"

namespace vorth {
namespace {

constexpr double kStart = testing::VirtualWallFrontEnd::kStart;
constexpr double kRefresh = 1.0 / 60.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A front-end on a virtual wall clock, which only its sleeps (and the program's own costs) move on. Keys
// arrive at given wall times and wake a sleep; one sleep can be held up (a hidden tab, a stopped process).
class VirtualFrontEnd final : public testing::VirtualWallFrontEnd {
public:
    explicit VirtualFrontEnd(double limit_seconds, const PacerConfig& config = {}, KeyScript key_script = {})
        : VirtualFrontEnd(testing::fresh_directory(), limit_seconds, config, std::move(key_script)) {}
    ~VirtualFrontEnd() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    int run(const std::function<void()>& body) {
        pacer.start_run();
        return machine.run([&] {
            body();
            return 0;
        });
    }
    // Virtual seconds of the clock.
    double clock() const { return machine.now_seconds(); }

    bool sleep(int ms) override {
        sleeps.push_back({wall, ms});
        if (sleep_until(ms, keys.empty() ? kNothingDue : keys.front().first)) return true;
        if (wall >= hold_up_after) {
            wall += hold_up_seconds;
            hold_up_after = kInfinity;
        }
        return false;
    }
    void take_events() override {
        polls.push_back(wall);
        if (on_events) on_events();
        while (!keys.empty() && keys.front().first <= wall) {
            machine.push_key(keys.front().second);
            keys.pop_front();
        }
    }
    bool show(bool blink) override {
        if (!VirtualWallFrontEnd::show(blink)) return false;
        shows.push_back({wall, clock()});
        if (on_show) on_show();
        return true;
    }
    void clock_advanced(Machine&) override { pacer.clock_advanced(); }
    void wait_for_input(Machine&) override { pacer.wait_for_input(); }

    struct Sleep {
        double wall;
        int ms;
    };
    struct Shown {
        double wall, clock;
    };
    std::vector<Sleep> sleeps;
    std::vector<double> polls;
    std::vector<Shown> shows;
    std::deque<std::pair<double, uint16_t>> keys;  // at wall times, in order
    double hold_up_after = kInfinity;              // the first sleep that ends after this...
    double hold_up_seconds = 0;                    // ...lasts this much longer
    std::function<void()> on_show;                 // looks at each picture shown
    std::function<void()> on_events;               // what the host's events do (a host key)

private:
    VirtualFrontEnd(const std::filesystem::path& directory, double limit_seconds, const PacerConfig& config,
                    KeyScript key_script)
        : VirtualWallFrontEnd(directory, limit_seconds, config, std::move(key_script)), directory_(directory) {}

    std::filesystem::path directory_;
};

// A program that computes for `seconds` of virtual time in steps of a millisecond, each costing
// `wall_per_step` of wall time, and changes the screen at every step.
void compute(VirtualFrontEnd& front, double seconds, double wall_per_step = 0) {
    const uint64_t step = units_from_seconds(0.001);
    for (int i = 0; i < int(seconds * 1000 + 0.5); ++i) {
        pc_screen_memory()[i % 8000] ^= 0xFF;
        front.wall += wall_per_step;
        front.machine.advance_units(step);
    }
}

TEST(Pacer, AProgramAheadFollowsWallTimeSleepingOnToTheNextRefresh) {
    VirtualFrontEnd front(600);
    double most_ahead = 0;
    front.run([&] {
        pc_set_video_mode(4);
        const uint64_t step = units_from_seconds(0.001);
        for (int i = 0; i < 1000; ++i) {
            pc_screen_memory()[i] ^= 0xFF;
            front.machine.advance_units(step);
            most_ahead = std::max(most_ahead, front.clock() - front.elapsed());
        }
    });
    // A second of the program's time takes a second of wall time, the clock never far ahead of it...
    EXPECT_NEAR(front.elapsed(), 1.0, kRefresh);
    EXPECT_LT(most_ahead, 0.003);
    // ...in one sleep a refresh, not one for each millisecond the program gets ahead.
    EXPECT_LE(front.sleeps.size(), 65u);
    EXPECT_GE(front.sleeps.size(), 55u);
    // A picture each refresh, never two within one.
    EXPECT_GE(front.shows.size(), 55u);
    for (size_t i = 1; i < front.shows.size(); ++i)
        EXPECT_GE(front.shows[i].wall - front.shows[i - 1].wall, kRefresh - 1e-9) << "picture " << i;
}

TEST(Pacer, APictureGoesOutOnlyOnceTheClockHasCaughtUp) {
    // A program slower than the PC: each millisecond of its time takes 1.5 ms of wall time, so its clock
    // falls behind (not as far as a hold-up, which moves the anchor).
    VirtualFrontEnd front(600);
    front.run([&] {
        pc_set_video_mode(4);
        compute(front, 0.15, 0.0015);
    });
    ASSERT_GE(front.shows.size(), 3u);
    for (const auto& shown : front.shows) {
        const double behind = shown.wall - kStart - shown.clock;
        // Caught up (within the millisecond of the sleep lead), or held back for longer than a refresh.
        EXPECT_TRUE(behind <= 0.001 + 1e-9 || behind > kRefresh) << "shown " << behind << " s behind";
    }
}

TEST(Pacer, AHoldUpIsNotRacedAfter) {
    struct Case {
        const char* what;
        bool waiting;  // waits for a key, or computes
    };
    for (const Case c : {Case{"waiting for a key", true}, Case{"computing", false}}) {
        SCOPED_TRACE(c.what);
        VirtualFrontEnd front(600);
        front.hold_up_after = kStart + 1.0;
        front.hold_up_seconds = 10;
        front.keys.push_back({kStart + 12.0, 0x011B});
        front.run([&] {
            pc_set_video_mode(4);
            if (c.waiting)
                pc_read_key();
            else
                compute(front, 3.0);
        });
        if (c.waiting) {
            // The key came 12 s after the start, 10 s of which the host was held up (in a sleep of at
            // most half a second, which goes with it).
            ASSERT_EQ(front.machine.received_keys().size(), 1u);
            const double key = seconds_from_units(front.machine.received_keys()[0].units);
            EXPECT_GE(key, 1.4);
            EXPECT_LE(key, 2.0);
        } else {
            // The 3 s the program computes still take 3 s of wall time besides the hold-up.
            EXPECT_GE(front.elapsed(), 12.9);
            EXPECT_NEAR(front.clock(), 3.0, 0.001);
        }
    }
}

void install_tick_handler() {
    pc_set_tick_vector([] {});
}

TEST(Pacer, AWaitForAKeySleepsUntilSomethingIsDue) {
    struct Case {
        const char* what;
        uint8_t mode;
        bool tick_handler;
        int fewest_sleeps, most_sleeps;  // over 3 s of waiting
        int longest_sleep_ms;
    };
    const Case cases[] = {
        // The cursor blinks every 16 frames: a sleep to each change, and one to the refresh after it.
        {"text mode", 3, false, 22, 26, 267},
        // Nothing is due: the longest sleep.
        {"graphics mode", 4, false, 6, 8, 500},
        // Every tick runs on time.
        {"a tick handler", 4, true, 53, 58, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualFrontEnd front(3.0);
        EXPECT_EQ(front.run([&] {
            pc_set_video_mode(c.mode);
            if (c.tick_handler) install_tick_handler();
            pc_read_key();
        }),
                  kExitRunLimit);
        // The clock followed wall time to the limit (which the last sleep may have passed).
        EXPECT_NEAR(front.elapsed(), 3.0, c.longest_sleep_ms / 1000.0);
        EXPECT_GE(int(front.sleeps.size()), c.fewest_sleeps);
        EXPECT_LE(int(front.sleeps.size()), c.most_sleeps);
        for (const auto& sleep : front.sleeps) EXPECT_LE(sleep.ms, c.longest_sleep_ms);
    }
}

TEST(Pacer, KeysArriveAtTheirTimes) {
    // A key of the player's wakes the wait and arrives at the wall time it came; a scripted key arrives
    // at exactly its clock unit, however the sleeps fall.
    KeyScript script;
    script.events.push_back({KeyScriptEvent::Kind::key, units_from_seconds(0.7777), 0x1C0D, "", 1});
    VirtualFrontEnd front(600, {}, script);
    front.keys.push_back({kStart + 0.3, 0x011B});
    front.run([&] {
        pc_set_video_mode(4);
        pc_read_key();
        pc_read_key();
    });
    const auto& received = front.machine.received_keys();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].word, 0x011B);
    EXPECT_NEAR(seconds_from_units(received[0].units), 0.3, 0.0005);
    EXPECT_EQ(received[1].word, 0x1C0D);
    EXPECT_EQ(received[1].units, units_from_seconds(0.7777));
}

// A highlight bar of 13 rows of 30 bytes inverted a byte at a time, 45 us a byte (18 ms in all).
void invert_bar(VirtualFrontEnd& front) {
    const uint64_t step = units_from_seconds(0.000045);
    for (int row = 0; row < 13; ++row)
        for (int column = 0; column < 30; ++column) {
            pc_screen_memory()[row * 80 + column] ^= 0xFF;
            front.machine.advance_units(step);
        }
}

TEST(Pacer, WholeChangesAreShownOnceEachWhenTheProgramRests) {
    // A blinking bar: lit for 30 ms, dark for 94 ms, each pause one step of the clock.
    struct Case {
        const char* what;
        double whole_change_seconds;
    };
    for (const Case c : {Case{"whole changes", 2 * kRefresh}, Case{"as soon as caught up", 0}}) {
        SCOPED_TRACE(c.what);
        PacerConfig config;
        config.whole_change_seconds = c.whole_change_seconds;
        VirtualFrontEnd front(600, config);
        int half_drawn = 0;
        front.on_show = [&] {
            int lit = 0;
            for (int row = 0; row < 13; ++row)
                for (int column = 0; column < 30; ++column) lit += pc_screen_memory()[row * 80 + column] != 0;
            half_drawn += lit != 0 && lit != 13 * 30;
        };
        constexpr int kBlinks = 16;
        size_t sleeps_before = 0, shows_before = 0;
        front.run([&] {
            pc_set_video_mode(4);
            for (int blink = 0; blink < kBlinks; ++blink) {
                if (blink == 1) {
                    sleeps_before = front.sleeps.size();
                    shows_before = front.shows.size();
                }
                invert_bar(front);
                pc_charge_loop_iterations(5050);
                invert_bar(front);
                pc_charge_loop_iterations(15150);
            }
        });
        // Two bars and two pauses a blink, in as much wall time.
        EXPECT_NEAR(front.elapsed(), kBlinks * (2 * 13 * 30 * 0.000045 + 20200 * 0.000006), 0.005);
        const size_t sleeps = front.sleeps.size() - sleeps_before, shows = front.shows.size() - shows_before;
        if (c.whole_change_seconds > 0) {
            // Every picture the bar whole, lit or dark; one picture and one sleep a change.
            EXPECT_EQ(half_drawn, 0);
            EXPECT_EQ(shows, 2u * (kBlinks - 1));
            EXPECT_EQ(sleeps, 2u * (kBlinks - 1));
        } else {
            // Drawn while the clock follows wall time, the bar is caught half drawn, and its drawing
            // sleeps too.
            EXPECT_GT(half_drawn, 0);
            EXPECT_GT(sleeps, 3u * (kBlinks - 1));
        }
    }
}

TEST(Pacer, AProgramThatNeverRestsIsStillShown) {
    // Computing in steps of a millisecond, changing the screen at each, for a second: after the longest
    // whole change, a picture each refresh as without whole changes.
    PacerConfig config;
    config.whole_change_seconds = 2 * kRefresh;
    VirtualFrontEnd front(600, config);
    front.run([&] {
        pc_set_video_mode(4);
        compute(front, 1.0);
    });
    EXPECT_NEAR(front.elapsed(), 1.0, kRefresh);
    EXPECT_GE(front.shows.size(), 50u);
    EXPECT_LE(front.shows.size(), 61u);
    ASSERT_FALSE(front.shows.empty());
    EXPECT_LE(front.shows.front().clock, 2 * kRefresh + 0.002);
}

TEST(Pacer, AWaitForAKeyShowsTheChangeBeforeIt) {
    // A change drawn in small steps, then a wait for a key: shown at once, whole.
    PacerConfig config;
    config.whole_change_seconds = 2 * kRefresh;
    VirtualFrontEnd front(600, config);
    front.keys.push_back({kStart + 1.0, 0x011B});
    front.run([&] {
        pc_set_video_mode(4);
        invert_bar(front);
        pc_read_key();
    });
    ASSERT_FALSE(front.shows.empty());
    EXPECT_NEAR(front.shows.back().clock, 13 * 30 * 0.000045, 0.001);
}

TEST(Pacer, AProgramBehindWallTimeStillLetsTheHostBeHeard) {
    // Each millisecond of the program's time takes a millisecond and a half: it never gets ahead, and
    // never sleeps for it.
    PacerConfig config;
    config.event_poll_seconds = 0.004;
    config.longest_busy_seconds = 0.05;
    VirtualFrontEnd front(600, config);
    front.run([&] { compute(front, 0.4, 0.0015); });
    // Events are taken every 4 ms of wall time, and the rest of the system has its turn every 50 ms.
    ASSERT_GE(front.polls.size(), 2u);
    for (size_t i = 1; i < front.polls.size(); ++i)
        EXPECT_LE(front.polls[i] - front.polls[i - 1], 0.004 + 0.0015 + 1e-9);
    ASSERT_GE(front.sleeps.size(), 10u);
    for (size_t i = 0; i < front.sleeps.size(); ++i) {
        EXPECT_EQ(front.sleeps[i].ms, 0);
        if (i > 0) { EXPECT_LE(front.sleeps[i].wall - front.sleeps[i - 1].wall, 0.05 + 0.0015 + 1e-9); }
    }
}

TEST(Pacer, TheSpeedOfPlayScalesWallTimeOnly) {
    // Slow motion, the PC's pace and fast-forward: a second of the program's time takes 1 / speed seconds
    // of wall time, with a picture each refresh of the display, never two within one; a key of the player
    // arrives at the moment its wall time maps to.
    struct Case {
        const char* what;
        double speed;
    };
    for (const Case c :
         {Case{"half speed", 0.5}, Case{"70 %", 0.7}, Case{"the PC's pace", 1.0}, Case{"fast-forward", 4.0}}) {
        SCOPED_TRACE(c.what);
        VirtualFrontEnd front(600);
        front.pacer.set_speed(c.speed);
        double most_ahead = 0;
        front.run([&] {
            pc_set_video_mode(4);
            const uint64_t step = units_from_seconds(0.001);
            for (int i = 0; i < 1000; ++i) {
                pc_screen_memory()[i] ^= 0xFF;
                front.machine.advance_units(step);
                most_ahead = std::max(most_ahead, front.clock() / c.speed - front.elapsed());
            }
        });
        EXPECT_NEAR(front.elapsed(), 1.0 / c.speed, kRefresh);
        EXPECT_LT(most_ahead, 0.003 / std::min(c.speed, 1.0));
        const double refreshes = 1.0 / c.speed / kRefresh;
        EXPECT_GE(double(front.shows.size()), refreshes * 0.9);
        for (size_t i = 1; i < front.shows.size(); ++i)
            EXPECT_GE(front.shows[i].wall - front.shows[i - 1].wall, kRefresh - 1e-9) << "picture " << i;
        // Sleeps are a refresh of the display long, whatever the speed.
        for (const auto& sleep : front.sleeps) EXPECT_LE(sleep.ms, 17);
    }
    for (const double speed : {0.5, 4.0}) {
        SCOPED_TRACE(speed);
        VirtualFrontEnd front(600);
        front.pacer.set_speed(speed);
        front.keys.push_back({kStart + 1.0, 0x011B});
        front.run([&] {
            pc_set_video_mode(4);
            pc_read_key();
        });
        ASSERT_EQ(front.machine.received_keys().size(), 1u);
        EXPECT_NEAR(seconds_from_units(front.machine.received_keys()[0].units), speed, 0.0005);
    }
}

TEST(Pacer, AChangeOfSpeedGoesOnFromTheClocksMoment) {
    // Half a second at the PC's pace, a second in slow motion at half, two seconds fast-forward at 4: the
    // clock never jumps nor waits at a change.
    VirtualFrontEnd front(600);
    std::vector<double> walls;
    front.run([&] {
        pc_set_video_mode(4);
        compute(front, 0.5);
        walls.push_back(front.elapsed());
        front.pacer.set_speed(0.5);
        compute(front, 1.0);
        walls.push_back(front.elapsed());
        front.pacer.set_speed(4.0);
        compute(front, 2.0);
        walls.push_back(front.elapsed());
        front.pacer.set_speed(1.0);
        pc_read_key();
    });
    ASSERT_EQ(walls.size(), 3u);
    EXPECT_NEAR(walls[0], 0.5, kRefresh);
    EXPECT_NEAR(walls[1], 2.5, kRefresh);
    EXPECT_NEAR(walls[2], 3.0, kRefresh);
}

TEST(Pacer, AChangeOfSpeedWhileTheHostSleepsEndsTheSleep) {
    // Tab let go while the host sleeps ahead of wall time in fast-forward: the sleep reckoned at four times
    // the pace ends, and the clock goes on at half of it (it neither stops nor races).
    PacerConfig config;
    config.event_poll_seconds = 0.004;
    VirtualFrontEnd front(600, config);
    front.pacer.set_speed(4.0);
    front.keys.push_back({kStart + 0.5, 0x0F09});
    front.on_events = [&] {
        if (front.wall >= kStart + 0.5) front.pacer.set_speed(0.5);
    };
    front.run([&] {
        pc_set_video_mode(4);
        compute(front, 3.0);
    });
    // 2 s at four times the pace in the first half second, then the last second at half of it.
    EXPECT_NEAR(front.elapsed(), 0.5 + 1.0 / 0.5, 2 * kRefresh);
}

TEST(Pacer, FastForwardFasterThanTheHostRunsAsFastAsItCan) {
    // Each millisecond of the program's time costs half a millisecond of wall time: at 4 times the pace
    // the clock falls behind, is not raced after, and still shows a picture most refreshes (none for a
    // refresh or two after each hold-up it lets go, while it is less than a refresh behind).
    VirtualFrontEnd front(600);
    front.pacer.set_speed(4.0);
    front.run([&] {
        pc_set_video_mode(4);
        compute(front, 1.0, 0.0005);
    });
    EXPECT_NEAR(front.elapsed(), 0.5, kRefresh);
    EXPECT_GE(double(front.shows.size()), 0.5 / kRefresh * 0.8);
    for (size_t i = 1; i < front.shows.size(); ++i) {
        EXPECT_GE(front.shows[i].wall - front.shows[i - 1].wall, kRefresh - 1e-9) << "picture " << i;
        EXPECT_LE(front.shows[i].wall - front.shows[i - 1].wall, 3 * kRefresh) << "picture " << i;
    }
}

}  // namespace
}  // namespace vorth
