// keys_test.cpp: the mission's keys played in-process, the state looked at after every view: the speed
// question, the pace of both speeds, the pause and capital P, unlisted keys, the hidden sequence and the
// landing's keys.
#include <gtest/gtest.h>

#include <cstdio>

#include "mission_fixture.h"
#include "sound/sound.h"

namespace {

using namespace vorth::testing;
using vorth::Machine;

// One look at the mission: the machine's clock and a full copy of mission_state. Holding the state
// by value keeps each look as it was, while the program goes on changing the global.
struct View {
    double seconds;
    MissionState state;
};

struct Flight {
    // What the program returned: 2 when Esc ends the training run mode, 3 when the pilot is
    // terminated.
    int code = 0;
    // In time order, since fly appends one at each view; at() relies on that order.
    std::vector<View> views;
    std::vector<std::string> traces;  // "SECONDS EVENT"
    std::string console;

    // Views shown between two times.
    int views_between(double from, double to) const {
        int n = 0;
        // The start counts and the end does not, so a view on the border of two neighbouring spans
        // is counted once.
        for (const View& v : views) n += v.seconds >= from && v.seconds < to;
        return n;
    }
    // The last view before a time.
    const MissionState& at(double seconds) const {
        // A time before the first view gives the first view. There must be at least one view, and
        // the reference returned lives only as long as this Flight.
        const View* last = &views.front();
        for (const View& v : views)
            if (v.seconds < seconds) last = &v;
        return last->state;
    }
    // Events between two times.
    int events_between(const std::string& event, double from, double to) const {
        int n = 0;
        for (const std::string& line : traces) {
            // stod reads the leading number and stops at the space. The rest of the line must
            // equal the event in full, so "tone 100" does not count "tone 1000".
            const double t = std::stod(line);
            n += t >= from && t < to && line.substr(line.find(' ') + 1) == event;
        }
        return n;
    }
};

struct TimedWord {
    double seconds;
    uint16_t word;
};

// The training run mode with these keys (the speed answer included), looked at after every view.
Flight fly(const std::vector<TimedWord>& keys, double limit = 60) {
    MissionMachine pc(limit);
    Flight flight;
    // The hook and the keys must be in place before run_main, which plays the whole mission before
    // it returns.
    pc.host.on_view = [&](Machine& m) { flight.views.push_back({m.now_seconds(), mission_state}); };
    for (const TimedWord& k : keys) pc.key_at(k.seconds, k.word);
    flight.code = pc.run_main(3);
    flight.traces = pc.host.traces;
    flight.console = pc.host.console_text;
    return flight;
}

const std::string kPrompt = "TRAINING MISSION: Loading...Would you like to play at (F)ull speed or (S)tandard? ";
const std::string kSorry = "Sorry, But You Are Not Qualified To Pilot. Try Again!\n";
const std::string kUnlistedNote = "tone " + std::to_string(note_divisor(5 * 12 + 4));
// The high byte is the scan code and the low byte the character: 0x2146 is scan code 0x21 with
// 'F'. Del has character 0 and scan code 0x53, which is also the character code of 'S'.
constexpr uint16_t kWordCapitalF = 0x2146, kWordCapitalS = 0x1F53, kWordDel = 0x5300, kWordLetterX = 0x2D78;
constexpr uint16_t kWordKeypad5 = 0x4C35, kWordDigit1 = 0x0231;

// The combat starts at about 4.8 s, after the opening's flashes and pause.
constexpr double kCombat = 5.0;

TEST(SpeedQuestion, AnswersInEitherCaseAndNothingElseEchoes) {
    struct Case {
        const char* what;
        std::vector<TimedWord> answer;
        int16_t full_speed;
    };
    const Case cases[] = {
        {"f", {{0.5, kWordLetterF}}, 1},
        {"F", {{0.5, kWordCapitalF}}, 1},
        {"s", {{0.5, kWordLetterS}}, 0},
        {"S", {{0.5, kWordCapitalS}}, 0},
        {"Del gives 0, then its scan code 83 'S'", {{0.5, kWordDel}}, 0},
        {"other keys are ignored",
         {{0.5, kWordLetterX}, {0.6, kWordDigit1}, {0.7, kWordEnter}, {0.8, kWordUp}, {0.9, kWordLetterF}},
         1},
    };
    for (const Case& c : cases) {
        std::vector<TimedWord> keys = c.answer;
        // By 8 s the combat is running, so there are views to look at, and Esc gives the code 2.
        keys.push_back({8.0, kWordEsc});
        const Flight flight = fly(keys);
        EXPECT_EQ(flight.code, 2) << c.what;
        // The whole console text is compared, so an echoed key or a repeated question would fail
        // here.
        EXPECT_EQ(flight.console, kPrompt + kSorry) << c.what;
        ASSERT_FALSE(flight.views.empty()) << c.what;
        EXPECT_EQ(flight.views.back().state.full_speed, c.full_speed) << c.what;
    }
}

TEST(Pace, StandardSpeedHoldsATickAFrameAndFullSpeedRunsFaster) {
    const Flight standard = fly({{0.5, kWordLetterS}, {kCombat + 3, kWordEsc}});
    const Flight full = fly({{0.5, kWordLetterF}, {kCombat + 3, kWordEsc}});
    // A second and a half of combat with no key and no shot taken.
    const double from = kCombat, to = kCombat + 1.5;
    // A shot blocks its frame during the sweep and would spoil the rate, so both flights must
    // still have the full shield when the measured span ends.
    ASSERT_EQ(standard.at(to).shield_level, 4);
    ASSERT_EQ(full.at(to).shield_level, 4);
    const double standard_rate = standard.views_between(from, to) / (to - from);
    const double full_rate = full.views_between(from, to) / (to - from);
    std::printf("frames a second: standard %.1f, full %.1f (%.2f x)\n", standard_rate, full_rate,
                full_rate / standard_rate);
    // One frame for each timer tick, 18.2 a second. Over 1.5 s only 27 frames (18.0) or 28 (18.7)
    // lie within 0.6; 26 (17.3) and 29 (19.3) do not.
    EXPECT_NEAR(standard_rate, 1193180.0 / 65536.0, 0.6);
    EXPECT_GE(full_rate, 1.5 * standard_rate);
    EXPECT_LE(full_rate, 3.0 * standard_rate);
    // A shot taken blocks its frame for the whole falling sweep, about half a second.
    for (size_t i = 1; i < full.views.size(); ++i) {
        // A drop in the shield marks the first view after a shot, so the gap before it contains
        // the sweep. Only the first shot is checked.
        if (full.views[i].state.shield_level < full.views[i - 1].state.shield_level) {
            EXPECT_GT(full.views[i].seconds - full.views[i - 1].seconds, 0.4);
            return;
        }
    }
    // Reached only when no drop was found; without it the test would pass with the sweep never
    // measured.
    ADD_FAILURE() << "no shot was taken";
}

TEST(Keys, PauseWaitsForOneKeyAndSwallowsIt) {
    const Flight flight = fly({{0.5, kWordLetterS}, {6.0, kWordLetterP}, {8.0, kWordLetterA}, {9.0, kWordEsc}});
    EXPECT_EQ(flight.views_between(6.2, 7.9), 0) << "no frame while paused";
    EXPECT_GT(flight.views_between(8.0, 8.9), 10);
    EXPECT_EQ(flight.events_between(kUnlistedNote, 6.0, 9.0), 0) << "the swallowed 'a' sounds no note";
    // The view goes on moving up, as before the pause.
    EXPECT_EQ(flight.at(8.5).view_y, int16_t((flight.at(8.3).view_y -
                                              4 * (flight.at(8.5).frame_counter - flight.at(8.3).frame_counter) + 800) %
                                             200));
}

TEST(Keys, APauseEndedByAnExtendedKeyLeavesItsScanCodeForTheNextPause) {
    // The extended key is read in two parts, 0 and then the scan code. The first pause takes the
    // 0, and the second, at 7.0, finds the scan code already waiting.
    const Flight flight =
        fly({{0.5, kWordLetterS}, {6.0, kWordLetterP}, {6.5, kWordRight}, {7.0, kWordLetterP}, {9.0, kWordEsc}});
    EXPECT_EQ(flight.views_between(6.1, 6.5), 0);
    // 0.95 s holds about 17 frames at standard speed, so more than 15 leaves room for a loss of
    // one or two at most.
    EXPECT_GT(flight.views_between(7.05, 8.0), 15) << "the second pause ended at once";
    EXPECT_EQ(flight.at(8.5).view_x, flight.at(6.0).view_x) << "the Right arrow never steered";
}

TEST(Keys, CapitalPSteersDownAndUnlistedKeysBeepAndKeepTheMovement) {
    struct Case {
        const char* what;
        uint16_t word;
        // Rows the view moves in each frame; positive is down.
        int dy;
        int notes;
    };
    // 'P' has the character code 80, the same number as the Down arrow's scan code 0x50.
    const Case cases[] = {
        {"capital P is the Down arrow's scan code", kWordCapitalP, 4, 0},
        {"'a' beeps, the view goes on up", kWordLetterA, -4, 1},
        {"keypad 5 beeps, the view goes on up", kWordKeypad5, -4, 1},
    };
    for (const Case& c : cases) {
        const Flight flight = fly({{0.5, kWordLetterS}, {6.0, c.word}, {8.0, kWordEsc}});
        const MissionState& a = flight.at(6.5);
        const MissionState& b = flight.at(7.5);
        // Movement is measured against the frames drawn, not the seconds, so the exact frame rate
        // does not matter.
        const int frames = b.frame_counter - a.frame_counter;
        // With no frames between the two looks, the checks below would pass without proving
        // anything.
        EXPECT_GT(frames, 10) << c.what;
        // The view wraps at 200 rows, so the difference may be off by a multiple of 200. From row
        // 10, 18 frames up lead to -62, which is row 138; 138 - 10 + 72 = 200, remainder 0.
        EXPECT_EQ((b.view_y - a.view_y - c.dy * frames) % 200, 0) << c.what;
        EXPECT_EQ(b.view_x, a.view_x) << c.what;
        EXPECT_EQ(flight.events_between(kUnlistedNote, 6.0, 6.3), c.notes) << c.what;
    }
}

TEST(Keys, TheHiddenSequence) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        int16_t destroyed;
        int16_t state;
    };
    // The state is 1 after k and 2 after a following j. Movement keys and Ctrl-E leave it alone, j
    // counts only in state 1, and k in state 2 returns it to 1.
    const Case cases[] = {
        {"Ctrl-E alone does nothing", {kWordCtrlE}, 0, 0},
        {"k, a movement key, j, Ctrl-E destroys", {kWordLetterK, kWordUp, kWordLetterJ, kWordCtrlE}, 1, 2},
        {"then every Ctrl-E destroys one", {kWordLetterK, kWordLetterJ, kWordCtrlE, kWordCtrlE}, 2, 2},
        {"j before k counts for nothing", {kWordLetterJ, kWordLetterK, kWordCtrlE}, 0, 1},
        {"k again goes back to the start", {kWordLetterK, kWordLetterJ, kWordLetterK, kWordCtrlE}, 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<TimedWord> keys = {{0.5, kWordLetterS}};
        double at = 6.0;
        // The time grows before it is used, so the first key comes at 6.3 and a fourth at 7.2.
        for (uint16_t word : c.keys) keys.push_back({at += 0.3, word});
        // Four seconds let the last key take effect before Esc, as the checks read the final view.
        keys.push_back({at + 4, kWordEsc});
        const Flight flight = fly(keys);
        EXPECT_EQ(flight.code, 2) << c.what;
        EXPECT_EQ(flight.views.back().state.targets_destroyed, c.destroyed) << c.what;
        EXPECT_EQ(flight.views.back().state.hidden_sequence_state, c.state) << c.what;
        if (c.destroyed == 0) {
            EXPECT_EQ(flight.events_between("silence", 6.0, at + 1), 0) << c.what << ": no sound at all";
        }
    }
    // While k or j is the current key the view stands still.
    const Flight still = fly({{0.5, kWordLetterS}, {6.0, kWordLetterK}, {8.0, kWordEsc}});
    // Frames must go on being drawn; otherwise a halted game would also show an unchanged row.
    EXPECT_GT(still.at(7.8).frame_counter, still.at(6.2).frame_counter + 10);
    EXPECT_EQ(still.at(7.8).view_y, still.at(6.2).view_y);
}

// Into the landing by the hidden sequence, then these keys.
Flight land_with(const std::vector<TimedWord>& keys) {
    // k and j arm the sequence, then each Ctrl-E destroys one target; the third leads into the
    // landing. The keys passed in should come after the landing has started, at about 12.6 s.
    std::vector<TimedWord> all = {{0.5, kWordLetterS}, {6.0, kWordLetterK}, {6.2, kWordLetterJ},
                                  {6.4, kWordCtrlE},   {6.5, kWordCtrlE},   {6.6, kWordCtrlE}};
    all.insert(all.end(), keys.begin(), keys.end());
    return fly(all);
}

TEST(LandingKeys, TheViewStaysOverTheBase) {
    struct Case {
        const char* what;
        std::vector<TimedWord> keys;
        int16_t lowest, highest;
    };
    // The landing starts at about 12.6 s; the path takes about 4.3 s.
    const Case cases[] = {
        {"no key: '8' holds the view against row 0", {}, 0, 0},
        {"Down held: the view sits at row 134", {{13.0, kWordDown}}, 0, 134},
    };
    for (const Case& c : cases) {
        const Flight flight = land_with(c.keys);
        EXPECT_EQ(flight.code, 3) << c.what << ": the grid ends out of the zone";
        // Both start outside the rows 0 to 199, so the first view counted replaces them. If none
        // is counted, highest stays at -1 and its check fails.
        int16_t lowest = 200, highest = -1;
        int landing = 0;
        for (const View& v : flight.views) {
            // Three destroyed targets mark the landing, so the views of the combat are skipped.
            if (v.state.targets_destroyed < 3) continue;
            ++landing;
            // The first 0.4 s or so are left out of the range, since the view may still be on its
            // way from where the combat left it.
            if (v.seconds > 13.0) {
                lowest = std::min(lowest, v.state.view_y);
                highest = std::max(highest, v.state.view_y);
            }
        }
        // 78 views at 18.2 a second make the 4.3 s of the path.
        EXPECT_EQ(landing, 78) << c.what << ": the path's last step shows no view";
        // The lowest row is only a bound, as the view passes through rows on its way down; the
        // highest must be reached exactly.
        EXPECT_GE(lowest, c.lowest) << c.what;
        EXPECT_EQ(highest, c.highest) << c.what;
    }
}

TEST(LandingKeys, HiddenKeysBeepAndSpaceOnlyShowsTheLaser) {
    for (const uint16_t word : {kWordLetterK, kWordLetterJ, kWordCtrlE}) {
        // Esc at 14 s comes before the path ends at about 16.9 s, so the code is 2 and not the 3
        // of a failed landing.
        const Flight flight = land_with({{13.0, word}, {14.0, kWordEsc}});
        EXPECT_EQ(flight.code, 2);
        EXPECT_EQ(flight.events_between(kUnlistedNote, 13.0, 13.3), 1) << word;
    }
    const Flight flight = land_with({{13.0, kWordSpace}, {14.0, kWordEsc}});
    // The laser's tones are 30 apart, so this sweep also passes the 130 that endings_test.cpp
    // counts; one match means one sweep.
    EXPECT_EQ(flight.events_between("tone 100", 13.0, 13.3), 1) << "the laser's sweep";
    EXPECT_EQ(flight.code, 2);
}

}  // namespace
