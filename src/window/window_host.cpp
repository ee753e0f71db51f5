// window_host.cpp: the window host's session: its machine and pacer, the window's events, keys and host keys.
#include "window/window_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/system_text.h"
#include "services/host_keys.h"
#include "services/key_layout.h"
#include "services/key_script.h"
#include "services/message_text.h"
#include "services/pacer.h"
#include "services/pc_keyboard.h"
#include "services/run_marks.h"
#include "services/session.h"
#include "services/stop_signals.h"
#include "window/window_gamepad.h"
#include "window/window_sdl.h"

namespace vorth {
namespace {

// Events are taken at least this often while the program computes.
constexpr double kPollSeconds = 0.004;

void set_window_icon(uint32_t window_id, const std::filesystem::path& file) {
    RgbImage icon;
    if (!read_png(file, icon)) return;
    // The icon's transparent background goes with it: 0xAARRGGBB a pixel.
    for (size_t i = 0; i < icon.alpha.size() && i < icon.pixels.size(); ++i)
        icon.pixels[i] = uint32_t(icon.alpha[i]) << 24 | (icon.pixels[i] & 0xFFFFFF);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.width, icon.height, 32, icon.width * 4,
                                           icon.alpha.empty() ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(SDL_GetWindowFromID(window_id), surface);
    SDL_FreeSurface(surface);
}

}  // namespace

struct WindowHost::Impl final : PacedFrontEnd, SessionFrontEnd {
    Impl() : switches(options, display, audio) {}

    WindowOptions options;
    window::SdlVideo video;
    window::Display display;
    window::Audio audio;
    window::Switches switches;
    window::Gamepads gamepads;
    std::vector<window::PadKeyChange> pad_changes;
    std::unique_ptr<Machine> machine;
    PcKeyboard keyboard;
    KeyLayout layout;
    KeyScript script;
    // Made with the machine, which it paces.
    std::optional<Pacer> pacer;
    // Made with the machine and the pacer: rewind, resume and pause.
    std::optional<Session> session;
    uint32_t start_hundredths = 0;
    // The --record file, opened as the session starts.
    KeyRecordFile key_record;
    // What could not be written (a snapshot, the record): the session ends with vorth's own status.
    std::vector<std::string> failures;
    bool force_present = true;
    bool resume_failed = false;            // the resume file could not be written: warned once
    RunMark session_mark = RunMark::none;  // the session's: rewinding, paused or none
    bool fast_held = false;                // Tab (or the gamepad's left trigger) is down: fast-forward

    // ---- What the pacer has the window do ----

    double wall_seconds() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    bool sleep(int ms) override { return SDL_WaitEventTimeout(nullptr, ms) != 0; }
    void take_events() override {
        poll_events();
        session->events_taken();
    }
    void type(uint16_t word) override { push(word); }
    void feed_audio(uint64_t ahead_units) override { audio.feed(*machine, ahead_units / kUnitsPerCycle); }
    bool audio_busy() override { return audio.busy(*machine); }
    bool show(bool blink) override {
        const bool shown = display.show(*machine, blink, force_present);
        force_present = false;
        return shown;
    }
    bool picture_fading() override { return display.fading(); }
    void snapshot(const KeyScriptEvent& event) override {
        std::string error;
        if (!write_png(path_from_utf8(event.file), snapshot_image(*machine), &error)) {
            const std::string failure = script.source + ":" + std::to_string(event.line) + ": " + error;
            std::fprintf(stderr, "vorth: %s\n", shown_message(failure).c_str());
            failures.push_back(failure);
        }
    }

    // ---- What the session has the window do ----

    void show_now() override {
        force_present = true;
        show(true);
    }
    void refresh() override {
        if (force_present) show(true);
    }
    void show_mark(RunMark mark) override {
        session_mark = mark;
        show_title();
    }
    void say(std::string_view message) override {
        std::fprintf(stderr, "vorth: warning: %s\n", shown_message(message).c_str());
    }
    void run_file_written(bool written, const std::string& error) override {
        if (written || resume_failed) return;
        std::fprintf(stderr, "vorth: warning: the game is not kept for the next start: %s\n",
                     shown_message(error).c_str());
        resume_failed = true;
    }
    void restart_sound() override { audio.restart(machine->now_cycles()); }
    void redraw() override { force_present = true; }

    // ---- Events and keys ----

    void push(uint16_t word) { machine->push_key(word); }

    // The title, and the mark over the window's corner, show the rewind, the pause and the speed besides
    // the switches.
    void show_title() {
        const RunMark mark = session_mark != RunMark::none    ? session_mark
                             : fast_held                      ? RunMark::fast
                             : switches.speed_percent() < 100 ? RunMark::slow
                                                              : RunMark::none;
        display.set_mark(mark);
        force_present = true;
        switches.show_run_state(mark == RunMark::slow ? RunMark::none : mark);
    }

    // The speed of play the pacer and the sound follow: fast-forward while Tab is held, else the speed
    // chosen (F9, --speed, the settings).
    void apply_speed() {
        const double speed = fast_held ? kFastForwardSpeed : switches.speed_percent() / 100.0;
        pacer->set_speed(speed);
        audio.set_speed(speed, machine->now_cycles());
        show_title();
    }

    // Keys the host takes for itself. They give the program nothing (F11 and F12 have no key word on
    // this PC, and the standard BIOS gives none for Alt+Enter; F10 has one, which the program never reads).
    // The switches are taken here, from the key's place; the keys held (rewind, fast-forward) and F9 in
    // key_change, which a gamepad's controls reach too.
    bool host_key(const SDL_KeyboardEvent& key) {
        const HostKey* host =
            find_host_key(window::pc_key_from_scancode(key.keysym.scancode), key.keysym.mod & KMOD_ALT,
                          key.keysym.mod & KMOD_CTRL, key.keysym.mod & KMOD_SHIFT);
        if (!host) return false;
        const bool pressed = key.type == SDL_KEYDOWN && !key.repeat;
        switch (host->action) {
            case HostAction::fullscreen:
                if (pressed) {
                    switches.switch_fullscreen();
                    force_present = true;
                }
                return true;
            case HostAction::look:
                if (pressed) {
                    switches.switch_look();
                    force_present = true;
                }
                return true;
            case HostAction::sound:
                if (pressed) switches.switch_sound(machine->now_cycles());
                return true;
            case HostAction::screenshot:
                if (pressed) window::screenshot(*machine);
                return true;
            case HostAction::window_picture:
                if (pressed) window::window_picture(display, *machine);
                return true;
            case HostAction::quit:
                if (pressed) session->close();
                return true;
            case HostAction::rewind:
            case HostAction::slow_motion:
            case HostAction::fast_forward: return false;
        }
        return false;
    }

    void key_change(PcKey key, bool down) {
        if (const HostKey* host = find_host_key(key, false, false, false)) {
            switch (host->action) {
                case HostAction::rewind: session->rewind_key(down); return;
                case HostAction::fast_forward:
                    if (down != fast_held) {
                        fast_held = down;
                        apply_speed();
                    }
                    return;
                case HostAction::slow_motion:
                    if (down) {
                        switches.switch_speed();
                        apply_speed();
                    }
                    return;
                default: break;
            }
        }
        // The key that ends a pause goes no further.
        if (session->key(down)) return;
        const std::optional<uint16_t> word = down ? keyboard.press(key, machine->now_cycles()) : keyboard.release(key);
        if (word) push(*word);
    }

    void handle(const SDL_Event& event) {
        if (gamepads.handle(event, pad_changes)) {
            for (const window::PadKeyChange& change : pad_changes) key_change(change.key, change.down);
            pad_changes.clear();
            return;
        }
        switch (event.type) {
            case SDL_QUIT: session->close(); break;
            case SDL_WINDOWEVENT:
                if (event.window.windowID != display.window_id()) break;
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: session->close(); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        keyboard.release_all();
                        layout.release_all();
                        if (fast_held) key_change(host_action_key(HostAction::fast_forward), false);
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        // The picture follows the size the window has, whatever SDL took it for.
                        display.follow_window_size();
                        force_present = true;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED: force_present = true; break;
                    default: break;
                }
                break;
            case SDL_RENDER_DEVICE_RESET:
            case SDL_RENDER_TARGETS_RESET:
                display.lost();
                force_present = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_KeyboardEvent& key = event.key;
                if (host_key(key)) break;
                // The keyboard makes its own repeats, in virtual time.
                if (key.repeat) break;
                // The key's place, and the layout's symbol on it for the letters.
                const PcKey position = window::pc_key_from_scancode(key.keysym.scancode);
                const PcKey pc_key = key.type == SDL_KEYDOWN ? layout.press(position, uint32_t(key.keysym.sym))
                                                             : layout.release(position);
                if (pc_key == PcKey::None) break;
                // The lock states follow the host's, which its keyboard lights show.
                if (key.type == SDL_KEYDOWN && pc_key != PcKey::NumLock && pc_key != PcKey::CapsLock) {
                    keyboard.set_num_lock(key.keysym.mod & KMOD_NUM);
                    keyboard.set_caps_lock(key.keysym.mod & KMOD_CAPS);
                }
                key_change(pc_key, key.type == SDL_KEYDOWN);
                break;
            }
            default: break;
        }
    }

    void poll_events() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        // A lost display, or SIGINT, SIGTERM or SIGHUP: the session ends as when the window is closed.
        if (window::x11_window_lost() || stop_signal()) session->close();
    }
};

// ---- The host ----

WindowHost::WindowHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowHost::~WindowHost() = default;

std::unique_ptr<WindowHost> WindowHost::open(const WindowOptions& options, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->layout = KeyLayout(options.keyboard);
    if (!options.keys_file.empty() && !load_key_script(options.keys_file, impl->script, error)) return nullptr;
    if (!impl->video.open(error) || !impl->display.open(options, error)) return nullptr;
    // Created only once the window is open: a run without a display leaves no file behind.
    if (!options.record_file.empty() && !impl->key_record.open(options.record_file, error)) return nullptr;
    if (std::string problem; !impl->gamepads.open(problem))
        std::fprintf(stderr, "vorth: no gamepads (%s): playing from the keyboard\n", problem.c_str());
    if (!options.icon_file.empty()) set_window_icon(impl->display.window_id(), options.icon_file);
    impl->start_hundredths = options.start_hundredths.value_or(impl->script.start_hundredths.value_or(0));

    std::unique_ptr<WindowHost> host(new WindowHost(std::move(impl)));
    Impl& self = *host->impl_;
    MachineConfig config;
    config.directory = options.directory;
    config.start_hundredths = self.start_hundredths;
    self.machine = std::make_unique<Machine>(config, host.get());
    PacerConfig pacing;
    pacing.refresh_seconds = self.display.refresh_seconds();
    pacing.event_poll_seconds = kPollSeconds;
    pacing.audio_feed_seconds = window::Audio::feed_interval_seconds();
    pacing.audio_piece_seconds = 0;  // SDL's audio thread renders: it is handed every change at once
    self.pacer.emplace(*self.machine, self, self.keyboard, self.script, pacing);
    SessionConfig session;
    session.build = options.build;
    self.session.emplace(*self.machine, *self.pacer, self.keyboard, self, std::move(session));
    self.switches.start(self.machine->now_cycles());
    self.apply_speed();
    return host;
}

int WindowHost::run(const std::function<int()>& program, const std::string& name) {
    Impl& self = *impl_;
    if (self.session->closed()) return kExitSessionClosed;
    // The first run goes back to the moment a closed window left, when it is that run.
    self.session->take_up(std::move(self.options.resume_point));
    self.options.resume_point.reset();
    const bool kept = self.options.settings.resume && self.options.keys_file.empty();
    const int code = self.session->run(program, kept ? name : std::string());
    if (self.key_record.is_open()) {
        std::string error;
        if (!self.key_record.write(self.start_hundredths, self.machine->received_keys(), error)) {
            std::fprintf(stderr, "vorth: %s\n", shown_message(error).c_str());
            self.failures.push_back(error);
        }
    }
    return code;
}

bool WindowHost::closed() const { return impl_->session->closed(); }

void WindowHost::set_resume_point(std::optional<ResumePoint> point) { impl_->options.resume_point = std::move(point); }

bool WindowHost::failed() const { return !impl_->failures.empty(); }

const std::vector<WindowHost::Rewind>& WindowHost::rewinds() const { return impl_->session->rewinds(); }

const std::optional<DisplayState>& WindowHost::resumed_screen() const { return impl_->session->resumed_screen(); }

Machine& WindowHost::machine() { return *impl_->machine; }

std::filesystem::path WindowHost::take_screenshot() { return window::screenshot(*impl_->machine); }

void WindowHost::drawable_size(int& width, int& height) const { impl_->display.drawable_size(width, height); }

uint64_t WindowHost::presents() const { return impl_->display.presents(); }

Look WindowHost::look() const { return impl_->display.look(); }

uint64_t WindowHost::sleeps() const { return impl_->pacer->sleeps(); }

uint64_t WindowHost::served_units() const { return impl_->pacer ? impl_->pacer->served_units() : 0; }

double WindowHost::speed() const { return impl_->pacer->speed(); }

bool WindowHost::capture_window(RgbImage& image) {
    return impl_->display.capture(*impl_->machine, blink_on(*impl_->machine), image);
}

void WindowHost::resize_window(int width, int height) {
    impl_->display.set_window_size(width, height);
    // The window system answers asynchronously: take its events until the new size is in effect.
    for (int tries = 0; tries < 100; ++tries) {
        int w = 0, h = 0;
        impl_->display.drawable_size(w, h);
        if (w == width && h == height) break;
        SDL_WaitEventTimeout(nullptr, 10);
        SDL_Event event;
        while (SDL_PollEvent(&event)) impl_->handle(event);
    }
}

namespace {

void push_key_event(Uint32 window_id, PcKey position, SDL_Keycode symbol, Uint16 mod, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.windowID = window_id;
    event.key.keysym.scancode = window::scancode_from_pc_key(position);
    event.key.keysym.sym = symbol;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

}  // namespace

void WindowHost::post_key(PcKey key, bool down, bool alt, bool ctrl, bool shift) {
    push_key_event(impl_->display.window_id(), key, SDL_GetKeyFromScancode(window::scancode_from_pc_key(key)),
                   Uint16((alt ? KMOD_LALT : 0) | (ctrl ? KMOD_LCTRL : 0) | (shift ? KMOD_LSHIFT : 0)), down);
}

void WindowHost::post_layout_key(PcKey position, char symbol, bool down) {
    push_key_event(impl_->display.window_id(), position, SDL_Keycode(symbol), 0, down);
}

void WindowHost::post_close() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void WindowHost::clock_advanced(Machine&) { impl_->session->clock_advanced(); }

std::string WindowHost::title() const { return impl_->display.title(); }

void WindowHost::file_not_created(Machine& machine, std::string_view name, std::string_view reason) {
    std::fprintf(stderr, "%s\n", shown_message(file_not_created_warning(machine, name, reason)).c_str());
    impl_->switches.file_not_saved(name);
}

void WindowHost::wait_for_input(Machine&) { impl_->session->wait_for_input(); }

void WindowHost::trace(Machine&, std::string_view event) {
    if (impl_->session) impl_->session->trace(event);
}

void WindowHost::file_opened(Machine&, std::string_view name, bool) {
    if (impl_->session) impl_->session->file_opened(name);
}

const std::set<uint64_t>& WindowHost::landmarks() const { return impl_->session->landmarks(); }

}  // namespace vorth

// Under the leak checker of a sanitizer build: SDL's D-Bus connection (screensaver, input methods) and its
// PulseAudio context stay with libdbus and libpulse until the process exits, which is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libpulse.so\n"; }
// The suppression is expected: it is not listed on stderr at exit, where a player's session stays quiet.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
