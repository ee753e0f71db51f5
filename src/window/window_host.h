// window_host.h: the window host: the machine shown in an SDL window, played from the keyboard, heard
// through the audio device, paced to wall time.
//
// One WindowHost keeps one window and one machine for a whole session, so the screen stays up from one
// program run to the next as a PC's does across a batch file. Its host keys, which the program never sees,
// are those of services/host_keys.h (Alt+Enter, F9 to F12, Backspace and Tab held), and a gamepad's
// controls press the keys of services/gamepad_map.h.
// This header needs no SDL; the build provides the host only when SDL2 is found (VORTH_HAVE_WINDOW), as a
// static library and as the module the vorth command loads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "services/pc_keyboard.h"
#include "services/png_io.h"
#include "services/resume_file.h"
#include "services/session.h"
#include "services/settings.h"

namespace vorth {

struct WindowOptions {
    // The program's current directory: its files, and where screenshots go.
    std::filesystem::path directory = ".";
    // --scale N: open at N x (320 x 240) and show the picture only in whole multiples of that size;
    // 0: the picture fills the window at 4:3.
    int scale = 0;
    // --fullscreen: start in desktop fullscreen (--no-fullscreen: in a window).
    bool fullscreen = false;
    // --keys FILE: a key script replayed on top of the keyboard (its `clock` line sets the start clock).
    std::filesystem::path keys_file;
    // --record FILE: the keys the program received, written as a key script whenever a run ends.
    std::filesystem::path record_file;
    // --clock HH:MM:SS.hh: the time of day at the start (default 00:00:00.00).
    std::optional<uint32_t> start_hundredths;
    // --no-sound: no audio device is opened until F11 switches the sound on (--sound: it is opened).
    bool sound = true;
    // --volume PERCENT: the speaker's loudness, 0..100.
    int volume = 100;
    // --gpu: draw through the graphics card (SDL's accelerated renderer) instead of the lean software
    // renderer: less CPU for large fullscreen pictures, much more memory.
    bool gpu = false;
    // --look sharp|crt: square pixels, or scanlines, beam spread and phosphor glow (F10 switches).
    Look look = Look::sharp;
    // --keyboard layout|position: letter keys as the letter the player's layout prints on them, or every
    // key by its place on a US keyboard.
    KeyboardMode keyboard = KeyboardMode::layout;
    // --speed PERCENT: the speed of play, 10..100 percent of the PC's pace (slow motion below 100; F9 steps it).
    int speed = 100;
    // The window's icon, a PNG (none when empty or unreadable).
    std::filesystem::path icon_file;
    // Where Alt+Enter, F10 and F11 are remembered (nowhere when empty), and the settings that file held: a
    // switch writes them back with just that setting changed.
    std::filesystem::path settings_file;
    PlayerSettings settings;
    // --fresh: the run a closed window left is not gone back to (settings.resume = no: nor kept).
    bool resume = true;
    // The program's version, kept in a resume file.
    std::string build;
    // The run the first run() goes back to, paused at its moment until a key.
    std::optional<ResumePoint> resume_point;
};

// The options a window session starts from: the settings file's values (the command line then overrides
// them).
inline void apply_settings(const PlayerSettings& settings, WindowOptions& options) {
    options.scale = settings.scale;
    options.fullscreen = settings.fullscreen;
    options.sound = settings.sound;
    options.volume = settings.volume;
    options.look = settings.look;
    options.keyboard = settings.keyboard;
    options.speed = settings.speed;
    options.settings = settings;
}

// A window session as the vorth command plays it: the window opened with `options`, then `prepare` (which
// may fill the program's directory and set `options.resume_point`; false, with its message on stderr, ends
// the session), then the program (the game's entry, given its argument count) run once with
// `argument_count`, or the whole batch loop when `batch`. Nothing is prepared until the window is open, so
// a run without a display leaves the file system as it was. Returns the exit status, or -1 when the window
// could not open or `prepare` failed (said in one line on stderr). The vorth command finds this entry in
// the window module (kWindowModule, beside it or in the install's module folder) when it opens a window,
// so that SDL is loaded only then.
using WindowPrepare = std::function<bool(WindowOptions& options)>;
using WindowSessionEntry = int (*)(WindowOptions& options, bool batch, int argument_count, int (*program)(int),
                                   const WindowPrepare& prepare);
extern "C" int vorth_window_session(WindowOptions& options, bool batch, int argument_count, int (*program)(int),
                                    const WindowPrepare& prepare);
inline constexpr const char* kWindowModule = "vorth-window.so";
inline constexpr const char* kWindowSessionSymbol = "vorth_window_session";
// What the window module says of itself, so that the vorth command takes up only a module of its own
// build: the version it was built as and the size of the options it is given.
struct WindowModuleStamp {
    char build[64];
    uint64_t options_size;
};
inline constexpr const char* kWindowModuleStampSymbol = "vorth_window_module_stamp";

class WindowHost final : public MachineHost {
public:
    // Opens the window and the audio device. Null, with one line in `error`, when there is no display (or
    // the key script cannot be read); no audio device only warns on stderr and plays silently.
    static std::unique_ptr<WindowHost> open(const WindowOptions& options, std::string& error);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Runs one program on the session's machine and returns its exit code, or kExitSessionClosed when the
    // player closed the window (at once, for every run after that). The record file is written after it.
    // A run with a name ("batch 1", "run 3") that the window closes is kept in the directory's resume
    // file under that name; one that ends removes the resume file. While it runs, Backspace rewinds it.
    int run(const std::function<int()>& program, const std::string& name = {});
    bool closed() const;
    // The run the first run() goes back to (as WindowOptions::resume_point), set once the window is open.
    void set_resume_point(std::optional<ResumePoint> point);
    // A snapshot or the record could not be written (each was told on stderr): the session ends with
    // vorth's own status.
    bool failed() const;
    Machine& machine();

    // Writes the PNG screenshot now; the path written, or empty with a message on stderr.
    std::filesystem::path take_screenshot();
    // The window's drawable size in pixels, and how many times it has been presented (for tests).
    void drawable_size(int& width, int& height) const;
    uint64_t presents() const;
    // The look the window shows now.
    Look look() const;
    // How many times the host has gone to sleep while the program ran or waited (for tests).
    uint64_t sleeps() const;
    // For tests, from any thread: the virtual moment the game played live had reached at the host's last
    // service (it stands still while a rewind's steps show and while a run is gone through again).
    uint64_t served_units() const;
    // The speed of play the clock follows now (F9's slow motion, Tab's fast-forward).
    double speed() const;
    // For tests: asks the window to close, as its close button does; shows the display now and reads the
    // whole window back as the player sees it; resizes the window as the player can.
    void post_close();
    // For tests: a key going down or up on the window's keyboard, through the same path as the player's
    // keys; `alt` and `ctrl` are the modifiers the window system reports with it (for the host keys).
    void post_key(PcKey key, bool down, bool alt = false, bool ctrl = false, bool shift = false);
    // Posts the key at `position` as a keyboard whose layout types `symbol` with it (a letter in lower case)
    // reports it: a German layout's key marked Y at the US Z's place is post_layout_key(PcKey::Z, 'y', ...).
    void post_layout_key(PcKey position, char symbol, bool down);
    bool capture_window(RgbImage& image);
    // For tests: each rewind of the session, from the moment Backspace stopped the run to the moment it
    // played on from, with the screen it showed there.
    using Rewind = SessionRewind;
    const std::vector<Rewind>& rewinds() const;
    // For tests: the screen a run taken up from the resume file came back to (none before one has).
    const std::optional<DisplayState>& resumed_screen() const;
    std::string title() const;
    void resize_window(int width, int height);

    void clock_advanced(Machine& machine) override;
    void wait_for_input(Machine& machine) override;
    // Warns on stderr and keeps the warning in the window's title.
    void file_not_created(Machine& machine, std::string_view name, std::string_view reason) override;
    // What the program does, where a rewind's landmarks come from.
    void trace(Machine& machine, std::string_view event) override;
    void file_opened(Machine& machine, std::string_view name, bool writing) override;
    // For tests: the moments where a rewind stops.
    const std::set<uint64_t>& landmarks() const;

    struct Impl;

private:
    explicit WindowHost(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorth
