// vorth_main.cpp: the vorth command: its command line (one table of options, the help made from it), play
// (the batch loop in the game directory), run the program once in a window or headless.
#ifdef VORTH_WINDOW_MODULE
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "headless/headless_host.h"
#include "platform/machine.h"
#include "platform/replacing_file.h"
#include "platform/system_text.h"
#include "services/batch_loop.h"
#include "services/game_directory.h"
#include "services/host_keys.h"
#include "services/key_script.h"
#include "services/message_text.h"
#include "services/resume_file.h"
#include "services/stop_signals.h"
#include "shell/shell.h"

#if defined(VORTH_WINDOW_MODULE) || defined(VORTH_WINDOW_LINKED)
#include "window/window_host.h"
#define VORTH_WINDOW_AVAILABLE 1
#endif

#ifndef VORTH_VERSION
#define VORTH_VERSION "unknown"
#endif

namespace {

constexpr const char* kForms =
    "usage: vorth [--dir DIR] [window options]                 play (the whole session, in a window)\n"
    "       vorth [window options] -- [ARG ...]                run the program once, in a window\n"
    "       vorth --headless [headless options] -- [ARG ...]   run the program once, without window or sound\n"
    "       vorth --help | --version\n"
    "\n"
    "The program's arguments only count: none plays the title and the introduction, one the menu, two the\n"
    "introduction, three or more the training mission. The `--` forms run in the current directory; `vorth`\n"
#ifdef _WIN32
    "alone plays in the game directory %APPDATA%\\vorth, which it fills\n"
#else
    "alone plays in the game directory $XDG_DATA_HOME/vorth (default ~/.local/share/vorth), which it fills\n"
#endif
    "with the game's data files (from the data folder beside the executable, or the installed ones).\n"
    "Every option with a value takes it as `--option value` or `--option=value`.\n";

constexpr const char* kFooter =
    "A key script (--keys) has one event a line: `AT key NAME`, `AT type TEXT`, `AT word XXXX` (a key\n"
    "word in hex) or `AT snap FILE` (a PNG of the display then); AT in virtual seconds, or +S after the\n"
    "previous line. An optional first line `clock HH:MM:SS.hh` sets the start clock; # starts a comment.\n"
    "\n"
    "Scale, fullscreen, sound, volume, look, keyboard and speed start from the settings file\n"
#ifdef _WIN32
    "%APPDATA%\\vorth\\vorth.conf, where Alt+Enter, F9, F10 and F11\n"
    "are remembered; the window options override it for one run.\n"
#else
    "$XDG_CONFIG_HOME/vorth/vorth.conf (default ~/.config/vorth/vorth.conf), where Alt+Enter, F9, F10 and\n"
    "F11 are remembered; the window options override it for one run.\n"
#endif
    "A window closed in the middle of a run (Ctrl+F12 too) keeps that run in vorth.resume in the program's\n"
    "directory; the next start of the same command goes back to that moment, paused until a key, unless\n"
    "--fresh is given or the settings file says `resume = no`.\n";
// After the host keys (services/host_keys.h).
constexpr const char* kFooterEnd =
    "\n"
    "Exit status: the program's exit code (0 file error, 1 quit or mission ended, 2 main mission,\n"
    "3 and 4 back to the menu); 124 the run limit was reached; 125 vorth itself failed (a bad option,\n"
#ifdef _WIN32
    "key script, --record or snapshot file, no display); 200 the window was closed (Ctrl+C, Ctrl+Break\n"
    "and closing the console close it too). `vorth` alone exits 0 after a normal end (a closed window too)\n"
    "and 1 after a file error. --headless stopped by Ctrl+C, Ctrl+Break or a closed console finishes its\n"
    "outputs, then ends as Ctrl+C ends a program (0xC000013A); a second one ends vorth at once.\n";
#else
    "key script, --record or snapshot file, no display); 200 the window was closed (SIGINT, SIGTERM and\n"
    "SIGHUP close it too). `vorth` alone exits 0 after a normal end (a closed window too) and 1 after a\n"
    "file error. --headless stopped by SIGINT, SIGTERM or SIGHUP finishes its outputs, then ends by that\n"
    "signal; a second such signal ends vorth at once.\n";
#endif

constexpr const char* kEveryForm = "Options of every form";
constexpr const char* kHeadlessOnly = "Options of --headless (virtual time runs free)";
constexpr const char* kWindowOnly = "Window options";

// The longest run the headless host accepts (about 115 days of virtual time).
constexpr double kLongestLimitSeconds = 1e7;

// The help begins with the run forms instead of CLI11's one usage line.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App*, std::string) const override { return kForms; }
};

struct CommandLine {
    bool headless = false;
    bool batch = false;  // --batch, or a window form without `--`
    bool have_program_arguments = false;
    int argument_count = 0;
    std::filesystem::path directory;  // --dir
    vorth::HeadlessOptions headless_options;
#ifdef VORTH_WINDOW_AVAILABLE
    vorth::WindowOptions window_options;
    std::vector<std::string> settings_warnings;  // shown when a window opens
#endif
};

// The message quotes the arguments as given: control bytes in them are shown as \xHH.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "vorth: %s\n(vorth --help shows the usage)\n",
                 vorth::shown_message(vorth::printable(message)).c_str());
    return vorth::kExitHostError;
}

// Checks of option values. Each returns the reason a value is refused (empty when it is good) and stores
// a good one, so that nothing reaches the hosts unchecked.
std::string not_empty(const std::string& text, const char* what) {
    return text.empty() ? std::string("needs ") + what : std::string();
}

CLI::Validator whole_number(int low, int high, std::optional<int>& out) {
    return CLI::Validator(
        [low, high, &out](std::string& text) {
            int n = 0;
            const char* end = text.data() + text.size();
            const auto [at, failure] = std::from_chars(text.data(), end, n);
            if (text.empty() || failure != std::errc() || at != end || n < low || n > high)
                return "needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                       text + "'";
            out = n;
            return std::string();
        },
        "");
}

#ifdef VORTH_WINDOW_AVAILABLE
CLI::Validator look_word(std::optional<vorth::Look>& out) {
    return CLI::Validator(
        [&out](std::string& text) {
            const std::optional<vorth::Look> look = vorth::parse_look(text);
            if (!look) return "needs sharp or crt, not '" + text + "'";
            out = look;
            return std::string();
        },
        "");
}

CLI::Validator keyboard_word(std::optional<vorth::KeyboardMode>& out) {
    return CLI::Validator(
        [&out](std::string& text) {
            const std::optional<vorth::KeyboardMode> mode = vorth::parse_keyboard_mode(text);
            if (!mode) return "needs layout or position, not '" + text + "'";
            out = mode;
            return std::string();
        },
        "");
}
#endif

CLI::Validator positive_seconds(std::optional<double>& out) {
    return CLI::Validator(
        [&out](std::string& text) {
            double seconds = 0;
            const char* end = text.data() + text.size();
            const auto [at, failure] = std::from_chars(text.data(), end, seconds);
            // Zero, a negative, a denormal (far below one clock unit) or an endless run is no limit.
            if (text.empty() || failure != std::errc() || at != end || !std::isnormal(seconds) || seconds < 0 ||
                seconds > kLongestLimitSeconds)
                return "needs a positive number of seconds up to 10000000, not '" + text + "'";
            out = seconds;
            return std::string();
        },
        "");
}

CLI::Validator time_of_day(std::optional<uint32_t>& out) {
    return CLI::Validator(
        [&out](std::string& text) {
            out = vorth::parse_clock(text);
            return out ? std::string() : "needs a time of day HH:MM:SS.hh, not '" + text + "'";
        },
        "");
}

CLI::Validator file_name(const char* what) {
    return CLI::Validator([what](std::string& text) { return not_empty(text, what); }, "");
}

// Parses the command line; returns a status to exit with at once, or -1 to go on.
int parse_command_line(int argc, char** argv, CommandLine& line) {
    // The program's arguments, after `--`, are only counted: the options are what comes before.
    std::vector<std::string> options = vorth::utf8_arguments(argc, argv);
    const auto separator = std::find(options.begin(), options.end(), "--");
    line.have_program_arguments = separator != options.end();
    if (line.have_program_arguments) line.argument_count = int(options.end() - separator - 1);
    options.erase(separator, options.end());
    line.headless = std::find(options.begin(), options.end(), "--headless") != options.end();
    // The form is chosen before the options are read: a value given to --headless would be ignored.
    for (const std::string& option : options)
        if (option.rfind("--headless=", 0) == 0)
            return usage_error("--headless takes no value, not '" + option.substr(11) + "'");

    CLI::App app("", "vorth");
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(26);
    app.footer(std::string(kFooter) + vorth::host_keys_help(104) + kFooterEnd);
    app.allow_extras();  // told apart below, with a message of ours
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_flag("-h,--help", "this text")->group(kEveryForm);
    app.set_version_flag("--version", std::string("vorth ") + VORTH_VERSION, "the version")->group(kEveryForm);

    std::string directory, keys, record, screenshot, console, trace, wav;
    std::optional<uint32_t> clock;
    std::optional<double> limit;
    std::optional<int> scale, volume, speed;
#ifdef VORTH_WINDOW_AVAILABLE
    std::optional<vorth::Look> look;
    std::optional<vorth::KeyboardMode> keyboard;
#endif
    bool headless_flag = false;
    app.add_flag("--headless", headless_flag, "run once without window or audio device")->group(kEveryForm);
    app.add_option("--dir", directory, "the program's directory (it must exist); for `vorth` alone the game's")
        ->type_name("DIR")
        ->check(file_name("a directory"))
        ->group(kEveryForm);
    app.add_option("--keys", keys, "replay a key script (below) on top of the keyboard")
        ->type_name("FILE")
        ->check(file_name("a file"))
        ->group(kEveryForm);
    app.add_option("--record", record, "write the keys the program received as a key script")
        ->type_name("FILE")
        ->check(file_name("a file"))
        ->group(kEveryForm);
    app.add_option("--clock", "the time of day at the start (default 00:00:00.00)")
        ->type_name("HH:MM:SS.hh")
        ->check(time_of_day(clock))
        ->group(kEveryForm);

    app.add_option("--limit", "stop the run after this much virtual time (default 600), status 124")
        ->type_name("SECONDS")
        ->check(positive_seconds(limit))
        ->group(kHeadlessOnly);
    app.add_option("--screenshot", screenshot, "a paletted PNG of the display when the run ends")
        ->type_name("FILE")
        ->check(file_name("a file"))
        ->group(kHeadlessOnly);
    app.add_option("--console", console, "everything the program printed (- for standard output)")
        ->type_name("FILE")
        ->check(file_name("a file"))
        ->group(kHeadlessOnly);
    app.add_option("--trace", trace, "one line per event: SECONDS EVENT [VALUE] (- for standard output)")
        ->type_name("FILE")
        ->check(file_name("a file"))
        ->group(kHeadlessOnly);
    app.add_option("--wav", wav, "the speaker as 16-bit mono PCM at 48000 Hz")
        ->type_name("FILE")
        ->check(file_name("a file"))
        ->group(kHeadlessOnly);
    app.add_flag("--batch", line.batch, "play the whole session (as `vorth` alone; headless, in the current directory)")
        ->group(kEveryForm);

#ifdef VORTH_WINDOW_AVAILABLE
    auto& window = line.window_options;
    // The settings file first, so that the window options on the command line override it.
    if (!line.headless) {
        if (const auto file = vorth::settings_file()) {
            vorth::apply_settings(vorth::read_settings(*file, line.settings_warnings), window);
            window.settings_file = *file;
        }
    }
    app.add_option("--scale", "open at N x 320 x 240, scale by whole multiples (0: fill at 4:3)")
        ->type_name("N")
        ->check(whole_number(0, 16, scale))
        ->group(kWindowOnly);
    // Each pair sets one setting either way, over the settings file.
    app.add_flag_callback(
           "--fullscreen", [&window] { window.fullscreen = true; }, "start in desktop fullscreen")
        ->group(kWindowOnly);
    app.add_flag_callback(
           "--no-fullscreen", [&window] { window.fullscreen = false; }, "start in a window")
        ->group(kWindowOnly);
    app.add_flag_callback(
           "--sound", [&window] { window.sound = true; }, "open the audio device")
        ->group(kWindowOnly);
    app.add_flag_callback(
           "--no-sound", [&window] { window.sound = false; }, "open no audio device until F11 switches sound on")
        ->group(kWindowOnly);
    app.add_option("--volume", "the speaker's loudness, 0 to 100 (default 100)")
        ->type_name("PERCENT")
        ->check(whole_number(0, 100, volume))
        ->group(kWindowOnly);
    app.add_option("--look", "sharp (square pixels, the default) or crt (scanlines, glow); F10 switches")
        ->type_name("sharp|crt")
        ->check(look_word(look))
        ->group(kWindowOnly);
    app.add_flag_callback(
           "--fresh", [&window] { window.resume = false; },
           "start afresh, not at the moment a closed window left (vorth.resume)")
        ->group(kWindowOnly);
    app.add_option("--keyboard", "letters as the layout prints them (layout, the default) or by US place")
        ->type_name("layout|position")
        ->check(keyboard_word(keyboard))
        ->group(kWindowOnly);
    app.add_option("--speed", "the speed of play, 10 to 100 percent of the PC's pace (default 100); F9 steps it")
        ->type_name("PERCENT")
        ->check(whole_number(10, 100, speed))
        ->group(kWindowOnly);
    app.add_flag("--gpu", window.gpu, "draw through the graphics card (more memory, less CPU)")->group(kWindowOnly);
#endif

    try {
        std::reverse(options.begin(), options.end());  // CLI11 takes a vector's arguments from its back
        app.parse(options);
    } catch (const CLI::CallForHelp&) {
        // CLI11 ends each group of options with a blank line of its own: one blank line between parts.
        std::string help = app.help();
        for (size_t at; (at = help.find("\n\n\n")) != std::string::npos;) help.erase(at, 1);
        std::fputs(help.c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::printf("vorth %s\n", VORTH_VERSION);
        return 0;
    } catch (const CLI::ParseError& error) { return usage_error(error.what()); }

    for (const std::string& extra : app.remaining()) {
        if (extra.rfind("-", 0) == 0) return usage_error("unknown option '" + extra + "'");
        return usage_error("unexpected argument '" + extra + "' (the program's arguments go after --)");
    }
    // An option of the other form is a mistake, not something to ignore.
    for (const CLI::Option* option : app.get_options()) {
        if (option->count() == 0) continue;
        if (line.headless && option->get_group() == kWindowOnly)
            return usage_error(option->get_name() + " is a window option: --headless opens no window");
        if (!line.headless && option->get_group() == kHeadlessOnly)
            return usage_error(option->get_name() + " is an option of --headless");
    }
#ifdef VORTH_WINDOW_AVAILABLE
    for (const auto& [yes, no] : {std::pair{"--fullscreen", "--no-fullscreen"}, std::pair{"--sound", "--no-sound"}})
        if (app.count(yes) && app.count(no))
            return usage_error(std::string(yes) + " and " + no + " contradict each other");
#endif
    if (line.batch && line.have_program_arguments)
        return usage_error("--batch plays the whole session: it takes no program arguments");
    line.directory = vorth::path_from_utf8(directory);
    std::error_code probing;
    if (!line.directory.empty() && !std::filesystem::is_directory(line.directory, probing))
        return usage_error("--dir " + directory + ": no such directory");

    auto& headless = line.headless_options;
    headless.keys_file = vorth::path_from_utf8(keys);
    headless.record_file = vorth::path_from_utf8(record);
    headless.start_hundredths = clock;
    if (limit) headless.limit_seconds = *limit;
    headless.screenshot_file = vorth::path_from_utf8(screenshot);
    headless.console_file = vorth::path_from_utf8(console);
    headless.trace_file = vorth::path_from_utf8(trace);
    headless.wav_file = vorth::path_from_utf8(wav);
#ifdef VORTH_WINDOW_AVAILABLE
    window.keys_file = headless.keys_file;
    window.record_file = headless.record_file;
    window.start_hundredths = clock;
    if (scale) window.scale = *scale;
    if (volume) window.volume = *volume;
    if (look) window.look = *look;
    if (keyboard) window.keyboard = *keyboard;
    if (speed) window.speed = *speed;
#endif
    return -1;
}

int run_headless_session(CommandLine& line) {
    auto& options = line.headless_options;
    if (!line.directory.empty()) options.directory = line.directory;
    // What a vorth killed while it wrote a file left there.
    vorth::sweep_temporary_files(options.directory);
    if (!line.batch) return vorth::run_headless(options, line.argument_count);
    std::string error;
    auto host = vorth::HeadlessHost::create(options, error);
    if (!host) {
        std::fprintf(stderr, "vorth: %s\n", vorth::shown_message(error).c_str());
        return vorth::kExitHostError;
    }
    const int status =
        vorth::run_batch_loop([&](const std::function<int()>& program) { return host->run(program); }, vorth::main);
    const bool finished = host->finish(error);
    if (!finished) std::fprintf(stderr, "vorth: %s\n", vorth::shown_message(error).c_str());
    vorth::end_by_stop_signal();
    return finished ? status : vorth::kExitHostError;
}

#ifdef VORTH_WINDOW_AVAILABLE
// The folder a window session plays in: --dir, else the game directory, which the data files are to fill
// (`data`). Only checks: nothing is made or written until the window is open.
bool choose_play_directory(CommandLine& line, std::filesystem::path& directory, std::filesystem::path& data) {
    if (!line.directory.empty()) {
        directory = line.directory;
    } else {
        const auto game = vorth::default_game_directory();
#ifdef _WIN32
        if (!game) {
            std::fputs(
                "vorth: the folder of application data (%APPDATA%) is not known: choose a game directory "
                "with --dir DIR\n",
                stderr);
            return false;
        }
#endif
        if (!game) {
            const char* xdg = std::getenv("XDG_DATA_HOME");
            if (xdg && *xdg)
                std::fprintf(stderr,
                             "vorth: XDG_DATA_HOME (%s) is not an absolute path and HOME is not set: "
                             "choose a game directory with --dir DIR\n",
                             vorth::printable(xdg).c_str());
            else
                std::fputs("vorth: neither XDG_DATA_HOME nor HOME is set: choose a game directory with --dir DIR\n",
                           stderr);
            return false;
        }
        directory = *game;
    }
    std::string error;
    const auto found = vorth::find_data_directory(vorth::running_executable(), error);
    if (!found) {
        std::fprintf(stderr, "vorth: %s\n", vorth::shown_message(error).c_str());
        return false;
    }
    if (const std::string conflict = vorth::game_directory_conflict(directory, *found); !conflict.empty()) {
        std::fprintf(stderr, "vorth: %s\n", vorth::shown_message(conflict).c_str());
        return false;
    }
    data = *found;
    return true;
}

// Fills the chosen play directory with the current data files.
bool fill_play_directory(const std::filesystem::path& directory, const std::filesystem::path& data) {
    std::string error;
    std::vector<std::string> warnings;
    const bool ready = vorth::prepare_game_directory(directory, data, error, warnings);
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "vorth: %s\n", vorth::shown_message(warning).c_str());
    if (!ready) std::fprintf(stderr, "vorth: %s\n", vorth::shown_message(error).c_str());
    return ready;
}

#ifdef VORTH_WINDOW_LINKED
// The window host is linked in (Windows): its session entry is at hand.
vorth::WindowSessionEntry load_window_module() { return vorth::vorth_window_session; }
#else
// The most a window module can sensibly be (it is a few hundred kilobytes).
constexpr off_t kLargestWindowModule = off_t(256) << 20;

// Why the module open at `fd` cannot be loaded, or empty: it must be a regular file of a sane size and a
// whole ELF object of this machine's kind, every segment and section within the file (the loader maps a
// truncated one and faults reading past its end).
std::string unloadable_module(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_size > kLargestWindowModule) return "far too large to be one";
    const uint64_t size = uint64_t(info.st_size);
    ElfW(Ehdr) header{};
    if (size < sizeof header || ::pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header))
        return "too short to be one";
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "not a shared object";
    if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) || header.e_type != ET_DYN ||
        header.e_phentsize != sizeof(ElfW(Phdr)))
        return "a shared object of another kind";
    const auto within = [size](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
    if (!within(header.e_phoff, uint64_t(header.e_phnum) * sizeof(ElfW(Phdr))) ||
        (header.e_shoff && !within(header.e_shoff, uint64_t(header.e_shnum) * header.e_shentsize)))
        return "cut short (damaged)";
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        const off_t at = off_t(header.e_phoff + i * sizeof segment);
        if (::pread(fd, &segment, sizeof segment, at) != ssize_t(sizeof segment)) return "cut short (damaged)";
        if (segment.p_type == PT_LOAD && !within(segment.p_offset, segment.p_filesz)) return "cut short (damaged)";
    }
    return {};
}

// The window module's session entry, loaded now: beside the executable (a build tree), else from the
// module folder of an install, relative to the executable's folder. It is looked at before it is loaded
// (opened without blocking: a FIFO in its place is refused at once) and taken up only when it is of this
// build. Null with one message on stderr when it cannot be loaded.
vorth::WindowSessionEntry load_window_module() {
    const std::filesystem::path folder = vorth::running_executable().parent_path();
    std::string reasons;
    for (const std::filesystem::path& module :
         {folder / vorth::kWindowModule, folder / VORTH_MODULE_FROM_BINDIR / vorth::kWindowModule}) {
        std::error_code probing;
        if (!std::filesystem::exists(std::filesystem::symlink_status(module, probing))) continue;
        const std::string shown = vorth::printable(module.lexically_normal().string());
        const int fd = ::open(module.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::string why = fd < 0 ? std::strerror(errno) : unloadable_module(fd);
        if (fd >= 0) ::close(fd);
        if (!why.empty()) {
            reasons = shown + ": " + why;
            break;
        }
        // Loaded for good: SDL's threads and handlers stay until the process ends.
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            reasons = vorth::printable(dlerror());
            break;
        }
        const auto* stamp =
            static_cast<const vorth::WindowModuleStamp*>(dlsym(handle, vorth::kWindowModuleStampSymbol));
        void* entry = dlsym(handle, vorth::kWindowSessionSymbol);
        if (stamp && entry && std::string(stamp->build, strnlen(stamp->build, sizeof stamp->build)) == VORTH_VERSION &&
            stamp->options_size == sizeof(vorth::WindowOptions))
            return reinterpret_cast<vorth::WindowSessionEntry>(entry);
        reasons =
            shown + ": " +
            (stamp ? "of another build of vorth (" +
                         vorth::printable(std::string(stamp->build, strnlen(stamp->build, sizeof stamp->build))) + ")"
                   : std::string("not the window module of this vorth"));
        break;
    }
    if (reasons.empty())
        reasons = "no " + std::string(vorth::kWindowModule) + " beside vorth or in " +
                  vorth::printable((folder / VORTH_MODULE_FROM_BINDIR).lexically_normal().string());
    std::fprintf(stderr, "vorth: the window host could not be loaded (%s); vorth --headless runs without it\n",
                 reasons.c_str());
    return nullptr;
}
#endif

// `data`, when not empty, is the data folder that fills the directory once the window is open.
int run_window_session(CommandLine& line, const std::filesystem::path& data) {
    for (const std::string& warning : line.settings_warnings)
        std::fprintf(stderr, "vorth: %s\n", vorth::shown_message(warning).c_str());
    auto& options = line.window_options;
    options.directory = line.directory;
    options.build = VORTH_VERSION;
    options.icon_file = vorth::find_window_icon(vorth::running_executable());
    const vorth::WindowSessionEntry session = load_window_module();
    if (!session) return vorth::kExitHostError;
    // Run once the window is open, so that a run that cannot open one leaves the file system as it was.
    const vorth::WindowPrepare prepare = [&line, &data](vorth::WindowOptions& opened) {
        // What a vorth killed while it wrote a file left in the directory or beside the settings.
        vorth::sweep_temporary_files(opened.directory);
        if (!opened.settings_file.empty()) vorth::sweep_temporary_files(opened.settings_file.parent_path());
        if (!data.empty() && !fill_play_directory(opened.directory, data)) return false;
        // The run a closed window left, when it belongs to this command and fits this build and data.
        // A key script plays a run from its start: it neither keeps nor takes up a closed run.
        const std::string name = line.batch ? "batch " : vorth::single_run_name(line.argument_count);
        if (opened.resume && !opened.settings.resume && opened.keys_file.empty() &&
            vorth::holds_resume_of(opened.directory, name)) {
            // Kept before `resume = no` was said: never taken up later as if it were the latest run.
            const std::string warning =
                vorth::set_resume_file_aside(opened.directory, "is not taken up (the settings file says resume = no)");
            std::fprintf(stderr, "vorth: warning: %s\n", vorth::shown_message(warning).c_str());
        }
        if (opened.resume && opened.settings.resume && opened.keys_file.empty()) {
            vorth::ResumePoint point;
            std::string warning;
            const auto found = vorth::load_resume_file(opened.directory, opened.build, name, point, warning);
            if (found == vorth::ResumeFound::set_aside)
                std::fprintf(stderr, "vorth: warning: %s\n", vorth::shown_message(warning).c_str());
            if (found == vorth::ResumeFound::loaded) opened.resume_point = std::move(point);
        }
        return true;
    };
    const int status = session(options, line.batch, line.argument_count, vorth::main, prepare);
    return status < 0 ? vorth::kExitHostError : status;
}
#endif

}  // namespace

static int run_vorth(int argc, char** argv) {
    CommandLine line;
    if (const int status = parse_command_line(argc, argv, line); status >= 0) return status;
    // SIGINT, SIGTERM and SIGHUP stop the session with its files finished; a second one ends it at once.
    vorth::install_stop_signals();
    if (line.headless) return run_headless_session(line);
#ifdef VORTH_WINDOW_AVAILABLE
    std::filesystem::path data;
    if (!line.have_program_arguments) {
        line.batch = true;
        std::filesystem::path directory;
        if (!choose_play_directory(line, directory, data)) return vorth::kExitHostError;
        line.directory = directory;
    } else if (line.directory.empty()) {
        line.directory = ".";
    }
    return run_window_session(line, data);
#else
    std::fputs(
        "vorth: this vorth was built without its window host (SDL2 was not found when it was built); "
        "vorth --headless runs the program without a window\n",
        stderr);
    return vorth::kExitHostError;
#endif
}

int main(int argc, char** argv) {
    vorth::prepare_console();
    const int status = run_vorth(argc, argv);
    vorth::finish_console(status == vorth::kExitHostError);
    return status;
}

#ifdef VORTH_WINDOW_MODULE
// Under the leak checker of a sanitizer build, which reads these from the executable: SDL's D-Bus
// connection (screensaver, input methods) and its PulseAudio context, made by the window module, stay with
// libdbus and libpulse until the process exits, which is not a leak of ours; the suppressions are
// expected and not listed on stderr at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libpulse.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
