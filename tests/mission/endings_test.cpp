// endings_test.cpp: the mission through `vorth --headless`, as a batch file sees it: its keys, Esc in combat
// and in the landing from both callers, five shots taken, a landing left to itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "mission_fixture.h"

namespace {

using vorth::Machine;
using vorth::testing::kWordLetterS;
using vorth::testing::MissionMachine;
using vorth::testing::Player;
using vorth::testing::run_headless_vorth;

using vorth::testing::read_text;

// The trace's events without their times.
std::vector<std::string> events_of(const std::string& trace) {
    std::vector<std::string> events;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) events.push_back(line.substr(line.find(' ') + 1));
    return events;
}

struct Outcome {
    int status;
    std::string console;
    std::vector<std::string> events;
};

Outcome run_script(const std::string& script, const std::string& arguments) {
    MissionMachine pc;  // its directory, with the data files
    std::ofstream(pc.directory / "keys.txt") << script;
    const int status =
        run_headless_vorth(pc.directory, "--keys keys.txt --console console.txt --trace trace.txt", arguments);
    return {status, read_text(pc.directory / "console.txt"), events_of(read_text(pc.directory / "trace.txt"))};
}

// What every end of the mission leaves: the tick handler out, the speaker silent, the display mode.
void expect_clean_end(const Outcome& out, const std::string& mode, const std::string& what) {
    const auto& e = out.events;
    ASSERT_FALSE(e.empty()) << what;
    EXPECT_EQ(e.back(), "exit " + std::to_string(out.status)) << what;
    const auto last = [&](const std::string& prefix) {
        const auto it =
            std::find_if(e.rbegin(), e.rend(), [&](const std::string& v) { return v.rfind(prefix, 0) == 0; });
        return it == e.rend() ? -1 : int(e.rend() - it);
    };
    EXPECT_GT(last("tick-remove"), last("tick-install")) << what;
    EXPECT_GT(last("silence"), last("tone")) << what;
    const int mode_at = last("mode");
    ASSERT_GT(mode_at, 0) << what;
    EXPECT_EQ(e[size_t(mode_at - 1)], "mode " + mode) << what;
}

const std::string kSorry = "Sorry, But You Are Not Qualified To Pilot. Try Again!\n";
// Into the menu's training entry, then the speed question.
const std::string kMenuToMission = "2 key Down\n+0.5 key Down\n+0.5 key Enter\n+2 key s\n";
// The hidden sequence, then a destroyed target for each Ctrl-E: three lead into the landing.
const std::string kToLanding = "+2 key k\n+0.2 key j\n+0.2 key Ctrl-E\n+0.1 key Ctrl-E\n+0.1 key Ctrl-E\n";

TEST(MissionEnds, EscInCombatAndInTheLandingFromBothCallers) {
    struct Case {
        const char* what;
        std::string arguments, script;
        int status;
        const char* mode;
        bool sorry;
        bool landed;
    };
    const Case cases[] = {
        {"Esc in combat, training run mode", "a b c", "0.5 key s\n6 key Esc\n", 2, "3", true, false},
        {"Esc in the opening's flashes", "a b c", "0.5 key s\n1.2 key Esc\n", 2, "3", true, false},
        {"Esc in combat, from the menu", "menu", kMenuToMission + "+5 key Esc\n", 4, "4", false, false},
        {"Esc in the landing, training run mode", "a b c", "0.5 key s\n" + kToLanding + "+6 key Esc\n", 2, "3", true,
         true},
        {"Esc in the landing, from the menu", "menu", kMenuToMission + kToLanding + "+6 key Esc\n", 4, "4", false,
         true},
    };
    for (const Case& c : cases) {
        const Outcome out = run_script(c.script, c.arguments);
        EXPECT_EQ(out.status, c.status) << c.what;
        EXPECT_EQ(out.console.find(kSorry) != std::string::npos, c.sorry) << c.what << ": " << out.console;
        EXPECT_EQ(out.console.find("Center AutolanderGrid") != std::string::npos, c.landed) << c.what;
        EXPECT_EQ(out.console.find("Loading Menu"), std::string::npos) << c.what;
        expect_clean_end(out, c.mode, c.what);
    }
}

TEST(MissionKeys, SpeedAnswersPauseAndHiddenSequenceThroughTheHeadlessVorth) {
    // Counted after 5.5 s, in combat: E5 notes (unlisted keys), laser sweeps, and the tick handler taken
    // out (once for each explosion, once for the Esc at 9 s).
    struct Case {
        const char* what;
        std::string keys;
        int notes, sweeps, removals;
    };
    const Case cases[] = {
        {"'x', '1', Enter ignored, Del answers S", "0.3 type x1\n0.4 key Enter\n0.5 key Del\n", 0, 0, 1},
        {"an unlisted key beeps", "0.5 key f\n6 key a\n", 1, 0, 1},
        {"a pause swallows the next key", "0.5 key f\n6 key p\n8 key a\n", 0, 0, 1},
        {"Space fires", "0.5 key s\n6 key Space\n", 0, 1, 1},
        {"Ctrl-E alone does nothing", "0.5 key s\n6 key Ctrl-E\n", 0, 0, 1},
        {"k, j, Ctrl-E destroys a target", "0.5 key s\n6 key k\n+0.2 key j\n+0.2 key Ctrl-E\n", 0, 1, 2},
        {"k, Up, j, Ctrl-E twice destroys two",
         "0.5 key s\n6 key k\n+0.2 key Up\n+0.2 key j\n+0.2 key Ctrl-E\n"
         "+0.2 key Ctrl-E\n",
         0, 2, 3},
    };
    for (const Case& c : cases) {
        MissionMachine pc;
        std::ofstream(pc.directory / "keys.txt") << c.keys << "9 key Esc\n";
        const int status = run_headless_vorth(pc.directory, "--keys keys.txt --console console.txt --trace trace.txt");
        EXPECT_EQ(status, 2) << c.what;
        EXPECT_EQ(read_text(pc.directory / "console.txt"),
                  "TRAINING MISSION: Loading...Would you like to play at (F)ull speed or (S)tandard? " + kSorry)
            << c.what << ": nothing echoed";
        int notes = 0, sweeps = 0, removals = 0;
        std::istringstream trace(read_text(pc.directory / "trace.txt"));
        for (std::string line; std::getline(trace, line);) {
            if (std::stod(line) < 5.5) continue;
            const std::string event = line.substr(line.find(' ') + 1);
            notes += event == "tone 1809";
            sweeps += event == "tone 130";  // the laser steps by 30 (a shot taken by 20)
            removals += event == "tick-remove";
        }
        EXPECT_EQ(notes, c.notes) << c.what;
        EXPECT_EQ(sweeps, c.sweeps) << c.what;
        EXPECT_EQ(removals, c.removals) << c.what;
    }
}

// Plays in-process with a player and replays its keys through the headless vorth.
Outcome replay_of(Player player) {
    MissionMachine pc;
    pc.host.on_view = [&](Machine& m) { player(m); };
    pc.key_at(0.5, kWordLetterS);
    const int in_process = pc.run_main(3);
    Outcome out = run_script(vorth::testing::received_key_script(pc.machine), "a b c");
    EXPECT_EQ(out.status, in_process);
    return out;
}

TEST(MissionEnds, FiveShotsTakenOrALandingLeftAloneTerminate) {
    const std::string message = std::string(15, ' ') + " You have Been " + "  Terminated!  " + std::string(15, ' ');
    struct Case {
        const char* what;
        Player player;
        bool landed;
    };
    Player chaser;
    chaser.fire = false;
    Player no_landing;
    no_landing.land = false;
    for (const Case& c : {Case{"five shots taken", chaser, false}, Case{"no key in the landing", no_landing, true}}) {
        const Outcome out = replay_of(c.player);
        EXPECT_EQ(out.status, 3) << c.what;
        // The four message lines are the last text printed, in graphics mode, before the text screen.
        ASSERT_GE(out.console.size(), message.size()) << c.what;
        EXPECT_EQ(out.console.substr(out.console.size() - message.size()), message) << c.what;
        EXPECT_EQ(out.console.find("Center AutolanderGrid") != std::string::npos, c.landed) << c.what;
        EXPECT_EQ(std::count(out.events.begin(), out.events.end(), "mode 3"), 2) << c.what;
        expect_clean_end(out, "3", c.what);
    }
}

}  // namespace
