// window_host.cpp: the window host's session, its pacing against wall time, keys and host keys.
#include "window/window_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "services/key_script.h"
#include "services/pc_keyboard.h"
#include "window/window_gamepad.h"
#include "window/window_sdl.h"

namespace vorth {
namespace {

using WallClock = std::chrono::steady_clock;

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// How often the fast path looks at wall time, in virtual time: often enough for a 1 ms pacing grain.
const uint64_t kServiceUnits = units_from_seconds(0.0005);
// The clock may run this far ahead of wall time before the host sleeps.
const uint64_t kSleepLeadUnits = units_from_seconds(0.001);
// When wall time runs this far ahead (the host was held up), the clock is not raced to catch up.
const uint64_t kStallUnits = units_from_seconds(0.1);
// Events are taken at least this often while the program computes.
constexpr auto kPollInterval = std::chrono::milliseconds(4);
// Sound is rendered in pieces of this much virtual time.
const uint64_t kAudioUnits = units_from_seconds(0.005);
// Cursor and blinking characters of text mode: 16 display frames on, 16 off.
const uint64_t kBlinkHalfUnits = units_from_seconds(16.0 / 60.0);
// The longest sleep in a wait for a key.
constexpr int kLongestWaitMs = 500;

PcKey pc_key_from_scancode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        static constexpr PcKey letters[26] = {
            PcKey::A, PcKey::B, PcKey::C, PcKey::D, PcKey::E, PcKey::F, PcKey::G, PcKey::H, PcKey::I,
            PcKey::J, PcKey::K, PcKey::L, PcKey::M, PcKey::N, PcKey::O, PcKey::P, PcKey::Q, PcKey::R,
            PcKey::S, PcKey::T, PcKey::U, PcKey::V, PcKey::W, PcKey::X, PcKey::Y, PcKey::Z};
        return letters[code - SDL_SCANCODE_A];
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) return PcKey(int(PcKey::Digit1) + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return PcKey(int(PcKey::F1) + (code - SDL_SCANCODE_F1));
    switch (code) {
        case SDL_SCANCODE_ESCAPE: return PcKey::Escape;
        case SDL_SCANCODE_PRINTSCREEN: return PcKey::PrintScreen;
        case SDL_SCANCODE_SCROLLLOCK: return PcKey::ScrollLock;
        case SDL_SCANCODE_PAUSE: return PcKey::Pause;
        case SDL_SCANCODE_GRAVE: return PcKey::Backquote;
        case SDL_SCANCODE_MINUS: return PcKey::Minus;
        case SDL_SCANCODE_EQUALS: return PcKey::Equals;
        case SDL_SCANCODE_BACKSPACE: return PcKey::Backspace;
        case SDL_SCANCODE_TAB: return PcKey::Tab;
        case SDL_SCANCODE_LEFTBRACKET: return PcKey::LeftBracket;
        case SDL_SCANCODE_RIGHTBRACKET: return PcKey::RightBracket;
        case SDL_SCANCODE_BACKSLASH: return PcKey::Backslash;
        case SDL_SCANCODE_NONUSHASH: return PcKey::Backslash;
        case SDL_SCANCODE_CAPSLOCK: return PcKey::CapsLock;
        case SDL_SCANCODE_SEMICOLON: return PcKey::Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return PcKey::Apostrophe;
        case SDL_SCANCODE_RETURN: return PcKey::Enter;
        case SDL_SCANCODE_LSHIFT: return PcKey::LeftShift;
        case SDL_SCANCODE_NONUSBACKSLASH: return PcKey::NonUsBackslash;
        case SDL_SCANCODE_COMMA: return PcKey::Comma;
        case SDL_SCANCODE_PERIOD: return PcKey::Period;
        case SDL_SCANCODE_SLASH: return PcKey::Slash;
        case SDL_SCANCODE_RSHIFT: return PcKey::RightShift;
        case SDL_SCANCODE_LCTRL: return PcKey::LeftCtrl;
        case SDL_SCANCODE_LGUI: return PcKey::LeftGui;
        case SDL_SCANCODE_LALT: return PcKey::LeftAlt;
        case SDL_SCANCODE_SPACE: return PcKey::Space;
        case SDL_SCANCODE_RALT: return PcKey::RightAlt;
        case SDL_SCANCODE_RGUI: return PcKey::RightGui;
        case SDL_SCANCODE_APPLICATION: return PcKey::Menu;
        case SDL_SCANCODE_RCTRL: return PcKey::RightCtrl;
        case SDL_SCANCODE_INSERT: return PcKey::Insert;
        case SDL_SCANCODE_HOME: return PcKey::Home;
        case SDL_SCANCODE_PAGEUP: return PcKey::PageUp;
        case SDL_SCANCODE_DELETE: return PcKey::Delete;
        case SDL_SCANCODE_END: return PcKey::End;
        case SDL_SCANCODE_PAGEDOWN: return PcKey::PageDown;
        case SDL_SCANCODE_UP: return PcKey::Up;
        case SDL_SCANCODE_LEFT: return PcKey::Left;
        case SDL_SCANCODE_DOWN: return PcKey::Down;
        case SDL_SCANCODE_RIGHT: return PcKey::Right;
        case SDL_SCANCODE_NUMLOCKCLEAR: return PcKey::NumLock;
        case SDL_SCANCODE_KP_DIVIDE: return PcKey::KeypadSlash;
        case SDL_SCANCODE_KP_MULTIPLY: return PcKey::KeypadStar;
        case SDL_SCANCODE_KP_MINUS: return PcKey::KeypadMinus;
        case SDL_SCANCODE_KP_PLUS: return PcKey::KeypadPlus;
        case SDL_SCANCODE_KP_ENTER: return PcKey::KeypadEnter;
        case SDL_SCANCODE_KP_7: return PcKey::Keypad7;
        case SDL_SCANCODE_KP_8: return PcKey::Keypad8;
        case SDL_SCANCODE_KP_9: return PcKey::Keypad9;
        case SDL_SCANCODE_KP_4: return PcKey::Keypad4;
        case SDL_SCANCODE_KP_5: return PcKey::Keypad5;
        case SDL_SCANCODE_KP_6: return PcKey::Keypad6;
        case SDL_SCANCODE_KP_1: return PcKey::Keypad1;
        case SDL_SCANCODE_KP_2: return PcKey::Keypad2;
        case SDL_SCANCODE_KP_3: return PcKey::Keypad3;
        case SDL_SCANCODE_KP_0: return PcKey::Keypad0;
        case SDL_SCANCODE_KP_PERIOD: return PcKey::KeypadPeriod;
        default: return PcKey::None;
    }
}

void set_window_icon(uint32_t window_id, const std::filesystem::path& file) {
    RgbImage icon;
    if (!read_png(file, icon)) return;
    // The icon's transparent background goes with it: 0xAARRGGBB a pixel.
    for (size_t i = 0; i < icon.alpha.size() && i < icon.pixels.size(); ++i)
        icon.pixels[i] = uint32_t(icon.alpha[i]) << 24 | (icon.pixels[i] & 0xFFFFFF);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon.pixels.data(), icon.width, icon.height, 32, icon.width * 4,
        icon.alpha.empty() ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(SDL_GetWindowFromID(window_id), surface);
    SDL_FreeSurface(surface);
}

}  // namespace

struct WindowHost::Impl {
    WindowOptions options;
    window::SdlVideo video;
    window::Display display;
    window::Audio audio;
    window::Gamepads gamepads;
    std::vector<window::PadKeyChange> pad_changes;
    std::unique_ptr<Machine> machine;
    PcKeyboard keyboard;
    KeyScript script;
    size_t next_event = 0;
    uint32_t start_hundredths = 0;
    bool closed = false;
    bool muted = false;
    // A file the program could not create, named in the title until the window closes.
    std::string lost_file;
    bool fullscreen = false;
    bool audio_failed = false;     // the audio device could not be opened: warned once
    bool settings_failed = false;  // the settings file could not be written: warned once
    // The BIOS's own user-tick handler, as the machine starts with it: while it is in the vector a tick
    // has no effect the host must show on time.
    PcInterruptHandler bios_tick_vector = nullptr;

    // Wall time `anchor_wall` corresponds to clock unit `anchor_units`.
    bool anchored = false;
    WallClock::time_point anchor_wall;
    uint64_t anchor_units = 0;

    uint64_t next_service_units = 0;
    uint64_t next_script_units = kNever;
    uint64_t next_audio_units = 0;
    WallClock::time_point next_poll_wall;
    WallClock::time_point next_present_wall;
    bool force_present = true;
    bool present_pending = false;
    uint64_t sleeps = 0;
    std::vector<uint16_t> repeats;

    // ---- Time ----

    void anchor(uint64_t units, WallClock::time_point wall) {
        anchored = true;
        anchor_units = units;
        anchor_wall = wall;
    }

    uint64_t units_at(WallClock::time_point wall) const {
        const double seconds = std::chrono::duration<double>(wall - anchor_wall).count();
        return seconds <= 0 ? anchor_units : anchor_units + units_from_seconds(seconds);
    }

    // The clock unit that wall time has reached; a host that was held up moves the anchor instead of
    // letting the program race.
    uint64_t wall_units(WallClock::time_point wall) {
        const uint64_t now = machine->now_units();
        if (!anchored) anchor(now, wall);
        const uint64_t target = units_at(wall);
        if (target > now + kStallUnits) {
            anchor(now, wall);
            return now;
        }
        return target;
    }

    WallClock::time_point wall_at(uint64_t units) const {
        const double seconds = units >= anchor_units ? seconds_from_units(units - anchor_units) : 0.0;
        return anchor_wall + std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(seconds));
    }

    bool blink_on() const { return machine->now_units() / kBlinkHalfUnits % 2 == 0; }

    // ---- Events and keys ----

    void check_closed() const {
        if (closed) throw ProcessEnded{kExitWindowClosed};
    }

    void push(uint16_t word) { machine->push_key(word); }

    void mute(bool on) {
        muted = on;
        audio.set_muted(on);
        show_title();
    }

    void show_title() {
        std::string title = muted ? "vorth (sound off: F11)" : "vorth";
        if (!lost_file.empty()) title += " - warning: " + lost_file + " could not be saved";
        display.set_title(title.c_str());
    }

    void open_audio() {
        std::string problem;
        if (audio.open(machine->now_cycles(), problem)) {
            audio.set_volume(options.volume);
        } else {
            std::fprintf(stderr, "vorth: no audio device (%s): playing without sound\n", problem.c_str());
            audio_failed = true;
        }
    }

    // F11: sound on and off. Sound switched on in a session that started without it opens the device.
    void switch_sound() {
        if (muted && !audio.active() && !audio_failed) open_audio();
        mute(!muted);
        options.settings.sound = !muted;
        save_settings();
    }

    void switch_fullscreen() {
        display.toggle_fullscreen();
        force_present = true;
        fullscreen = !fullscreen;
        options.settings.fullscreen = fullscreen;
        save_settings();
    }

    // F10: the sharp picture and the CRT look.
    void switch_look() {
        const Look look = display.look() == Look::crt ? Look::sharp : Look::crt;
        display.set_look(look);
        force_present = true;
        options.settings.look = look;
        save_settings();
    }

    void save_settings() {
        if (options.settings_file.empty()) return;
        std::string error;
        if (!write_settings(options.settings_file, options.settings, error) && !settings_failed) {
            std::fprintf(stderr, "vorth: the settings are not kept: %s\n", error.c_str());
            settings_failed = true;
        }
    }

    std::filesystem::path screenshot() {
        std::string error;
        const std::string png = encode_rgb_png(screenshot_image(*machine, blink_on()));
        const std::filesystem::path path =
            png.empty() ? std::filesystem::path() : save_screenshot(machine->config().directory, png, error);
        if (path.empty()) {
            std::fprintf(stderr, "vorth: no screenshot: %s\n", png.empty() ? "out of memory" : error.c_str());
            return {};
        }
        std::fprintf(stderr, "vorth: screenshot %s\n", path.string().c_str());
        return path;
    }

    // Shift+F12: the picture as the window shows it, in its look and at its size.
    std::filesystem::path window_picture() {
        RgbImage window;
        const ViewRect rect = display.picture_rect();
        if (!display.capture(*machine, blink_on(), window) || rect.width <= 0 || rect.height <= 0 ||
            rect.x + rect.width > window.width || rect.y + rect.height > window.height) {
            std::fprintf(stderr, "vorth: no picture of the window: it could not be read\n");
            return {};
        }
        RgbImage image;
        image.width = rect.width;
        image.height = rect.height;
        image.pixels.resize(size_t(rect.width) * size_t(rect.height));
        for (int y = 0; y < rect.height; ++y)
            std::copy_n(&window.pixels[size_t(rect.y + y) * size_t(window.width) + size_t(rect.x)], rect.width,
                        &image.pixels[size_t(y) * size_t(rect.width)]);
        std::string error;
        const std::string png = encode_rgb_png(image);
        const std::filesystem::path path =
            png.empty() ? std::filesystem::path() : save_screenshot(machine->config().directory, png, error, "window");
        if (path.empty()) {
            std::fprintf(stderr, "vorth: no picture of the window: %s\n", png.empty() ? "out of memory" : error.c_str());
            return {};
        }
        std::fprintf(stderr, "vorth: picture of the window %s\n", path.string().c_str());
        return path;
    }

    // Keys the host takes for itself. They give the program nothing (F11 and F12 have no key word on
    // this PC, and the standard BIOS gives none for Alt+Enter; F10 has one, which the program never reads).
    bool host_key(const SDL_KeyboardEvent& key) {
        const SDL_Scancode code = key.keysym.scancode;
        const bool alt = key.keysym.mod & KMOD_ALT, ctrl = key.keysym.mod & KMOD_CTRL,
                   shift = key.keysym.mod & KMOD_SHIFT;
        if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && alt) {
            if (key.type == SDL_KEYDOWN && !key.repeat) switch_fullscreen();
            return true;
        }
        if (code == SDL_SCANCODE_F10) {
            if (key.type == SDL_KEYDOWN && !key.repeat) switch_look();
            return true;
        }
        if (code == SDL_SCANCODE_F11) {
            if (key.type == SDL_KEYDOWN && !key.repeat) switch_sound();
            return true;
        }
        if (code == SDL_SCANCODE_F12) {
            if (key.type == SDL_KEYDOWN && !key.repeat) {
                if (ctrl)
                    closed = true;
                else if (shift)
                    window_picture();
                else
                    screenshot();
            }
            return true;
        }
        return false;
    }

    void key_change(PcKey key, bool down) {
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
            case SDL_QUIT:
                closed = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.windowID != display.window_id()) break;
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: closed = true; break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: keyboard.release_all(); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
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
                const PcKey pc_key = pc_key_from_scancode(key.keysym.scancode);
                if (pc_key == PcKey::None) break;
                // The lock states follow the host's, which its keyboard lights show.
                if (key.type == SDL_KEYDOWN && pc_key != PcKey::NumLock && pc_key != PcKey::CapsLock) {
                    keyboard.set_num_lock(key.keysym.mod & KMOD_NUM);
                    keyboard.set_caps_lock(key.keysym.mod & KMOD_CAPS);
                }
                key_change(pc_key, key.type == SDL_KEYDOWN);
                break;
            }
            default:
                break;
        }
    }

    void poll_events() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        if (window::x11_window_lost()) closed = true;
        next_poll_wall = WallClock::now() + kPollInterval;
    }

    void deliver_script() {
        const uint64_t now = machine->now_units();
        while (next_event < script.events.size() && script.events[next_event].units <= now) {
            const KeyScriptEvent& event = script.events[next_event++];
            if (event.kind == KeyScriptEvent::Kind::key) {
                push(event.word);
            } else {
                std::string error;
                if (!write_png(event.file, snapshot_image(*machine), &error))
                    std::fprintf(stderr, "vorth: %s:%d: %s\n", script.source.c_str(), event.line, error.c_str());
            }
        }
        next_script_units = next_event < script.events.size() ? script.events[next_event].units : kNever;
    }

    void present(WallClock::time_point wall) {
        if (wall < next_present_wall) {
            // Shown less than a refresh ago: look again when the refresh has passed.
            present_pending = true;
            return;
        }
        display.show(*machine, blink_on(), force_present);
        force_present = false;
        // A fading glow is shown again at the next refresh, changed or not.
        present_pending = display.fading();
        next_present_wall = wall + std::chrono::duration_cast<WallClock::duration>(
                                       std::chrono::duration<double>(display.refresh_seconds()));
    }

    // Everything the host does while the program runs: events, repeats, sound, the picture, and sleeping
    // while the clock is ahead of wall time.
    void service() {
        const WallClock::time_point wall = WallClock::now();
        uint64_t reached = wall_units(wall);
        if (wall >= next_poll_wall) poll_events();
        check_closed();
        repeats.clear();
        keyboard.take_repeats(machine->now_cycles(), repeats);
        for (uint16_t word : repeats) push(word);
        if (machine->now_units() >= next_audio_units) {
            const uint64_t ahead_units = machine->now_units() > reached ? machine->now_units() - reached : 0;
            audio.feed(*machine, ahead_units / kUnitsPerCycle);
            next_audio_units = machine->now_units() + kAudioUnits;
        }
        // The picture is shown once the clock has caught up with wall time, so that it shows the moment of
        // its refresh; a clock held behind for longer than a refresh shows what it has. Caught up means
        // within the sleep lead: a program waiting for a key follows wall time a few microseconds behind,
        // and a picture held back for those would keep its wait from ever sleeping.
        const uint64_t now = machine->now_units();
        if (now + kSleepLeadUnits >= reached || reached - now > refresh_units())
            present(wall);
        else
            present_pending = true;
        // More than a millisecond ahead: sleep in event waits until wall time has caught up with the clock,
        // and on to the next refresh when that is later: nothing the program does before then could be
        // seen, and one sleep there replaces the many short ones of a program that computes in small steps
        // (it catches up at once when it wakes). While sound plays the sleep ends at the clock, which the
        // queued sound leads only by a few milliseconds.
        if (now > reached + kSleepLeadUnits) {
            uint64_t until = now;
            if (!audio.busy(*machine)) until = std::clamp(units_at(next_present_wall), now, now + refresh_units());
            while (until > reached) {
                const double ahead = seconds_from_units(until - reached);
                ++sleeps;
                if (SDL_WaitEventTimeout(nullptr, std::max(1, int(ahead * 1000.0 + 0.999)))) poll_events();
                check_closed();
                reached = wall_units(WallClock::now());
            }
        }
        next_service_units = machine->now_units() + kServiceUnits;
    }

    uint64_t refresh_units() const { return units_from_seconds(display.refresh_seconds()); }

    // The program waits for a key: the clock follows wall time, the host sleeps until something is due.
    void wait(Machine& m) {
        service();
        if (m.buffered_keys() > 0) return;
        WallClock::time_point wall = WallClock::now();
        uint64_t reached = wall_units(wall);
        const uint64_t now = m.now_units();
        uint64_t due = next_script_units;
        if (m.tick_vector() != bios_tick_vector) due = std::min(due, m.next_tick_units());
        if (const auto repeat = keyboard.next_repeat_cycle()) due = std::min(due, *repeat * kUnitsPerCycle);
        if (m.video_mode() < 4) due = std::min(due, (now / kBlinkHalfUnits + 1) * kBlinkHalfUnits);
        if (audio.busy(m)) due = std::min(due, now + units_from_seconds(window::Audio::feed_interval_seconds()));
        if (present_pending) due = std::min(due, units_at(next_present_wall));
        due = std::max(due, now + 1);
        if (reached < due) {
            const auto sleep = std::chrono::duration<double, std::milli>(wall_at(due) - wall).count();
            const int ms = std::clamp(int(sleep + 0.999), 1, kLongestWaitMs);
            ++sleeps;
            const bool event = SDL_WaitEventTimeout(nullptr, ms);
            // The clock follows wall time through the sleep; only a hold-up beyond it moves the anchor.
            wall = WallClock::now();
            reached = units_at(wall);
            if (reached > now + units_from_seconds(ms / 1000.0) + kStallUnits) {
                anchor(now, wall);
                reached = now;
            }
            // A picture that was waiting for the refresh shows what the screen held when it was due,
            // even when the sleep ran late: present it before the clock moves on.
            if (present_pending) present(wall);
            if (event) {
                // A key (or another event): bring the clock up to now first, so the key arrives in time.
                if (reached > m.now_units()) m.advance_to_units(std::min(reached, next_script_units));
                poll_events();
                check_closed();
                return;
            }
        }
        // Never past a scripted key: it arrives at exactly its time.
        const uint64_t target = std::min(reached, next_script_units);
        if (target > m.now_units()) m.advance_to_units(target);
    }
};

// ---- The host ----

WindowHost::WindowHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowHost::~WindowHost() = default;

std::unique_ptr<WindowHost> WindowHost::open(const WindowOptions& options, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    if (!options.keys_file.empty() && !load_key_script(options.keys_file, impl->script, error)) return nullptr;
    if (!impl->video.open(error) || !impl->display.open(options, error)) return nullptr;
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
    self.bios_tick_vector = self.machine->tick_vector();
    self.next_script_units = self.script.events.empty() ? kNever : self.script.events.front().units;
    self.fullscreen = options.fullscreen;
    if (options.sound)
        self.open_audio();
    else
        self.mute(true);
    return host;
}

int WindowHost::run(const std::function<int()>& program) {
    Impl& self = *impl_;
    if (self.closed) return kExitWindowClosed;
    self.force_present = true;
    self.next_service_units = 0;
    const int code = self.machine->run(program);
    if (!self.closed) {
        // What the program left on the screen stays in view until the next program draws.
        self.next_present_wall = {};
        self.present(WallClock::now());
    }
    if (!self.options.record_file.empty()) {
        std::string error;
        if (!write_key_record(self.options.record_file, self.start_hundredths, self.machine->received_keys(), error))
            std::fprintf(stderr, "vorth: %s\n", error.c_str());
    }
    return self.closed ? kExitWindowClosed : code;
}

bool WindowHost::closed() const { return impl_->closed; }

Machine& WindowHost::machine() { return *impl_->machine; }

std::filesystem::path WindowHost::take_screenshot() { return impl_->screenshot(); }

void WindowHost::drawable_size(int& width, int& height) const { impl_->display.drawable_size(width, height); }

uint64_t WindowHost::presents() const { return impl_->display.presents(); }

Look WindowHost::look() const { return impl_->display.look(); }

uint64_t WindowHost::sleeps() const { return impl_->sleeps; }

bool WindowHost::capture_window(RgbImage& image) {
    return impl_->display.capture(*impl_->machine, impl_->blink_on(), image);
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

void WindowHost::post_key(PcKey key, bool down, bool alt, bool ctrl, bool shift) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.windowID = impl_->display.window_id();
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        if (pc_key_from_scancode(SDL_Scancode(code)) == key) {
            event.key.keysym.scancode = SDL_Scancode(code);
            break;
        }
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    event.key.keysym.mod = Uint16((alt ? KMOD_LALT : 0) | (ctrl ? KMOD_LCTRL : 0) | (shift ? KMOD_LSHIFT : 0));
    SDL_PushEvent(&event);
}

void WindowHost::post_close() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void WindowHost::clock_advanced(Machine& machine) {
    // Called after every charged step: keep the common case to two comparisons.
    const uint64_t now = machine.now_units();
    if (now >= impl_->next_script_units) impl_->deliver_script();
    if (now < impl_->next_service_units) return;
    impl_->service();
}

std::string WindowHost::title() const { return impl_->display.title(); }

void WindowHost::file_not_created(Machine& machine, std::string_view name, std::string_view reason) {
    std::fprintf(stderr, "%s\n", file_not_created_warning(machine, name, reason).c_str());
    impl_->lost_file = std::string(name);
    impl_->show_title();
}

void WindowHost::wait_for_input(Machine& machine) {
    if (impl_->next_script_units <= machine.now_units()) {
        impl_->deliver_script();
        if (machine.buffered_keys() > 0) return;
    }
    impl_->wait(machine);
}

}  // namespace vorth

// Under the leak checker of a sanitizer build: SDL's D-Bus connection (screensaver, input methods) stays
// with libdbus until the process exits, which is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// The suppression is expected: it is not listed on stderr at exit, where a player's session stays quiet.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
