// run_record_test.cpp: a mission played, rewound and played on in-process equals a headless run of the keys
// that stayed; the files of a rewound future are gone and a replay writes none a second time.
#include "services/run_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "headless/headless_host.h"
#include "services/key_script.h"
#include "services/resume_file.h"
#include "services/rewind_course.h"
#include "shell/shell.h"
#include "support/test_machine.h"

namespace {

using namespace vorth;
namespace fs = std::filesystem;

constexpr int kStopped = 250;  // the status of a run the host stopped to rewind it

using vorth::testing::read_text;

// The golden mission's keys before `before` seconds (or from `from` on).
std::string pass_keys(double from, double before) {
    std::istringstream in(read_text(fs::path(VORTH_SOURCE_DIR) / "tests/golden/mission_pass.keys"));
    std::string text, line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("clock", 0) == 0) continue;
        const double at = std::stod(line);
        if (at >= from && at < before) text += line + "\n";
    }
    return text;
}

// Steering that the golden mission does not do: the view wanders after 12 s.
const char* kWander = "12.4 key Up\n13.1 key Left\n14.0 key Space\n15.2 key Right\n16.6 key Down\n18.0 key Home\n";

// A host that plays a key script free-running with a run record: it captures the screen at given moments,
// stops the run at one (to rewind it), and after a rewind replays up to the moment before playing on.
class RewindHost : public MachineHost {
public:
    RunRecord record;
    std::vector<KeyScriptEvent> keys;  // the live keys, in time order
    size_t next_key = 0;
    std::map<uint64_t, std::string> snap_at;  // moment -> PNG file
    uint64_t stop_at = UINT64_MAX;
    std::string trace_text;
    std::string moment_png;       // written when a replay reaches its moment
    bool stop_at_moment = false;  // a look at a moment: the run stops there
    std::vector<std::string> files_at_stop;

    void play(std::string_view script_text) {
        KeyScript script;
        std::string error;
        ASSERT_TRUE(parse_key_script(script_text, "live", script, error)) << error;
        keys = script.events;
        next_key = 0;
        while (next_key < keys.size() && keys[next_key].units < record.moment()) ++next_key;
    }

    void clock_advanced(Machine& machine) override {
        record.observe(machine);
        if (record.replaying()) {
            if (record.advance(machine)) reached_moment(machine);
            return;
        }
        live(machine);
    }
    void wait_for_input(Machine& machine) override {
        if (record.replaying()) {
            if (record.wait(machine)) reached_moment(machine);
            return;
        }
        if (next_key < keys.size()) {
            machine.advance_to_units(std::min(keys[next_key].units, std::max(stop_at, machine.now_units())));
        } else {
            machine.advance_to_units(std::min<uint64_t>(stop_at, machine.now_units() + units_from_seconds(1)));
        }
        live(machine);
    }
    void trace(Machine& machine, std::string_view event) override {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%.6f ", machine.now_seconds());
        trace_text += stamp + std::string(event) + "\n";
    }

private:
    void reached_moment(Machine& machine) {
        std::string error;
        if (!moment_png.empty()) { EXPECT_TRUE(write_display_png(machine, moment_png, error)) << error; }
        if (!record.mismatched()) { EXPECT_EQ(record.settle_error(), ""); }
        if (stop_at_moment) throw ProcessEnded{kStopped};
    }
    void live(Machine& machine) {
        const uint64_t now = machine.now_units();
        while (next_key < keys.size() && keys[next_key].units <= now) machine.push_key(keys[next_key++].word);
        while (!snap_at.empty() && snap_at.begin()->first <= now) {
            std::string error;
            EXPECT_TRUE(write_display_png(machine, snap_at.begin()->second, error)) << error;
            snap_at.erase(snap_at.begin());
        }
        if (now >= stop_at) {
            stop_at = UINT64_MAX;
            for (const auto& entry : fs::directory_iterator(machine.config().directory))
                files_at_stop.push_back(entry.path().filename().string());
            throw ProcessEnded{kStopped};
        }
    }
};

class RunRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = vorth::testing::fresh_directory("vorth-rewind");
        play_directory = directory / "play";
        fs::create_directories(play_directory);
        vorth::testing::copy_game_data(fs::path(VORTH_BUILD_DIR) / "data", play_directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    // A headless run of `script` in a copy of the data files: its trace; the script's snaps are written.
    std::string headless_run(const std::string& script, int arguments = 3) {
        const fs::path here = directory / ("headless" + std::to_string(++headless_runs));
        fs::create_directories(here);
        vorth::testing::copy_game_data(fs::path(VORTH_BUILD_DIR) / "data", here);
        // A script's lines go in time order (stable: a snap given after a key at its time follows it).
        std::istringstream in(script);
        std::vector<std::pair<double, std::string>> lines;
        for (std::string line; std::getline(in, line);) lines.emplace_back(std::stod(line), line);
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::ofstream out(directory / "script.keys");
        for (const auto& [at, line] : lines) out << line << "\n";
        out.close();
        HeadlessOptions options;
        options.directory = here;
        options.keys_file = directory / "script.keys";
        options.trace_file = directory / "headless.trace";
        options.limit_seconds = 120;
        std::string error;
        auto host = HeadlessHost::create(options, error);
        EXPECT_TRUE(host) << error;
        host->run([arguments] { return vorth::main(arguments); });
        EXPECT_TRUE(host->finish(error)) << error;
        return read_text(directory / "headless.trace");
    }

    fs::path png(const std::string& name) const { return directory / (name + ".png"); }

    fs::path directory, play_directory;
    int headless_runs = 0;
};

TEST_F(RunRecordTest, RewoundMissionEqualsAHeadlessRunOfTheKeysThatStayed) {
    RewindHost host;
    Machine machine(vorth::testing::test_machine_config(play_directory, 120, 0), &host);
    const std::string first = "0.5 key s\n" + pass_keys(0, 12) + kWander;
    const std::string then = pass_keys(12, 1000);

    // Played to 20 s with the wandering keys, the screen captured at 12 s and at 20 s; then stopped.
    host.record.begin(machine);
    host.play(first);
    host.snap_at[units_from_seconds(12)] = png("live12");
    host.stop_at = units_from_seconds(20);
    ASSERT_EQ(machine.run([] { return vorth::main(3); }), kStopped);
    EXPECT_EQ(host.record.keys(machine).size(), host.keys.size());

    // Back to 12 s, then on with the golden mission's keys to its pass.
    host.record.replay_to(machine, units_from_seconds(12));
    host.moment_png = png("rewound12").string();
    host.trace_text.clear();
    host.play(then);
    const int code = machine.run([] { return vorth::main(3); });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(fs::exists(play_directory / "RUZ.001"));

    // The headless runs: the first keys with snaps at 12 and 20 s; the keys that stayed, with a snap at 12 s.
    headless_run("0.5 key s\n" + pass_keys(0, 12) + kWander + "12 snap " + png("first12").string() + "\n20 snap " +
                 png("first20").string() + "\n");
    const std::string combined =
        headless_run("0.5 key s\n" + pass_keys(0, 12) + "12 snap " + png("combined12").string() + "\n" + then);
    EXPECT_EQ(host.trace_text, combined);
    EXPECT_EQ(read_text(png("live12")), read_text(png("first12")));
    EXPECT_EQ(read_text(png("rewound12")), read_text(png("combined12")));
    EXPECT_NE(read_text(png("live12")), "");
    // The wandering view at 20 s differs from the screen the rewind went back to.
    EXPECT_NE(read_text(png("first20")), read_text(png("rewound12")));
}

// Held from 60 s into the title's run for 6.5 s, a step every 50 ms as the hosts show them: each step goes
// back to where the hold's distance has come, to the kept screen nearest before it; a step whose screens
// are not kept goes through the run to see its moment. Every screen shown is the screen of its moment in a
// headless run.
TEST_F(RunRecordTest, RewindStepsShowTheScreensOfTheirMoments) {
    RewindHost host;
    Machine machine(vorth::testing::test_machine_config(play_directory, 120, 0), &host);
    host.record.begin(machine);
    host.play("");
    const uint64_t from = units_from_seconds(60);
    host.stop_at = from;
    ASSERT_EQ(machine.run([] { return vorth::main(0); }), kStopped);

    struct Shown {
        uint64_t units;
        bool from_frame;
        std::string png;
    };
    std::vector<Shown> shown;
    uint64_t position = from;
    for (int i = 1; i <= 130; ++i) {
        const double back = rewind_distance_seconds(i * 0.05);
        const uint64_t target = from > units_from_seconds(back) ? from - units_from_seconds(back) : 0;
        const RewindStep next = host.record.screen_before(target);
        EXPECT_LE(next.units, target);
        if (next.units >= position) continue;
        const std::string file = png("step" + std::to_string(shown.size())).string();
        if (next.frame) {
            machine.restore_display(next.frame->unpack());
            std::string error;
            ASSERT_TRUE(write_display_png(machine, file, error)) << error;
        } else {
            host.record.look_at(machine, next.units);
            host.moment_png = file;
            host.stop_at_moment = true;
            ASSERT_EQ(machine.run([] { return vorth::main(0); }), kStopped);
            host.stop_at_moment = false;
            host.moment_png.clear();
        }
        shown.push_back({next.units, next.frame != nullptr, file});
        position = next.units;
    }
    // The first second a twentieth of a second a step, from the screens kept while playing.
    ASSERT_GE(shown.size(), 40u);
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_TRUE(shown[i].from_frame) << i;
        EXPECT_EQ(from - shown[i].units, units_from_seconds(0.05 * double(i + 1))) << i;
    }
    // 6.5 s held goes back 1 + 2 + 4 + 8 + 16 + 32 + 32 = 95 s: past the 60 s there are, to the start.
    EXPECT_EQ(shown.back().units, 0u);
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_LT(shown[i].units, shown[i - 1].units);

    std::string script;
    char line[96];
    for (const Shown& s : shown) {
        std::snprintf(line, sizeof line, "%.9f snap %s-headless\n", seconds_from_units(s.units), s.png.c_str());
        script = line + script;
    }
    headless_run(script, 0);
    for (const Shown& s : shown) {
        SCOPED_TRACE(seconds_from_units(s.units));
        EXPECT_EQ(read_text(s.png), read_text(s.png + "-headless"));
    }
}

// The menu's bar blinks a quarter of a second, lit for a twentieth: a rewind there shows it lit about one
// step in five, at the speed of play and faster, as it blinked (no grid of kept screens is in step with it).
TEST_F(RunRecordTest, RewindingAtTheMenuShowsItsHighlight) {
    RewindHost host;
    Machine machine(vorth::testing::test_machine_config(play_directory, 120, 0), &host);
    host.record.begin(machine);
    host.play("");
    const uint64_t from = units_from_seconds(30);
    host.stop_at = from;
    ASSERT_EQ(machine.run([] { return vorth::main(1); }), kStopped);
    // The first entry's bar: 13 rows from row 94, 30 bytes from byte 12 of a row (mode 4, two banks).
    auto bar_lit = [](const DisplayState& display) {
        int lit = 0;
        for (int row = 94; row < 107; ++row)
            for (int column = 12; column < 42; ++column)
                lit += display.screen[size_t((row & 1) * 0x2000 + (row >> 1) * 80 + column)] == 0xFF;
        return lit > 13 * 30 / 2;
    };
    struct Case {
        const char* what;
        double first_held;  // the hold's steps from here, for two seconds
    };
    for (const Case c : {Case{"at the speed of play", 0}, Case{"four times as fast", 2}, Case{"sixteen times", 4}}) {
        SCOPED_TRACE(c.what);
        int steps = 0, lit = 0;
        for (int i = 1; i <= 20; ++i) {
            const double back =
                rewind_distance_seconds(c.first_held + i * 0.05) - rewind_distance_seconds(c.first_held);
            const RewindStep step = host.record.screen_before(from - units_from_seconds(back));
            if (!step.frame) continue;
            ++steps;
            lit += bar_lit(step.frame->unpack());
        }
        EXPECT_GE(steps, 10);
        EXPECT_GE(lit, steps / 8) << lit << " of " << steps << " steps show the bar";
        EXPECT_LT(lit, steps);
    }
}

// A mission closed at 14 s, kept as a resume file and taken up by a new machine: the replay comes to the
// screen of the moment of closing (and to its fingerprint); a run that does not is found out.
TEST_F(RunRecordTest, AResumedRunComesBackToTheScreenOfItsClose) {
    ResumePoint point;
    {
        RewindHost host;
        Machine machine(vorth::testing::test_machine_config(play_directory, 120, 0), &host);
        host.record.begin(machine);
        host.play("0.5 key s\n" + pass_keys(0, 1000));
        host.stop_at = units_from_seconds(14);
        host.snap_at[host.stop_at] = png("closed").string();
        ASSERT_EQ(machine.run([] { return vorth::main(3); }), kStopped);
        point.command = "run 3";
        point.start = host.record.start(machine);
        point.keys = host.record.keys(machine);
        point.moment = machine.now_units();
        point.display_fingerprint = display_fingerprint(machine.display_state());
    }
    std::string error;
    ASSERT_TRUE(decode_resume(encode_resume(point), point, error)) << error;
    for (const bool spoil : {false, true}) {
        SCOPED_TRACE(spoil ? "a key changed" : "as kept");
        RewindHost host;
        Machine machine(vorth::testing::test_machine_config(play_directory, 120, point.start.start_hundredths), &host);
        std::vector<RecordedKey> keys = point.keys;
        if (spoil) keys[3].word = 0x4D00;  // Right for Left
        host.record.replay_to(machine, point.start, keys, point.moment);
        host.record.expect_display(point.display_fingerprint);
        host.moment_png = png("resumed").string();
        host.stop_at_moment = true;
        ASSERT_EQ(machine.run([] { return vorth::main(3); }), kStopped);
        EXPECT_EQ(host.record.mismatched(), spoil);
        if (!spoil) { EXPECT_EQ(read_text(png("resumed")), read_text(png("closed"))); }
    }
}

// The pass writes the qualification file some milliseconds before its run ends: a run stopped there has
// written it. Rewinding to before the pass puts back what the directory held; rewinding to after it keeps
// the file as it is, unwritten.
TEST_F(RunRecordTest, ARewindTakesBackTheFilesOfTheFutureAndAReplayWritesNoneAgain) {
    const std::string keys = "0.5 key s\n" + pass_keys(0, 1000);
    const uint64_t after_pass = units_from_seconds(19.234);  // RUZ.001 written, the run not ended
    struct Case {
        const char* name;
        std::optional<std::string> before;  // RUZ.001 before the run
        double rewind_to;
        std::optional<std::string> expected;
    };
    for (const Case& c : {Case{"absent before, back before the pass", std::nullopt, 12.0, std::nullopt},
                          Case{"held bytes before, back before the pass", std::string("old"), 12.0, std::string("old")},
                          Case{"absent before, back to after the write", std::nullopt, 19.2345, std::string()}}) {
        SCOPED_TRACE(c.name);
        fs::remove(play_directory / "RUZ.001");
        if (c.before) std::ofstream(play_directory / "RUZ.001") << *c.before;
        RewindHost host;
        Machine machine(vorth::testing::test_machine_config(play_directory, 120, 0), &host);
        host.record.begin(machine);
        host.play(keys);
        host.stop_at = after_pass;
        ASSERT_EQ(machine.run([] { return vorth::main(3); }), kStopped);
        ASSERT_EQ(read_text(play_directory / "RUZ.001"), "");
        const auto written = fs::file_time_type::clock::now() - std::chrono::hours(24);
        fs::last_write_time(play_directory / "RUZ.001", written);

        // Replayed to the moment, stopped there: the directory then holds the moment's files.
        host.record.replay_to(machine, units_from_seconds(c.rewind_to));
        host.play("");
        host.stop_at = units_from_seconds(c.rewind_to);
        ASSERT_EQ(machine.run([] { return vorth::main(3); }), kStopped);
        const fs::path file = play_directory / "RUZ.001";
        if (!c.expected) {
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_EQ(read_text(file), *c.expected);
            if (c.expected->empty()) { EXPECT_EQ(fs::last_write_time(file), written); }
        }
    }
}

// A kept run's list of files is not trusted: taking up a run touches only the files its replay wrote.
// Entries for files it never wrote are neither written, removed nor kept for a later rewind, whatever
// they claim; the file the replay did write (the pass's RUZ.001) is written as the replay left it.
TEST_F(RunRecordTest, ATakenUpRunTouchesOnlyTheFilesItsReplayWrote) {
    const uint64_t after_pass = units_from_seconds(19.234);  // RUZ.001 written, the run not ended
    ResumePoint point;
    {
        RewindHost host;
        Machine machine(vorth::testing::test_machine_config(play_directory, 120, 0), &host);
        host.record.begin(machine);
        host.play("0.5 key s\n" + pass_keys(0, 1000));
        host.stop_at = after_pass;
        ASSERT_EQ(machine.run([] { return vorth::main(3); }), kStopped);
        point.start = host.record.start(machine);
        point.keys = host.record.keys(machine);
        point.moment = machine.now_units();
        point.display_fingerprint = display_fingerprint(machine.display_state());
    }
    ASSERT_EQ(point.start.files_before.size(), 1u);
    ASSERT_EQ(point.start.files_before[0].name, "RUZ.001");
    // What a crafted file may claim besides: a player's file that "did not exist" (a replay would remove
    // it), one that "held" 7 bytes (it would be written), and names the replay never writes.
    std::ofstream(play_directory / "letter.txt") << "the player's";
    std::ofstream(play_directory / "notes.txt") << "also the player's";
    point.start.files_before.push_back({"letter.txt", std::nullopt});
    point.start.files_before.push_back({"notes.txt", std::vector<uint8_t>(7, 'x')});
    point.start.files_before.push_back({"new.dat", std::vector<uint8_t>(1 << 20, 'y')});
    std::string error;
    ASSERT_TRUE(decode_resume(encode_resume(point), point, error)) << error;
    fs::remove(play_directory / "RUZ.001");

    RewindHost host;
    Machine machine(vorth::testing::test_machine_config(play_directory, 120, 0), &host);
    host.record.replay_to(machine, point.start, point.keys, point.moment);
    host.record.expect_display(point.display_fingerprint);
    host.stop_at_moment = true;
    ASSERT_EQ(machine.run([] { return vorth::main(3); }), kStopped);
    ASSERT_FALSE(host.record.mismatched());
    EXPECT_EQ(read_text(play_directory / "letter.txt"), "the player's");
    EXPECT_EQ(read_text(play_directory / "notes.txt"), "also the player's");
    EXPECT_FALSE(fs::exists(play_directory / "new.dat"));
    EXPECT_TRUE(fs::exists(play_directory / "RUZ.001")) << "the replay's own write";
    ASSERT_EQ(machine.files_before().size(), 1u) << "only the replay's own file stays for a rewind";
    EXPECT_EQ(machine.files_before()[0].name, "RUZ.001");
}

// A run taken up whose program ends before its moment is not settled (the host sets it aside), and the run
// that then begins afresh writes the directory's files again, not the replay's memory.
TEST_F(RunRecordTest, ARunBegunAfterAnUnfinishedReplayWritesTheDirectory) {
    RewindHost host;
    Machine machine(vorth::testing::test_machine_config(play_directory, 120, 0), &host);
    RunStart start;
    start.machine = machine.start_state();
    start.files_before = {{"OUT.DAT", std::nullopt}};
    const auto write_out = [] {
        PcFile* out = pc_fopen("OUT.DAT", "wb");
        if (!out) return 1;
        pc_fwrite("run", 1, 3, out);
        pc_fclose(out);
        return 0;
    };
    host.record.replay_to(machine, start, {}, units_from_seconds(5));
    ASSERT_EQ(machine.run(write_out), 0);
    ASSERT_TRUE(host.record.replaying()) << "ended before its moment";
    EXPECT_FALSE(fs::exists(play_directory / "OUT.DAT"));
    host.record.begin(machine);
    ASSERT_EQ(machine.run(write_out), 0);
    EXPECT_EQ(read_text(play_directory / "OUT.DAT"), "run");
}

}  // namespace
