// vorth_command_test.cpp: the vorth executable's command line, run as a player or a check would run it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// run_vorth changes directory before it starts this program, so the build directory must be an
// absolute path.
const fs::path kVorth = fs::path(VORTH_BUILD_DIR) / "vorth";

// The status stays -1 when the command could not be started or did not exit normally, which no
// expected status equals.
struct Result {
    int status = -1;
    std::string output;  // standard output and standard error
};

// `environment` goes before the command (NAME=VALUE ...).
Result run_vorth(const std::string& arguments, const fs::path& directory, const std::string& environment = "") {
    // Standard input is /dev/null, so a run cannot wait on the terminal. The environment text is
    // pasted in unquoted, which lets a caller pass a whole prefix such as "env -u HOME" as well as
    // assignments.
    const std::string command = "cd '" + directory.string() + "' && " + environment + " '" + kVorth.string() + "' " +
                                arguments + " </dev/null 2>&1";
    Result result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    // The pipe is read to its end before pclose, since a program that fills the pipe would
    // otherwise block while pclose waits for it. Appending by length keeps any zero bytes.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

using vorth::testing::read_text;

class VorthCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kVorth)) GTEST_SKIP() << "vorth is not built";
        std::random_device random;
        dir = fs::temp_directory_path() / ("vorth-command-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        // When SetUp skips the test, dir was never set, and there is nothing to remove.
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

TEST_F(VorthCommand, HelpAndVersion) {
    const Result help = run_vorth("--help", dir);
    EXPECT_EQ(help.status, 0);
    // 124 is no option but the exit status of a run stopped by its limit, which the help has to
    // mention too.
    for (const char* option : {"--headless", "--keys", "--clock", "--limit", "--screenshot", "--console", "--trace",
                               "--wav", "--record", "124"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    // Three line ends in a row would be two blank lines.
    EXPECT_EQ(help.output.find("\n\n\n"), std::string::npos) << "one blank line between parts";
    const Result version = run_vorth("--version", dir);
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // prefix.
    EXPECT_EQ(version.output.rfind("vorth ", 0), 0u);
}

// A run without a window loads no SDL and nothing SDL brings: the window host is a module loaded only
// when a window opens. The dynamic loader lists what it initialises.
TEST_F(VorthCommand, RunsWithoutAWindowLoadNoWindowLibraries) {
    for (const char* arguments : {"--help", "--version", "--headless --limit 2 -- a", "--headless --batch --limit 2"}) {
        // LD_DEBUG=libs makes the loader report on standard error, which run_vorth merges into the
        // output.
        const Result result = run_vorth(arguments, dir, "LD_DEBUG=libs");
        std::istringstream lines(result.output);
        int libraries = 0;
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find("calling init: ");
            if (at == std::string::npos) continue;
            ++libraries;
            // 14 is the length of "calling init: ", so what remains is the path of the library.
            const std::string library = line.substr(at + 14);
            for (const char* window_library : {"SDL", "X11", "xcb", "asound", "pulse", "GL", "dbus", "vorth-window"})
                EXPECT_EQ(library.find(window_library), std::string::npos) << arguments << " loaded " << library;
        }
        // Without this check a loader that printed nothing would let the search above pass with no
        // library looked at.
        EXPECT_GT(libraries, 0) << arguments << ": no loader output";
        // The ceiling catches added dependencies whose names are not in the list above.
        EXPECT_LE(libraries, 12) << arguments << "\n" << result.output;
    }
}

TEST_F(VorthCommand, MistakesAreOneClearLineAndStatus125) {
    struct Case {
        std::string arguments;
        const char* message;
    };
    std::ofstream(dir / "bad.txt") << "0.5 key Enter\n1 key Enterr\n";
    // Each message is a fragment that must occur somewhere in the output. The shell expands the
    // arguments, so printf can make control bytes: \055\055 gives the two hyphens of an option,
    // which printf would take as its own if they opened the format plainly, and the byte \033 must
    // come back as the four characters \x1B.
    const Case cases[] = {
        {"--headless --bogus --", "unknown option '--bogus'"},
        {"--headless --limit never --", "--limit: needs a positive number of seconds"},
        {"--headless --limit=0 --", "up to 10000000, not '0'"},
        {"--headless --limit -3 --", "not '-3'"},
        {"--headless --limit 1e-310 --", "not '1e-310'"},
        {"--headless --limit inf --", "not 'inf'"},
        {"--headless --limit --", "--limit"},
        {"--headless --trace= --", "--trace"},
        {"--headless --clock 7 --", "--clock: needs a time of day"},
        {"--headless --clock=24:00:00.00 --", "--clock: needs a time of day"},
        {"--headless --scale 2 --", "--scale is a window option"},
        {"--limit 3 -- a", "--limit is an option of --headless"},
        {"--scale 17 -- a", "--scale: needs a whole number from 0 to 16, not '17'"},
        {"--volume=loud -- a", "--volume: needs a whole number from 0 to 100, not 'loud'"},
        {"--look round -- a", "--look: needs sharp or crt, not 'round'"},
        {"--speed 200 -- a", "--speed: needs a whole number from 10 to 100, not '200'"},
        {"--headless --speed 50 --", "--speed is a window option"},
        {"--headless --look crt --", "--look is a window option"},
        {"--keyboard qwertz -- a", "--keyboard: needs layout or position, not 'qwertz'"},
        {"--headless --keyboard=position --", "--keyboard is a window option"},
        {"--sound --no-sound -- a", "--sound and --no-sound contradict each other"},
        {"--headless --keys bad.txt --", "bad.txt:2: unknown key name 'Enterr' (names: Esc Enter Space"},
        {"--headless --keys missing.txt --", "cannot read key script missing.txt: No such file or directory"},
        {"--headless stray --", "unexpected argument 'stray'"},
        {"--headless --batch -- a", "--batch plays the whole session"},
        {"--headless --trace no/such/dir/t.txt --", "cannot create no/such/dir/t.txt"},
        {"--headless --keys . --", ". is a directory, not a key script"},
        {"--headless --keys /dev/zero --", "/dev/zero is longer than 16 MiB"},
        {"--headless --screenshot /dev/full -- a", "cannot write /dev/full"},
        {"--headless --keys snap.txt -- a", "snap.txt:1: cannot write /dev/full"},
        {"--headless --dir no/such --", "--dir no/such: no such directory"},
        {"--dir no/such", "--dir no/such: no such directory"},
        {"--headless=1 --", "--headless takes no value, not '1'"},
        {"--headless=0 -- a", "--headless takes no value, not '0'"},
        // Control bytes in an argument are quoted, not sent to the terminal.
        {R"x(--headless "$(printf '\055\055bo\033[2Jgus')" --)x", "unknown option '--bo\\x1B[2Jgus'"},
        {R"x(--headless --dir "$(printf 'no\nsuch')" --)x", "--dir no\\x0Asuch: no such directory"},
        // So are the names of every file, and a failure names its reason.
        {R"x(--headless --keys "$(printf 'k\033]0;title\007')" --)x",
         "cannot read key script k\\x1B]0;title\\x07: No such file or directory"},
        {R"x(--headless --record "$(printf 'no/\033r')" --)x", "cannot create key record no/\\x1Br: No such file"},
        {R"x(--headless --wav "$(printf 'no/\033w')" --)x", "cannot create no/\\x1Bw: No such file"},
        {R"x(--headless --trace "$(printf 'no/\033t')" --)x", "cannot create no/\\x1Bt: No such file"},
        {R"x(--headless --console "$(printf 'no/\033c')" --)x", "cannot create no/\\x1Bc: No such file"},
        {R"x(--headless --screenshot "$(printf 'no/\033s')" -- a)x", "no/\\x1Bs: No such file"},
        {"--headless --keys esc-snap.txt -- a", "esc-snap.txt:1: cannot write no/\\x1Bsnap: No such file"},
        {"--headless --trace /dev/full --", "cannot write /dev/full: No space left on device"},
        {"--headless --console /dev/full -- a b c", "cannot write /dev/full: No space left on device"},
        // A name of 100 KB is a message of a line.
        {"--headless --keys " + std::string(100000, 'k') + " --", "... (99800 more bytes): File name too long"},
    };
    std::ofstream(dir / "snap.txt") << "0.1 snap /dev/full\n";
    // Here the C++ literal puts a real escape byte in the script, and the folder "no" does not
    // exist, so creating the file fails.
    std::ofstream(dir / "esc-snap.txt") << "0.1 snap no/\033snap\n";
    for (const Case& c : cases) {
        // Cut short so that a failure report does not repeat the argument of 100,000 bytes.
        const std::string shown = c.arguments.substr(0, 200);
        const Result result = run_vorth(c.arguments, dir);
        EXPECT_EQ(result.status, 125) << shown;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << shown << ": " << result.output;
        // The long name shows the bound at work: its first 200 bytes are printed and the other
        // 100000 - 200 = 99800 are only counted.
        EXPECT_LT(result.output.size(), 2000u) << shown;
        // Line ends are the only bytes below 0x20 allowed, so a raw escape (0x1B) fails. The cast
        // matters where char is signed: bytes from 0x80 up would compare as negative and be
        // refused.
        for (const char ch : result.output)
            EXPECT_TRUE(ch == '\n' || uint8_t(ch) >= 0x20) << shown << ": " << result.output;
    }
}

// A window module that cannot be the window host is looked at before it is loaded: one message naming
// why, and 125; never a fault inside the loader, nor a wait on a FIFO.
TEST_F(VorthCommand, ADamagedWindowModuleIsOneMessageAnd125) {
    // The built module is only read here; the damaged ones are planted beside a copy of vorth.
    const fs::path built_module = fs::path(VORTH_BUILD_DIR) / "vorth-window.so";
    if (!fs::exists(built_module)) GTEST_SKIP() << "vorth is built without its window module";
    const std::string module_bytes = read_text(built_module);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        const char* says;
    };
    // The cases fail at different depths. Half of the real module still has its opening bytes but
    // not its full length; an empty file has not even a header; 4096 letters are long enough but
    // no shared object. The FIFO and the folder are no regular files, and libm is a sound shared
    // object that is not this program's module.
    const Case cases[] = {
        {"truncated",
         [&](const fs::path& at) {
             std::ofstream(at, std::ios::binary) << module_bytes.substr(0, module_bytes.size() / 2);
         },
         "cut short (damaged)"},
        {"empty", [](const fs::path& at) { std::ofstream(at) << ""; }, "too short to be one"},
        {"text", [](const fs::path& at) { std::ofstream(at) << std::string(4096, 'x'); }, "not a shared object"},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, "not a regular file"},
        {"another shared object", [](const fs::path& at) { fs::copy_file("/lib/x86_64-linux-gnu/libm.so.6", at); },
         "not the window module of this vorth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is made anew for each case, because the case before may have left a FIFO or a
        // folder under the module's name. vorth is copied into it so that the module found beside
        // the program is the planted one.
        const fs::path folder = dir / "bin";
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(kVorth, folder / "vorth");
        c.plant(folder / "vorth-window.so");
        // There is no --headless, so the run needs the window module. Should vorth block on the
        // FIFO, timeout ends it after 20 seconds with status 124, and the check for 125 fails
        // instead of the test hanging.
        const std::string command = "cd '" + dir.string() + "' && timeout 20 '" + (folder / "vorth").string() +
                                    "' --fresh -- a </dev/null 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 125) << output;
        EXPECT_NE(output.find("the window host could not be loaded"), std::string::npos) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        // One line end in the whole output means one message and nothing after it.
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    }
}

// Without a usable base for the game directory the message names what is wrong, and nothing is created.
TEST_F(VorthCommand, GameDirectoryWithoutABaseIsExplained) {
    // env -u takes a variable away for this one command and leaves the test's own environment
    // alone. In the second case the relative path is refused and there is no HOME to fall back on,
    // so the message has to give both reasons.
    const std::pair<const char*, const char*> cases[] = {
        {"env -u HOME -u XDG_DATA_HOME", "neither XDG_DATA_HOME nor HOME is set"},
        {"env -u HOME XDG_DATA_HOME=relative", "XDG_DATA_HOME (relative) is not an absolute path and HOME is not set"},
    };
    for (const auto& [environment, message] : cases) {
        // With no arguments there is no --dir, so vorth has to work out the game directory from
        // the environment.
        const Result result = run_vorth("", dir, environment);
        EXPECT_EQ(result.status, 125) << environment;
        EXPECT_NE(result.output.find(message), std::string::npos) << environment << ": " << result.output;
        // dir is the working directory of the run, so a relative base that was used after all
        // would show up here as a new folder.
        EXPECT_TRUE(fs::is_empty(dir)) << environment;
    }
}

// A temporary file that a killed vorth left (its writer's process gone) is swept at the next start;
// another's, and the player's files, stay.
TEST_F(VorthCommand, AStartSweepsWhatAKilledVorthLeft) {
    // The child gives a process number that was real and is now gone. It has to be reaped by
    // waitpid, since a zombie still counts as an existing process. _exit keeps the child from
    // running the test program's exit handlers or flushing its copied buffers.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The name carries the writer's process number: for child 4242 it is
    // ".vorth.resume.4242-00c0ffee.tmp".
    const std::string left = ".vorth.resume." + std::to_string(child) + "-00c0ffee.tmp";
    std::ofstream(dir / left) << "23 MB, cut short";
    // This name shares the leading dot and the .tmp ending but is not in vorth's form, so the
    // ending alone must not be enough to sweep a file.
    std::ofstream(dir / ".mine.tmp") << "the player's";
    // Status 124 shows that the run got past its start and went on to its limit.
    EXPECT_EQ(run_vorth("--headless --limit 1 --", dir).status, 124);
    EXPECT_FALSE(fs::exists(dir / left));
    EXPECT_TRUE(fs::exists(dir / ".mine.tmp"));
}

TEST_F(VorthCommand, HeadlessRunLimitGivesStatus124) {
    // The training run mode prints its loading line, 28 service calls: a limit within it stops the run.
    const Result result = run_vorth("--headless --limit 0.0002 --trace trace.txt -- a b c", dir);
    EXPECT_EQ(result.status, 124) << result.output;
    // The trace has no exit event, because the limit cut the program off before it ended by
    // itself.
    EXPECT_EQ(read_text(dir / "trace.txt").find("exit"), std::string::npos);
    // A limit below one clock unit stops the run at once instead of being no limit at all.
    EXPECT_EQ(run_vorth("--headless --limit 1e-9 -- a", dir).status, 124);
}

TEST_F(VorthCommand, HeadlessRunsAreIdenticalAndWriteEveryOutput) {
    // The options name the first five; snap.png comes from the snap line of the key script.
    const char* const outputs[] = {"trace.txt", "console.txt", "end.png", "sound.wav", "record.txt", "snap.png"};
    const std::string arguments =
        "--headless --keys keys.txt --limit 20 --trace trace.txt --console console.txt --screenshot end.png "
        "--wav sound.wav --record record.txt -- 1 2 3";
    // The second run gives every value as --option=value.
    const std::string joined =
        "--headless --keys=keys.txt --limit=20 --trace=trace.txt --console=console.txt --screenshot=end.png "
        "--wav=sound.wav --record=record.txt -- 1 2 3";
    // Both runs use the same relative names, so each needs a folder of its own to keep its files
    // for the comparison.
    const fs::path runs[] = {dir / "first", dir / "second"};
    for (const fs::path& run : runs) {
        fs::create_directories(run);
        // The clock is set by the script, not by --clock, and the record must open with the same
        // clock line.
        std::ofstream(run / "keys.txt") << "clock 08:15:00.00\n0.0001 snap snap.png\n0.5 key Enter\n";
        const Result result = run_vorth(run == runs[0] ? arguments : joined, run);
        // Whether the run ends by itself or at its limit does not matter here; only 125, the
        // status of a mistake, is ruled out.
        EXPECT_NE(result.status, 125) << result.output;
        for (const char* name : outputs) EXPECT_TRUE(fs::exists(run / name)) << name;
        EXPECT_EQ(read_text(run / "console.txt").rfind("TRAINING MISSION: Loading...", 0), 0u);
        EXPECT_EQ(read_text(run / "record.txt").rfind("clock 08:15:00.00\n", 0), 0u);
    }
    // The files are compared byte for byte. That each exists was checked above, and had to be:
    // read_text gives an empty string for a missing file, so two missing files would compare
    // equal.
    for (const char* name : outputs) EXPECT_EQ(read_text(runs[0] / name), read_text(runs[1] / name)) << name;
}

}  // namespace
