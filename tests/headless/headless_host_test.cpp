// headless_host_test.cpp: the headless host in-process: scripted keys and snapshots, limits, traces, WAV,
// the record that replays a run exactly, and the batch loop.
#include "headless/headless_host.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <random>

#include "graphics/graphics.h"
#include "services/batch_loop.h"
#include "services/game_directory.h"
#include "services/png_io.h"
#include "services/stop_signals.h"
#include "sound/sound.h"
#include "support/test_machine.h"

namespace {

using namespace vorth;
namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::random_device random;
        path = fs::temp_directory_path() / ("vorth-hosts-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path operator/(const std::string& name) const { return path / name; }
    fs::path path;
};

using vorth::testing::read_text;

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A small program that uses what the hosts see: mode changes, palette, text in both modes, tones, the tick
// vector, keys read while polling (menu-like) and while blocking.
int g_ticks_seen = 0;
void counting_tick_handler() { ++g_ticks_seen; }

int sample_program() {
    g_ticks_seen = 0;
    pc_set_video_mode(4);
    pc_set_colour_palette(1, 1);
    pc_print("POLL");
    pc_set_tick_vector(counting_tick_handler);
    // Poll for a key as the menu does: a blink, then a look at the keyboard.
    int polls = 0;
    while (!pc_key_waiting()) {
        busy_delay(100);
        ++polls;
        uint8_t* screen = pc_screen_memory();
        screen[8192 + 40 * 80 + polls % 80] ^= 0xFF;
    }
    const uint16_t first = pc_read_key();
    pc_outp(0x43, 0xB6);
    pc_outp(0x42, uint8_t(first & 0xFF));
    pc_outp(0x42, 0x08);
    pc_outp(0x61, pc_inp(0x61) | 3);
    busy_delay(500);
    pc_outp(0x61, pc_inp(0x61) & ~3);
    // Then block for the rest.
    uint16_t key = 0;
    while ((key = pc_read_key()) != 0x011B) pc_printf("%04X ", key);
    pc_set_tick_vector(nullptr);
    pc_set_video_mode(3);
    pc_printf("polls %d ticks %d\n", polls, g_ticks_seen);
    return 7;
}

struct RunResult {
    int status = 0;
    std::string trace, console, record;
};

RunResult run_sample(const TempDir& dir, const std::string& name, const fs::path& keys, double limit = 600,
                     bool record = true) {
    HeadlessOptions options;
    options.directory = dir.path;
    options.keys_file = keys;
    options.limit_seconds = limit;
    options.trace_file = dir / (name + ".trace");
    options.console_file = dir / (name + ".console");
    options.screenshot_file = dir / (name + ".png");
    options.wav_file = dir / (name + ".wav");
    if (record) options.record_file = dir / (name + ".record");
    std::string error;
    auto host = HeadlessHost::create(options, error);
    EXPECT_TRUE(host) << error;
    RunResult result;
    if (!host) return result;
    result.status = host->run(sample_program);
    EXPECT_TRUE(host->finish(error)) << error;
    result.trace = read_text(options.trace_file);
    result.console = read_text(options.console_file);
    if (record) result.record = read_text(options.record_file);
    return result;
}

const char* const kSampleScript =
    "clock 10:00:00.00\n"
    "0.7 snap {dir}/early.png\n"
    "1.234 key A\n"
    "+0.5 type b2\n"
    "+0.001 key Up\n"
    "3 snap {dir}/late.png\n"
    "20 key Esc\n";

fs::path write_sample_script(const TempDir& dir) {
    std::string script = kSampleScript;
    for (size_t at; (at = script.find("{dir}")) != std::string::npos;) script.replace(at, 5, dir.path.string());
    write_text(dir / "keys.txt", script);
    return dir / "keys.txt";
}

TEST(HeadlessHost, ScriptedRunIsDeterministicToTheByte) {
    TempDir dir;
    const fs::path keys = write_sample_script(dir);
    const RunResult first = run_sample(dir, "one", keys);
    fs::rename(dir / "early.png", dir / "early1.png");
    fs::rename(dir / "late.png", dir / "late1.png");
    const RunResult second = run_sample(dir, "two", keys);
    EXPECT_EQ(first.status, 7);
    EXPECT_EQ(second.status, 7);
    EXPECT_EQ(first.trace, second.trace);
    EXPECT_EQ(first.console, second.console);
    for (const auto& [a, b] : {std::pair{"one.png", "two.png"},
                               {"early1.png", "early.png"},
                               {"late1.png", "late.png"},
                               {"one.wav", "two.wav"}}) {
        const std::string bytes = read_text(dir / a);
        EXPECT_FALSE(bytes.empty()) << a;
        EXPECT_EQ(bytes, read_text(dir / b)) << a << " vs " << b;
    }
}

TEST(HeadlessHost, KeysArriveAtTheirTimesAndBlockingWaitsJumpToThem) {
    TempDir dir;
    const RunResult run = run_sample(dir, "run", write_sample_script(dir));
    ASSERT_EQ(run.status, 7);
    // The first key ends the polling at 1.234 s (a blink is 30 ms); the blocking reads take the others
    // at once, then jump to the Esc at 20 s.
    EXPECT_NE(run.trace.find("1.2"), std::string::npos);
    EXPECT_NE(run.trace.find(" key 1E41\n"), std::string::npos);
    EXPECT_NE(run.trace.find(" tone 2113\n"), std::string::npos);  // 0x0841, from the key's ASCII
    EXPECT_NE(run.trace.find("20.000000 key 011B\n"), std::string::npos);
    EXPECT_NE(run.trace.find(" tick-install\n"), std::string::npos);
    EXPECT_NE(run.trace.find(" tick-remove\n"), std::string::npos);
    const std::string last = run.trace.substr(run.trace.rfind('\n', run.trace.size() - 2) + 1);
    EXPECT_EQ(last.substr(last.find(' ')), " exit 7\n");
    EXPECT_EQ(run.console.substr(0, run.console.find("polls")), "POLL3062 0332 4800 ");
    // Every tick of the 20 seconds reached the handler, the jump included.
    const int ticks = std::stoi(run.console.substr(run.console.find("ticks ") + 6));
    EXPECT_NEAR(ticks, 20.0 * 1193180 / 65536, 2);
}

TEST(HeadlessHost, SnapshotsArePalettedWithColourNumbersAsIndices) {
    TempDir dir;
    run_sample(dir, "run", write_sample_script(dir));
    RgbImage early, end;
    std::string error;
    ASSERT_TRUE(read_png(dir / "early.png", early, &error)) << error;
    ASSERT_TRUE(read_png(dir / "run.png", end, &error)) << error;
    // Mode 4 with palette 1 and intensity: black, light cyan, light magenta, white.
    EXPECT_TRUE(early.paletted);
    EXPECT_EQ(early.width, 320);
    EXPECT_EQ(early.height, 200);
    EXPECT_EQ(early.palette, (std::vector<uint32_t>{0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}));
    // The blinking byte on pixel row 81 is colour 3 or 0; the rest of that row is 0.
    for (int x = 0; x < 320; ++x) {
        const uint8_t index = early.indices[size_t(81 * 320 + x)];
        EXPECT_TRUE(index == 0 || index == 3) << x;
    }
    // The run ends in text mode: 640 x 200 with the 16 CGA colours.
    EXPECT_TRUE(end.paletted);
    EXPECT_EQ(end.width, 640);
    EXPECT_EQ(end.palette.size(), 16u);
    EXPECT_EQ(end.palette[7], 0xAAAAAAu);
    EXPECT_EQ(end.palette[14], 0xFFFF55u);
    EXPECT_EQ(*std::max_element(end.indices.begin(), end.indices.end()), 7);
}

TEST(HeadlessHost, RecordReplaysToTheSameTrace) {
    TempDir dir;
    const RunResult original = run_sample(dir, "original", write_sample_script(dir));
    EXPECT_EQ(original.record.substr(0, 18), "clock 10:00:00.00\n");
    const RunResult replay = run_sample(dir, "replay", dir / "original.record");
    EXPECT_EQ(replay.status, original.status);
    EXPECT_EQ(replay.trace, original.trace);
    EXPECT_EQ(replay.console, original.console);
    EXPECT_EQ(replay.record, original.record);
}

TEST(HeadlessHost, LimitStopsTheRunWithStatus124) {
    TempDir dir;
    write_text(dir / "keys.txt", "1 key a\n");
    const RunResult run = run_sample(dir, "run", dir / "keys.txt", 5.0, false);
    EXPECT_EQ(run.status, kExitRunLimit);
    // The stop restores the vector and silences the speaker, and writes no exit line.
    EXPECT_NE(run.trace.find("tick-remove"), std::string::npos);
    EXPECT_EQ(run.trace.find("exit"), std::string::npos);
    const std::string last = run.trace.substr(run.trace.rfind('\n', run.trace.size() - 2) + 1);
    EXPECT_LE(std::stod(last), 5.0);
}

TEST(HeadlessHost, WavIsPcmAt48000HzCoveringTheRun) {
    TempDir dir;
    const RunResult run = run_sample(dir, "run", write_sample_script(dir));
    ASSERT_EQ(run.status, 7);
    const std::string wav = read_text(dir / "run.wav");
    ASSERT_GE(wav.size(), 44u);
    const auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(wav[at])) | uint32_t(uint8_t(wav[at + 1])) << 8 | uint32_t(uint8_t(wav[at + 2])) << 16 |
               uint32_t(uint8_t(wav[at + 3])) << 24;
    };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(20) & 0xFFFF, 1u);  // PCM
    EXPECT_EQ(u32(22) & 0xFFFF, 1u);  // mono
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(34) & 0xFFFF, 16u);  // bits
    EXPECT_EQ(u32(40), wav.size() - 44);
    EXPECT_NEAR(double(wav.size() - 44) / 2 / 48000, 20.0, 0.1);
    // The tone after the first key is in it.
    int loudest = 0;
    for (size_t at = 44; at + 1 < wav.size(); at += 2)
        loudest = std::max(loudest, std::abs(int(int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8))));
    EXPECT_GT(loudest, 2000);
}

TEST(HeadlessHost, WavGoesToTheFileWhileTheRunGoesOn) {
    TempDir dir;
    HeadlessOptions options;
    options.wav_file = dir / "long.wav";
    std::string error;
    auto host = HeadlessHost::create(options, error);
    ASSERT_TRUE(host) << error;
    uintmax_t size_during_run = 0;
    size_t changes_kept = 0;
    host->run([&] {
        // A minute of short beeps: the sound so far is on disk, and the machine no longer holds it.
        for (int beep = 0; beep < 600; ++beep) {
            pc_outp(0x43, 0xB6);
            pc_outp(0x42, 0x00);
            pc_outp(0x42, 0x10);
            pc_outp(0x61, pc_inp(0x61) | 3);
            busy_delay(100);
            pc_outp(0x61, pc_inp(0x61) & ~3);
            busy_delay(150);
        }
        size_during_run = fs::file_size(options.wav_file);
        changes_kept = host->machine().speaker_changes().size();
        return 0;
    });
    const double seconds = host->machine().now_seconds();
    ASSERT_TRUE(host->finish(error)) << error;
    EXPECT_GT(size_during_run, uintmax_t((seconds - 11) * 96000));
    EXPECT_LT(changes_kept, 200u);
    const std::string wav = read_text(options.wav_file);
    EXPECT_NEAR(double(wav.size() - 44) / 96000, seconds, 0.01);
    EXPECT_EQ(uint8_t(wav[40]) | uint8_t(wav[41]) << 8 | uint8_t(wav[42]) << 16 | uint32_t(uint8_t(wav[43])) << 24,
              wav.size() - 44);
}

TEST(WavWriter, ARecordingLongerThanTheFormatHoldsIsRefused) {
    TempDir dir;
    Machine machine{MachineConfig{}};
    WavWriter wav(48000, 48000);  // a format that holds one second
    std::string error;
    ASSERT_TRUE(wav.open(dir / "cut.wav", error));
    machine.run([&] {
        busy_delay(3000);
        wav.render(machine);
        busy_delay(3000);
        return 0;
    });
    EXPECT_FALSE(wav.finish(machine, error));
    EXPECT_NE(error.find("holds only the first 1 seconds"), std::string::npos) << error;
    const std::string written = read_text(dir / "cut.wav");
    EXPECT_EQ(written.size(), 44u + 96000u);
    EXPECT_EQ(uint8_t(written[4]) | uint8_t(written[5]) << 8 | uint8_t(written[6]) << 16, 36 + 96000);
}

uint32_t little_word(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// SIGINT, SIGTERM or SIGHUP in the middle of a run: the run stops, the WAV's header and the record are
// written true, and the process then ends by that signal. Run in a child process, as vorth runs.
TEST(HeadlessHost, AStopSignalFinishesTheOutputsFirst) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            install_stop_signals();
            HeadlessOptions options;
            options.wav_file = dir / "sound.wav";
            options.record_file = dir / "record.keys";
            std::string error;
            auto host = HeadlessHost::create(options, error);
            if (!host) _exit(90);
            const int status = host->run([signal] {
                tone_on(2712);
                busy_delay(700);
                std::raise(signal);  // as if sent now: the run stops at its next step
                busy_delay(20000);
                return 0;
            });
            if (status != 128 + signal || !host->finish(error)) _exit(91);
            end_by_stop_signal();
            _exit(92);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        const std::string wav = read_text(dir / "sound.wav");
        ASSERT_GT(wav.size(), 44u);  // the sound up to the signal
        EXPECT_EQ(little_word(wav, 40), wav.size() - 44);
        EXPECT_EQ(little_word(wav, 4), wav.size() - 8);
        EXPECT_EQ(read_text(dir / "record.keys").rfind("clock ", 0), 0u);
    }
}

// The run being kept holds off a stop signal that would end vorth at once (a second one, or one while the
// session ends): the write finishes, then the signal ends the process. A display that is gone bounds the
// session's end without making the first signal end it at once: the run is yet to be kept.
TEST(StopSignals, AKeptRunIsWrittenBeforeASignalEndsVorth) {
    TempDir dir;
    struct Case {
        const char* what;
        bool second_signal;  // else: one signal once the session is ending
        bool display_gone;   // the bound set as for a lost display, before the signal
    };
    for (const Case c : {Case{"a second signal", true, false}, Case{"a signal while the session ends", false, false},
                         Case{"a signal after the display went", false, true}}) {
        SCOPED_TRACE(c.what);
        const fs::path kept = dir / "kept";
        fs::remove(kept);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            install_stop_signals();
            if (c.display_gone) {
                bound_session_end(30, 7);
                std::raise(SIGTERM);
                if (stop_signal() != SIGTERM) _exit(80);  // only asked to stop
            } else if (c.second_signal) {
                std::raise(SIGTERM);
            } else {
                end_session_within(30, 7);
            }
            {
                KeepingRun keeping;
                std::raise(SIGTERM);  // would end the process at once
                std::ofstream(kept) << "the run";
            }
            _exit(81);  // the signal that waited ends it first
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_EQ(read_text(kept), "the run");
    }
}

// An output that cannot be written is refused before anything runs.
TEST(HeadlessHost, ARecordThatCannotBeCreatedIsRefusedAtTheStart) {
    TempDir dir;
    fs::create_directories(dir / "folder.keys");
    for (const fs::path& record : {dir / "no" / "such" / "r.keys", dir / "folder.keys"}) {
        SCOPED_TRACE(record.string());
        HeadlessOptions options;
        options.record_file = record;
        std::string error;
        EXPECT_FALSE(HeadlessHost::create(options, error));
        EXPECT_NE(error.find("cannot create key record " + record.string() + ": "), std::string::npos) << error;
    }
}

TEST(HeadlessHost, OutputsThatCannotBeWrittenAreFailures) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const bool wav : {false, true}) {
        SCOPED_TRACE(wav ? "wav" : "screenshot");
        TempDir dir;
        HeadlessOptions options;
        (wav ? options.wav_file : options.screenshot_file) = "/dev/full";
        std::string error;
        auto host = HeadlessHost::create(options, error);
        ASSERT_TRUE(host) << error;
        host->run([] {
            busy_delay(100);
            return 0;
        });
        EXPECT_FALSE(host->finish(error));
        // A WAV is written as it plays, so a device works as its file; a PNG replaces its file whole.
        EXPECT_EQ(error, wav ? "cannot write /dev/full: No space left on device"
                             : "cannot write /dev/full: not a regular file");
    }
}

TEST(HeadlessHost, KeysIntoAFullBufferAreLostAndNotRecorded) {
    TempDir dir;
    write_text(dir / "keys.txt", "1 type abcdefghijklmnopq\n");
    HeadlessOptions options;
    options.directory = dir.path;
    options.keys_file = dir / "keys.txt";
    options.record_file = dir / "record.txt";
    std::string error;
    auto host = HeadlessHost::create(options, error);
    ASSERT_TRUE(host) << error;
    std::string read;
    const int status = host->run([&] {
        busy_delay(4000);
        busy_delay(4000);
        while (pc_key_waiting()) read += char(pc_read_key() & 0xFF);
        return 0;
    });
    ASSERT_TRUE(host->finish(error)) << error;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, "abcdefghijklmno");
    const std::string record = read_text(dir / "record.txt");
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 16);
}

TEST(HeadlessHost, BadScriptOrOutputIsAClearError) {
    TempDir dir;
    write_text(dir / "keys.txt", "1 key a\n2 kee b\n");
    HeadlessOptions options;
    options.keys_file = dir / "keys.txt";
    std::string error;
    EXPECT_FALSE(HeadlessHost::create(options, error));
    EXPECT_EQ(error, (dir / "keys.txt").string() + ":2: unknown action 'kee' (expected key, type, word or snap)");
    options.keys_file = dir / "missing.txt";
    EXPECT_FALSE(HeadlessHost::create(options, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
    // A snapshot that cannot be written is reported when the run finishes.
    write_text(dir / "keys.txt", "0 snap " + (dir / "no" / "such" / "dir.png").string() + "\n");
    options.keys_file = dir / "keys.txt";
    auto host = HeadlessHost::create(options, error);
    ASSERT_TRUE(host) << error;
    EXPECT_EQ(host->run([] {
        busy_delay(10);
        return 3;
    }),
              3);
    EXPECT_FALSE(host->finish(error));
    EXPECT_NE(error.find("keys.txt:1: cannot write"), std::string::npos) << error;
    EXPECT_NE(error.find("dir.png: No such file or directory"), std::string::npos) << error;
}

// ---- The batch loop ----

struct BatchRun {
    std::vector<int> argument_counts;
    int status = 0;
    std::string console;
};

// Runs the batch loop on a headless host with a stand-in program that answers each run with the next code.
BatchRun run_batch(std::vector<int> codes, const std::string& keys = "") {
    TempDir dir;
    HeadlessOptions options;
    options.directory = dir.path;
    options.console_file = dir / "console.txt";
    options.limit_seconds = 60;
    if (!keys.empty()) {
        write_text(dir / "keys.txt", keys);
        options.keys_file = dir / "keys.txt";
    }
    std::string error;
    auto host = HeadlessHost::create(options, error);
    BatchRun result;
    size_t next = 0;
    result.status = run_batch_loop([&](const std::function<int()>& program) { return host->run(program); },
                                   [&](int count) {
                                       result.argument_counts.push_back(count);
                                       busy_delay(10);
                                       if (next >= codes.size()) ADD_FAILURE() << "ran too often";
                                       return next < codes.size() ? codes[next++] : 1;
                                   });
    host->finish(error);
    result.console = read_text(dir / "console.txt");
    return result;
}

TEST(BatchLoop, MenuAgainAfterThreeOrFourUntilTheSessionEnds) {
    struct Case {
        std::vector<int> codes;
        std::vector<int> argument_counts;
        int status;
    };
    const Case cases[] = {
        {{3, 1}, {0, 1}, 0},  // title, then the menu's quit
        {{3, 4, 3, 4, 1}, {0, 1, 1, 1, 1}, 0},
        {{3, 0}, {0, 1}, 1},  // a file error ends the session
        {{0}, {0}, 1},
        {{1, 1}, {0, 1}, 0},  // the menu follows the title whatever its status
        {{99, 1}, {0, 1}, 0},
        {{3, 99}, {0, 1}, 99},  // an unknown code ends it
        {{3, kExitSessionClosed}, {0, 1}, 0},
        {{3, kExitRunLimit}, {0, 1}, kExitRunLimit},
    };
    for (const Case& c : cases) {
        const BatchRun run = run_batch(c.codes);
        EXPECT_EQ(run.argument_counts, c.argument_counts) << c.codes.size();
        EXPECT_EQ(run.status, c.status) << c.codes.back();
    }
}

TEST(BatchLoop, MainMissionShowsATextScreenAndWaitsForAKey) {
    const BatchRun run = run_batch({3, 2}, "30 key Enter\n");
    EXPECT_EQ(run.argument_counts, (std::vector<int>{0, 1}));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.console.find("main mission"), std::string::npos);
    // Without a key, the run limit ends the wait.
    EXPECT_EQ(run_batch({3, 2}).status, kExitRunLimit);
}

// A data folder as the build leaves it: every data file, its previews, and strays a test run left there.
void write_data_folder(const fs::path& data) {
    fs::create_directories(data / "preview");
    for (const std::string_view name : kDataFiles) write_text(data / name, "new " + std::string(name));
    for (const char* stray : {".stamp", "RUZ.001", "shot0001.png", "notes.txt", "preview/menu2.png"})
        write_text(data / stray, "stray");
}

TEST(GameDirectory, TakesTheListedDataFilesOnlyWhenMissingOrChanged) {
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path game = dir / "game" / "vorth";
    write_data_folder(data);
    fs::create_directories(game);
    write_text(game / "menu1.cpr", "old");
    write_text(game / "shot0001.png", "mine");
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(prepare_game_directory(game, data, error, warnings)) << error;
    EXPECT_TRUE(warnings.empty());
    for (const std::string_view name : kDataFiles) EXPECT_EQ(read_text(game / name), "new " + std::string(name));
    EXPECT_EQ(read_text(game / "shot0001.png"), "mine");
    for (const char* stray : {".stamp", "RUZ.001", "notes.txt", "preview"})
        EXPECT_FALSE(fs::exists(game / stray)) << stray;

    // Current data is only read: nothing is written again (so a read-only game directory plays).
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const std::string_view name : kDataFiles) fs::last_write_time(game / name, old_time);
    ASSERT_TRUE(prepare_game_directory(game, data, error, warnings)) << error;
    for (const std::string_view name : kDataFiles) EXPECT_EQ(fs::last_write_time(game / name), old_time) << name;

    // A file that cannot be replaced is a warning that names it; the game plays with what is there.
    write_text(data / "menu2.cpr", "newer");
    fs::remove(game / "menu2.cpr");
    fs::create_directories(game / "menu2.cpr");
    ASSERT_TRUE(prepare_game_directory(game, data, error, warnings)) << error;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("menu2.cpr"), std::string::npos) << warnings[0];

    // A game directory that cannot be made is an error with the path in it.
    write_text(dir / "file", "");
    EXPECT_FALSE(prepare_game_directory(dir / "file" / "vorth", data, error, warnings));
    EXPECT_NE(error.find("file/vorth"), std::string::npos);
}

TEST(GameDirectory, DataIsBesideTheExecutableElseInstalledRelativeToItsFolder) {
    // Each layout: where the executable is, where the install put the data, and the path between them
    // as the build was configured for it.
    struct Layout {
        const char* name;
        const char* executable;
        const char* data;
        const char* installed;
    };
    const Layout layouts[] = {
        {"build tree", "build/vorth", "build/data", "../share/games/vorth"},
        {"plain prefix", "usr/local/bin/vorth", "usr/local/share/games/vorth", "../share/games/vorth"},
        {"games layout", "usr/games/vorth", "usr/share/games/vorth", "../share/games/vorth"},
        {"own data folder", "opt/vorth/bin/vorth", "opt/vorth/lib/vorth-data", "../lib/vorth-data"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TempDir dir;
        const fs::path executable = dir / "installed" / layout.executable;
        fs::create_directories(executable.parent_path());
        std::string error;
        EXPECT_FALSE(find_data_directory(executable, layout.installed, error));
        EXPECT_NE(error.find((executable.parent_path() / "data").string()), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        fs::create_directories(dir / "installed" / layout.data);
        EXPECT_EQ(find_data_directory(executable, layout.installed, error), dir / "installed" / layout.data);
        // The prefix moved elsewhere plays from its new place.
        fs::rename(dir / "installed", dir / "moved");
        EXPECT_EQ(find_data_directory(dir / "moved" / layout.executable, layout.installed, error),
                  dir / "moved" / layout.data);
    }
    // The build's own installed path: the data in a games folder of the prefix, the icons in its theme.
    EXPECT_EQ(installed_data_from_executable().filename(), "vorth");
    EXPECT_EQ(installed_data_from_executable().parent_path().filename(), "games");
    EXPECT_EQ(installed_icons_from_executable().filename(), "icons");
}

TEST(GameDirectory, IsNeverTheInstalledDataFolderNorInsideIt) {
    TempDir dir;
    const fs::path data = dir / "home" / ".local" / "share" / "games" / "vorth";
    fs::create_directories(data);
    fs::create_symlink(data, dir / "link");
    for (const fs::path& game :
         {data, data / "", data / "saves", dir / "link", dir / "link" / "new" / "deeper", data / ".." / "vorth"}) {
        const std::string conflict = game_directory_conflict(game, data);
        EXPECT_NE(conflict.find(game.string()), std::string::npos) << game << ": " << conflict;
        EXPECT_NE(conflict.find("--dir"), std::string::npos) << conflict;
    }
    // A bind mount of the data folder is that folder by its device and inode, whatever its path (mounting
    // needs root, which CI is).
    const fs::path bound = dir / "bound";
    fs::create_directories(bound);
    if (::mount(data.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        for (const fs::path& game : {bound, bound / "saves" / "new"})
            EXPECT_NE(game_directory_conflict(game, data).find(game.string()), std::string::npos) << game;
        EXPECT_EQ(::umount2(bound.c_str(), MNT_DETACH), 0);
    }
    // The player's default game directory beside an install into ~/.local, a data folder inside the game
    // directory (only its top level is written), and a name that merely begins the same way are apart.
    for (const fs::path& game : {dir / "home" / ".local" / "share" / "vorth", dir / "home" / ".local" / "share",
                                 fs::path(data.string() + "2")})
        EXPECT_EQ(game_directory_conflict(game, data), "") << game;
}

TEST(GameDirectory, FollowsXdgDataHomeThenHome) {
    const std::string saved_xdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    const std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/x/data", 1);
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(default_game_directory(), fs::path("/x/data/vorth"));
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(default_game_directory(), fs::path("/home/p/.local/share/vorth"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(default_game_directory(), fs::path("/home/p/.local/share/vorth"));
    if (saved_xdg.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
    setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
