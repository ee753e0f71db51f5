// intro_headless_test.cpp: the introduction, the crawl and the instructions page end to end through
// `vorth --headless`: key scripts in, exit status, trace, console, snapshots and the WAV file out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "graphics/graphics.h"
#include "intro_fixture.h"
#include "picture/picture.h"
#include "services/png_io.h"

namespace {

using namespace vorth::testing;
namespace fs = std::filesystem;

struct TraceLine {
    double seconds;
    std::string event;
};

struct HeadlessRun {
    int status = -1;
    std::vector<TraceLine> trace;
    std::string console;
    fs::path directory;

    // The time of the first event starting with `prefix` at or after `from`; -1 when there is none.
    double first(const std::string& prefix, double from = 0) const {
        for (const TraceLine& line : trace)
            if (line.seconds >= from && line.event.rfind(prefix, 0) == 0) return line.seconds;
        return -1;
    }
    int count(const std::string& prefix, double from = 0, double to = 1e9) const {
        int n = 0;
        for (const TraceLine& line : trace)
            n += line.seconds >= from && line.seconds < to && line.event.rfind(prefix, 0) == 0;
        return n;
    }
};

using vorth::testing::read_text;

// Runs vorth --headless in a fresh directory with the data files (less `leave_out`), the key script and
// the program arguments given.
HeadlessRun run_headless(GameMachine& pc, const std::string& keys, const std::string& arguments, double limit,
                         const std::string& extra = "") {
    std::ofstream(pc.directory / "keys.txt") << keys;
    const std::string command = "cd '" + pc.directory.string() +
                                "' && '" VORTH_BUILD_DIR
                                "/vorth' --headless --keys keys.txt --trace trace.txt --console console.txt --limit " +
                                std::to_string(limit) + " " + extra + " -- " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    HeadlessRun run;
    run.directory = pc.directory;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(read_text(pc.directory / "trace.txt"));
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        run.trace.push_back({std::stod(line.substr(0, space)), line.substr(space + 1)});
    }
    run.console = read_text(pc.directory / "console.txt");
    return run;
}

// The pixels of a mode 4 snapshot as a CGA image (bank layout), to compare with decoded pictures.
std::vector<uint8_t> snapshot_image(const fs::path& path) {
    vorth::RgbImage png;
    std::string error;
    EXPECT_TRUE(vorth::read_png(path, png, &error)) << error;
    std::vector<uint8_t> image(kImageBytes, 0);
    if (png.width != 320 || png.height != 200 || !png.paletted) {
        ADD_FAILURE() << path << " is not a mode 4 snapshot";
        return image;
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            image[size_t(offset_of(x, y))] |= uint8_t(png.indices[size_t(y * 320 + x)] << (6 - 2 * (x % 4)));
    return image;
}

// The arguments of the introduction run mode.
const char* const kIntroMode = "intro mode";

TEST(IntroductionHeadless, KeysAtEachStageAndHowTheRunEnds) {
    struct Case {
        const char* what;
        const char* keys;
        const char* arguments;
        double limit;
        int status;
        const char* key_read;       // the key word whose read the case looks at ("" for none)
        double read_from, read_to;  // when the key is read
        double end_from, end_to;    // when the program leaves graphics mode for good (-1: it does not)
    };
    const Case cases[] = {
        {"no key: still at the yes/no prompt when the limit ends the run", "", kIntroMode, 40, 124, "", 0, 0, -1, -1},
        {"N: the lights run on a moment, then text mode", "25 key n\n", kIntroMode, 60, 3, "316E", 25, 25.01, 25.2, 26},
        {"Esc during the animation: the animation runs to its end and the crawl is skipped", "2 key Esc\n", kIntroMode,
         60, 3, "011B", kAnimationEnds - 1, kAnimationEnds + 0.5, kAnimationEnds - 1, kAnimationEnds + 0.5},
        {"Space during the animation: the same", "3 key Space\n", kIntroMode, 60, 3, "3920", kAnimationEnds - 1,
         kAnimationEnds + 0.5, kAnimationEnds - 1, kAnimationEnds + 0.5},
        {"Esc during the crawl ends it at the next step", "14 key Esc\n", kIntroMode, 60, 3, "011B", 14, 14.05, 14,
         14.1},
        {"Space while the screen clears: read at the poll after the clear", "8 key Space\n", kIntroMode, 60, 3, "3920",
         11, 12.5, 11, 12.5},
        {"Esc and Space at the yes/no prompt mean nothing", "25 key Esc\n26 key Space\n", kIntroMode, 40, 124, "011B",
         25, 25.01, -1, -1},
        {"the title run mode runs on into the introduction", "20 key Esc\n", "", 60, 3, "011B", 20, 20.05, 20, 20.1},
        {"the menu's introduction entry ends with 3", "3 key Enter\n6 key Esc\n", "menu", 60, 3, "011B", 6, 15, 6, 15},
    };
    for (const Case& c : cases) {
        GameMachine pc;
        const HeadlessRun run = run_headless(pc, c.keys, c.arguments, c.limit);
        EXPECT_EQ(run.status, c.status) << c.what;
        if (*c.key_read) {
            const double read = run.first(std::string("key ") + c.key_read);
            EXPECT_GE(read, c.read_from) << c.what;
            EXPECT_LE(read, c.read_to) << c.what;
        }
        // The introduction's graphics mode follows the handler's installation.
        const double graphics = run.first("mode 4", run.first("tick-install"));
        const double text = run.first("mode 3", graphics);
        if (c.end_from < 0) {
            EXPECT_LT(text, 0) << c.what << ": left graphics mode at " << text;
            // Still waiting, handler installed: only the limit removes it.
            EXPECT_EQ(run.first("tick-remove"), c.limit) << c.what;
        } else {
            EXPECT_GE(text, c.end_from) << c.what;
            EXPECT_LE(text, c.end_to) << c.what;
            // The handler goes at the end, and the speaker is silent.
            const double removed = run.first("tick-remove", graphics);
            EXPECT_GE(removed, c.end_from) << c.what;
            EXPECT_LE(removed, text + 0.001) << c.what;
        }
    }
}

TEST(IntroductionHeadless, YShowsTheInstructionsPageUntilAKey) {
    GameMachine pc;
    const HeadlessRun run = run_headless(pc, "25 key Y\n30 snap page.png\n31 key x\n", kIntroMode, 60);
    EXPECT_EQ(run.status, 3);
    const double read = run.first("key 1559");
    EXPECT_GT(read, 25);
    // 159 light steps after the answer, then the page; the program leaves it only with the next key.
    EXPECT_GE(run.first("key 2D78"), 31);
    EXPECT_GE(run.first("mode 3", read), 31);
    EXPECT_NE(run.console.find("Instructions: Loading..."), std::string::npos) << run.console;
    EXPECT_EQ(snapshot_image(run.directory / "page.png"), decoded(pc, "inst.cpr"));
}

TEST(IntroductionHeadless, TheMenusInstructionsEntryShowsThePageUntilAKey) {
    GameMachine pc;
    const HeadlessRun run =
        run_headless(pc, "3 key Down\n4 key Enter\n7 snap page.png\n8 key Enter\n", "menu", 60, "--screenshot end.png");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.console.find("Loading Instructions..."), std::string::npos);
    EXPECT_EQ(snapshot_image(run.directory / "page.png"), decoded(pc, "inst.cpr"));
    EXPECT_EQ(snapshot_image(run.directory / "end.png"), decoded(pc, "inst.cpr"));
    EXPECT_GE(run.first("key 1C0D", 5), 8);
}

// Samples of the WAV file (16-bit mono at 48000 Hz after a 44-byte header).
std::vector<int16_t> wav_samples(const fs::path& path) {
    const std::string bytes = read_text(path);
    std::vector<int16_t> samples;
    for (size_t at = 44; at + 1 < bytes.size(); at += 2)
        samples.push_back(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
    return samples;
}

// The loudness (RMS) and the frequency (from rising zero crossings) of the samples in [from, to) seconds.
struct Sound {
    double rms = 0;
    double hertz = 0;
};
Sound listen(const std::vector<int16_t>& samples, double from, double to) {
    const size_t first = size_t(from * 48000), last = std::min(samples.size(), size_t(to * 48000));
    Sound sound;
    int crossings = 0;
    double sum = 0;
    for (size_t i = first; i < last; ++i) {
        sum += double(samples[i]) * samples[i];
        if (i > first && samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
    }
    if (last > first) {
        sound.rms = std::sqrt(sum / double(last - first));
        sound.hertz = crossings / (to - from);
    }
    return sound;
}

TEST(IntroductionHeadless, STogglesTheThemeDuringTheCrawlButNotAtThePrompt) {
    GameMachine pc;
    const HeadlessRun run = run_headless(pc, "12 key s\n16 key S\n24 key s\n", kIntroMode, 26, "--wav theme.wav");
    EXPECT_EQ(run.status, 124);
    const double on = run.first("key 1F73");
    const double off = run.first("key 1F53");
    ASSERT_GT(on, 12);
    ASSERT_LT(on, 12.05);
    // The theme begins at the next tick with F#2 (6 ticks), then G#2 (6 ticks), then B2.
    const double start = run.first("tone", on);
    EXPECT_LT(start - on, 0.056);
    std::vector<std::string> notes;
    for (const TraceLine& line : run.trace)
        if (line.seconds >= on && line.seconds < off && line.event.rfind("tone", 0) == 0) notes.push_back(line.event);
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[0], "tone 12899");
    EXPECT_EQ(notes[1], "tone 11491");
    EXPECT_EQ(notes[2], "tone 9663");
    EXPECT_NEAR(run.first("tone 11491", on) - start, 6 * 65536.0 / 1193180, 0.001);
    // S again switches it off at once, and the S at the yes/no prompt changes nothing.
    EXPECT_NEAR(run.first("silence", off), off, 0.001);
    EXPECT_EQ(run.count("tone", off), 0);

    const std::vector<int16_t> samples = wav_samples(run.directory / "theme.wav");
    const Sound before = listen(samples, on - 2, on - 0.1);
    const Sound fsharp = listen(samples, start + 0.02, start + 0.30);
    const Sound after = listen(samples, off + 0.1, off + 3);
    EXPECT_LT(before.rms, 10);
    EXPECT_GT(fsharp.rms, 500);
    EXPECT_NEAR(fsharp.hertz, 92.5, 8);
    EXPECT_LT(after.rms, 10);
}

TEST(IntroductionHeadless, SDuringTheAnimationWaitsForThePollAfterIt) {
    GameMachine pc;
    const HeadlessRun run = run_headless(pc, "2 key s\n", kIntroMode, 12);
    const double read = run.first("key 1F73");
    EXPECT_GT(read, kAnimationEnds - 1);
    EXPECT_EQ(run.count("tone", 0, read), 0);
    EXPECT_GT(run.count("tone", read), 0);
}

TEST(IntroductionHeadless, AMissingCrawlPictureEndsInTheReportWithTheHandlerGoneAndTheSpeakerSilent) {
    struct Case {
        const char* missing;
        const char* keys;
        bool sounding;  // a tick has started the theme before the file is looked for
    };
    // S during the animation switches the theme on at the poll after it.
    const Case cases[] = {{"ctext.cpr", "2 key s\n20 key Enter\n", false},
                          {"text2.cpr", "2 key s\n20 key Enter\n", true},
                          {"inst.cpr", "2 key s\n25 key y\n30 key Enter\n", true}};
    for (const Case& c : cases) {
        GameMachine pc(60, {c.missing});
        const HeadlessRun run = run_headless(pc, c.keys, kIntroMode, 60);
        EXPECT_EQ(run.status, 0) << c.missing;
        EXPECT_NE(run.console.find(std::string("Error in accessing file ") + c.missing), std::string::npos)
            << run.console;
        const double text = run.first("mode 3", run.first("mode 4"));
        const double removed = run.first("tick-remove");
        EXPECT_GT(removed, 0) << c.missing;
        EXPECT_LE(removed, text) << c.missing;
        // The speaker falls silent before the report, and nothing sounds after.
        EXPECT_EQ(run.count("tone", 0, removed) > 0, c.sounding) << c.missing;
        if (c.sounding) { EXPECT_LE(run.first("silence", removed), text) << c.missing; }
        EXPECT_EQ(run.count("tone", removed), 0) << c.missing;
    }
    // The menu's instructions entry without its page: the same report, exit 0.
    GameMachine pc(60, {"inst.cpr"});
    const HeadlessRun run = run_headless(pc, "3 key Down\n4 key Enter\n6 key Enter\n", "menu", 60);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.console.find("Error in accessing file inst.cpr"), std::string::npos) << run.console;
}

}  // namespace
