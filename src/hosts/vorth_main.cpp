// vorth_main.cpp: the vorth command: play (the batch loop in the game directory), run the program once in
// a window or headless, --help and --version.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hosts/batch_loop.h"
#include "hosts/game_directory.h"
#include "hosts/headless_host.h"
#include "platform/machine.h"
#include "shell/shell.h"

#if defined(VORTH_HAVE_WINDOW) && __has_include("hosts/window_host.h")
#include "hosts/window_host.h"
// Needs both the build's VORTH_HAVE_WINDOW and the header itself. Every use of the window host
// below is under this macro, so the command still builds for headless runs without it.
#define VORTH_WINDOW_AVAILABLE 1
#endif

#ifndef VORTH_VERSION
#define VORTH_VERSION "unknown"
#endif

namespace {

// The defaults, option names and exit statuses given here are decided by code elsewhere, so a
// change there needs one here too. The window options are not listed: print_usage appends their
// help from window_options_help.
constexpr const char* kUsage =
    "usage: vorth [--dir DIR]                          play (the whole session, in a window)\n"
    "       vorth [window options] -- [ARG ...]        run the program once, in a window\n"
    "       vorth --headless [options] -- [ARG ...]    run the program once, without window or sound\n"
    "       vorth --help | --version\n"
    "\n"
    "The program's arguments only count: none plays the title and the introduction, one the menu, two the\n"
    "introduction, three or more the training mission. The `--` forms run in the current directory; `vorth`\n"
    "alone plays in the game directory $XDG_DATA_HOME/vorth (default ~/.local/share/vorth), which it fills\n"
    "with the game's data files (from the data folder beside the executable, or ../share/vorth from it).\n"
    "\n"
    "Options of --headless (virtual time runs free):\n"
    "  --keys FILE           scripted keys: lines `AT key NAME`, `AT type TEXT`, `AT word XXXX`,\n"
    "                        `AT snap FILE`; AT in virtual seconds, or +S after the previous line;\n"
    "                        an optional first line `clock HH:MM:SS.hh`; # starts a comment\n"
    "  --clock HH:MM:SS.hh   the time of day at the start (default 00:00:00.00)\n"
    "  --limit SECONDS       stop the run after this much virtual time (default 600), status 124\n"
    "  --screenshot FILE     a paletted PNG of the display when the run ends\n"
    "  --console FILE        everything the program printed (- for standard output)\n"
    "  --trace FILE          one line per event: SECONDS EVENT [VALUE] (- for standard output)\n"
    "  --wav FILE            the speaker as 16-bit mono PCM at 48000 Hz\n"
    "  --record FILE         the keys the program received, as a key script that replays them\n"
    "  --batch               play the whole session (as `vorth` alone, in the current directory)\n"
    "\n"
    "In every form, --dir DIR is the directory the program runs in, which must exist: for `vorth` alone,\n"
    "the game directory to use (given the data files it lacks); for the others, instead of the current one.\n"
    "\n"
    "Exit status: the program's exit code (0 file error, 1 quit or mission ended, 2 main mission,\n"
    "3 and 4 back to the menu); 124 the run limit was reached; 125 vorth itself failed (a bad option,\n"
    "key script or output file); 200 the window was closed. `vorth` alone exits 0 after a normal end\n"
    "and 1 after a file error.\n";

// Filled by parse_command_line and then read by the session functions. For a window run, main
// still completes `batch` and `directory` before handing it on.
struct CommandLine {
    bool headless = false;
    bool batch = false;  // --batch, or a window form without `--`
    bool have_program_arguments = false;
    // The number of words after `--`; their text is not kept, as the program only counts them.
    int argument_count = 0;
    std::filesystem::path directory;  // --dir
    vorth::HeadlessOptions headless_options;
#ifdef VORTH_WINDOW_AVAILABLE
    vorth::WindowOptions window_options;
    std::vector<std::string> settings_warnings;  // shown when a window opens
#endif
};

// Returns the status instead of exiting, so that parse_command_line can pass it straight up to
// main, which stops on any status of 0 or more.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "vorth: %s\n(vorth --help shows the usage)\n", message.c_str());
    return vorth::kExitHostError;
}

void print_usage() {
    std::fputs(kUsage, stdout);
#ifdef VORTH_WINDOW_AVAILABLE
    std::fputs("\n", stdout);
    const std::string_view window_help = vorth::window_options_help();
    std::fwrite(window_help.data(), 1, window_help.size(), stdout);
#endif
}

// Parses the command line; returns a status to exit with at once, or -1 to go on.
int parse_command_line(const std::vector<std::string>& arguments, CommandLine& line) {
    // Only the first `--` separates; a later one counts as a program argument. `vorth -- a b`
    // gives a count of 2, and `vorth --` gives 0 but still sets have_program_arguments, which is
    // what tells a single run from plain `vorth`.
    const auto separator = std::find(arguments.begin(), arguments.end(), "--");
    line.have_program_arguments = separator != arguments.end();
    if (line.have_program_arguments) line.argument_count = int(arguments.end() - separator - 1);
    const std::vector<std::string> options(arguments.begin(), separator);
    // Searched for ahead of the loop because it decides whether the settings file is read and
    // which parser sees the other options, wherever it stands among them.
    line.headless = std::find(options.begin(), options.end(), "--headless") != options.end();
#ifdef VORTH_WINDOW_AVAILABLE
    // The settings file first, so that the window options on the command line override it.
    if (!line.headless) {
        if (const auto file = vorth::settings_file()) {
            vorth::apply_settings(vorth::read_settings(*file, line.settings_warnings), line.window_options);
            line.window_options.settings_file = *file;
        }
    }
#endif

    size_t index = 0;
    // Each pass must either return or move `index` forward, or the loop would not end. The two
    // option parsers are given `index` and are relied on to move it past what they take.
    while (index < options.size()) {
        const std::string& option = options[index];
        // Acts as soon as it is reached: a bad option before it has already ended the parse with
        // an error, and what follows it is not looked at.
        if (option == "--help" || option == "-h") {
            print_usage();
            return 0;
        }
        if (option == "--version") {
            std::printf("vorth %s\n", VORTH_VERSION);
            return 0;
        }
        // Already noted before the loop, so it is only stepped over here.
        if (option == "--headless") {
            ++index;
            continue;
        }
        if (option == "--batch") {
            line.batch = true;
            ++index;
            continue;
        }
        // Accepts `--dir DIR` and `--dir=DIR`. In the second form the six characters of `--dir=`
        // are cut off, so `--dir=games` gives `games`. If the option is repeated, the last one
        // wins.
        if (option == "--dir" || option.rfind("--dir=", 0) == 0) {
            std::string value;
            if (option == "--dir") {
                if (index + 1 >= options.size()) return usage_error("--dir needs a directory");
                value = options[index + 1];
                index += 2;
            } else {
                value = option.substr(6);
                ++index;
            }
            // Catches both `--dir=` with nothing after it and an empty word after `--dir`. An
            // empty path must not get through, since it later stands for no --dir at all.
            if (value.empty()) return usage_error("--dir needs a directory");
            line.directory = value;
            continue;
        }
        std::string error;
        if (line.headless) {
            // True means the option was recognised, even if its value was bad, in which case
            // `error` holds the message. False falls through to the messages for unknown options
            // below.
            if (vorth::take_headless_option(options, index, line.headless_options, error)) {
                if (!error.empty()) return usage_error(error);
                continue;
            }
        } else {
#ifdef VORTH_WINDOW_AVAILABLE
            // Three results: negative is an error, positive means the option was taken, and 0
            // means it is not a window option and falls through to the messages below.
            const int taken = vorth::parse_window_option(options, index, line.window_options, error);
            if (taken < 0) return usage_error(error);
            if (taken > 0) continue;
#endif
        }
        if (option.rfind("-", 0) == 0) return usage_error("unknown option '" + option + "'");
        return usage_error("unexpected argument '" + option + "' (the program's arguments go after --)");
    }
    // Checked once all options are read. main relies on it: a window run with program arguments
    // can then never be a batch run.
    if (line.batch && line.have_program_arguments)
        return usage_error("--batch plays the whole session: it takes no program arguments");
    std::error_code probing;
    // With an error code the check does not throw; a path that cannot be examined is reported like
    // a missing directory.
    if (!line.directory.empty() && !std::filesystem::is_directory(line.directory, probing))
        return usage_error("--dir " + line.directory.string() + ": no such directory");
    return -1;
}

int run_headless_session(CommandLine& line) {
    auto& options = line.headless_options;
    if (!line.directory.empty()) options.directory = line.directory;
    // A single run is left entirely to run_headless; only the batch form needs a host of its own
    // here, one that lasts over several runs.
    if (!line.batch) return vorth::run_headless(options, line.argument_count);
    std::string error;
    auto host = vorth::HeadlessHost::create(options, error);
    if (!host) {
        std::fprintf(stderr, "vorth: %s\n", error.c_str());
        return vorth::kExitHostError;
    }
    // The loop is given a way to run a program on this host and the program itself, vorth::main.
    // Capturing `host` by reference is fine because the loop has returned before the host goes
    // away.
    const int status = vorth::run_batch_loop(
        [&](const std::function<int()>& program) { return host->run(program); }, vorth::main);
    // A failure to finish replaces the session's own status, so that the caller does not take the
    // run for a complete one.
    if (!host->finish(error)) {
        std::fprintf(stderr, "vorth: %s\n", error.c_str());
        return vorth::kExitHostError;
    }
    return status;
}

#ifdef VORTH_WINDOW_AVAILABLE
// The folder a window session plays in: --dir, else the game directory filled with the data files.
bool choose_play_directory(CommandLine& line, std::filesystem::path& directory) {
    // This only picks the directory. The steps after it apply to both cases, so a directory given
    // with --dir is filled with the data files as well.
    if (!line.directory.empty()) {
        directory = line.directory;
    } else {
        const auto game = vorth::default_game_directory();
        if (!game) {
            std::fputs("vorth: neither XDG_DATA_HOME nor HOME is set: choose a game directory with --dir DIR\n",
                       stderr);
            return false;
        }
        directory = *game;
    }
    std::string error;
    const auto data = vorth::find_data_directory(vorth::running_executable(), error);
    if (!data) {
        std::fprintf(stderr, "vorth: %s\n", error.c_str());
        return false;
    }
    std::vector<std::string> warnings;
    const bool ready = vorth::prepare_game_directory(directory, *data, error, warnings);
    // Printed before the result is looked at, so warnings appear whether or not the preparation
    // succeeded.
    for (const std::string& warning : warnings) std::fprintf(stderr, "vorth: %s\n", warning.c_str());
    if (!ready) {
        std::fprintf(stderr, "vorth: %s\n", error.c_str());
        return false;
    }
    return true;
}

int run_window_session(CommandLine& line) {
    // The settings file was read during parsing, but its warnings wait until here, so --help,
    // --version and usage errors are not mixed with them.
    for (const std::string& warning : line.settings_warnings) std::fprintf(stderr, "vorth: %s\n", warning.c_str());
    auto& options = line.window_options;
    options.directory = line.directory;
    options.icon_file = vorth::find_window_icon(vorth::running_executable());
    std::string error;
    auto host = vorth::WindowHost::open(options, error);
    if (!host) {
        std::fprintf(stderr, "vorth: %s\n", error.c_str());
        return vorth::kExitHostError;
    }
    // As in the headless session, one host serves the whole batch loop, so the runs share a single
    // window.
    if (line.batch)
        return vorth::run_batch_loop(
            [&](const std::function<int()>& program) { return host->run(program); }, vorth::main);
    // The host runs a function without arguments, so the count is bound into the lambda, by value.
    const int count = line.argument_count;
    return host->run([count] { return vorth::main(count); });
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLine line;
    // Only -1 goes on. A status of 0 comes from --help or --version, one above it from a usage
    // error.
    if (const int status = parse_command_line(arguments, line); status >= 0) return status;
    if (line.headless) return run_headless_session(line);
#ifdef VORTH_WINDOW_AVAILABLE
    // Without `--` the whole session is played, with or without --batch. The chosen directory is
    // stored back in `line`, where run_window_session picks it up for the host.
    if (!line.have_program_arguments) {
        line.batch = true;
        std::filesystem::path directory;
        if (!choose_play_directory(line, directory)) return vorth::kExitHostError;
        line.directory = directory;
    } else if (line.directory.empty()) {
        // A single run without --dir uses the current directory, and unlike the session above it
        // gets no data files copied in.
        line.directory = ".";
    }
    return run_window_session(line);
#else
    // Reached only after parsing, so --help, --version and --headless still work in such a build.
    std::fputs("vorth: this vorth was built without its window host (SDL2 was not found when it was built); "
               "vorth --headless runs the program without a window\n",
               stderr);
    return vorth::kExitHostError;
#endif
}
