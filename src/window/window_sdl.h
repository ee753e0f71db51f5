// window_sdl.h: the SDL side of the window host (window and picture, audio device), private to its files.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/crt_look.h"
#include "services/run_marks.h"
#include "services/screen_tracker.h"
#include "services/screen_view.h"
#include "services/speaker_synth.h"
#include "window/window_host.h"

namespace vorth::window {

bool x11_window_lost();
// The status the process ends with when a lost display keeps the session from ending by itself (the
// closed window's, or the batch loop's 0).
void set_lost_display_status(int status);

// A window lost to the X server (see watch_x11_connection) is not taken down: SDL would wait for the server
// to confirm it, which it never does.
struct SdlDeleter {
    void operator()(SDL_Window* window) const {
        if (!x11_window_lost()) SDL_DestroyWindow(window);
    }
    void operator()(SDL_Renderer* renderer) const {
        if (!x11_window_lost()) SDL_DestroyRenderer(renderer);
    }
    void operator()(SDL_Texture* texture) const {
        if (!x11_window_lost()) SDL_DestroyTexture(texture);
    }
};
using WindowPointer = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPointer = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePointer = std::unique_ptr<SDL_Texture, SdlDeleter>;

// SDL with its video subsystem, initialised for the lifetime of the object.
class SdlVideo {
public:
    SdlVideo() = default;
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    bool open(std::string& error);

private:
    bool open_ = false;
};

// Makes the loss of the X display's connection, or of the window to another client, end the session as a
// closed window does (nothing for other video drivers); x11_window_lost() tells when it happened.
void watch_x11_connection(SDL_Window* window);
// The window's size as its X server has it (which SDL's own size may not follow: a fullscreen request that
// no window manager granted); false for other video drivers.
bool x11_window_size(SDL_Window* window, int& width, int& height);
// Whether the window can be made fullscreen: false on an X display without a window manager to do it
// (true for other video drivers).
bool x11_fullscreen_possible(SDL_Window* window);
// In the sanitizer build: keeps the GL driver that a renderer loaded mapped until the process ends.
void keep_gl_driver_loaded();

// The window and what it shows.
class Display {
public:
    bool open(const WindowOptions& options, std::string& error);
    // Shows the machine's display when it differs from what was shown last (or when `force`). True when
    // it presented or tried to (false: nothing changed, or there is nowhere to draw).
    bool show(const Machine& machine, bool blink_on, bool force);
    // Shows the display now and reads back the whole window as the player sees it. Straight into the
    // window's image only what changed is drawn first, so the image read is the one built up frame by frame.
    // `with_mark` false: the mark is left out of the image (and drawn again at the next show).
    bool capture(const Machine& machine, bool blink_on, RgbImage& image, bool with_mark = true);
    void set_window_size(int width, int height) { SDL_SetWindowSize(window_.get(), width, height); }
    // Desktop fullscreen on or off. False when it cannot be had (an X display without a window manager):
    // the window stays as it is.
    bool toggle_fullscreen();
    bool fullscreen() const;
    // Makes SDL's idea of the window's size, and so the picture's, the size the window has (asked after a
    // switch and on every size event).
    void follow_window_size();
    // The look of the picture; a change redraws the whole window at the next show.
    void set_look(Look look);
    Look look() const { return look_; }
    // True while the CRT look's phosphor still fades: show again at the next refresh.
    bool fading() const { return look_ == Look::crt && crt_.fading(); }
    // A small mark over a corner of the window (services/run_marks.h): rewinding, paused, slow motion,
    // fast-forward. Shown from the next picture on, which is drawn whole.
    void set_mark(RunMark mark) {
        if (mark != mark_) shown_.forget();
        mark_ = mark;
    }
    // Where the picture is in the window now.
    ViewRect picture_rect() const;
    // The renderer lost its textures: make them anew at the next show.
    void lost() {
        texture_.reset();
        shown_.forget();
    }
    void set_title(const char* title);
    std::string title() const;
    void drawable_size(int& width, int& height) const;
    uint32_t window_id() const { return SDL_GetWindowID(window_.get()); }
    // The display's refresh period (1/60 s when it is unknown).
    double refresh_seconds() const { return refresh_seconds_; }
    uint64_t presents() const { return presents_; }

private:
    void remember(const Machine& machine, bool blink_on, const ViewRect& rect) {
        shown_.remember(machine, blink_on);
        shown_rect_ = rect;
    }
    // Draws the display letterboxed into the renderer's back buffer: all of it when `whole`, else (with the
    // software renderer, whose back buffer is the window's own image and keeps its contents) only the rows
    // that changed.
    bool draw(const Machine& machine, bool blink_on, const ViewRect& rect, bool whole);
    // The same straight into the window's own image, which then goes to the screen band by band; unless
    // `whole`, display rows [first, end) and pixel columns [first_column, end_column) are the only ones
    // that may have changed.
    bool draw_to_surface(const Machine& machine, bool blink_on, const ViewRect& rect, bool whole, int first = 0,
                         int end = 200, int first_column = 0, int end_column = 640);
    // The window's own image when it takes 0xFFRRGGBB pixels as they are, else null.
    SDL_Surface* window_surface() const;

    WindowPointer window_;
    // Null when the picture goes straight into the window's image (the default without --gpu).
    RendererPointer renderer_;
    TexturePointer texture_;
    bool fullscreen_refused_ = false;  // told once that fullscreen cannot be had
    void refuse_fullscreen();
    bool software_ = false;  // the renderer draws into the window's image, which persists between frames
    int scale_ = 0;
    Look look_ = Look::sharp;
    RunMark mark_ = RunMark::none;
    // Draws the mark over what is in the window's image, or the renderer's back buffer; the area it
    // covers is added to `changed`.
    void draw_mark(SDL_Surface* surface, const ViewRect& picture, std::vector<SDL_Rect>* changed);
    double refresh_seconds_ = 1.0 / 60.0;
    uint64_t presents_ = 0;

    // The texture: the picture at the size it has in the window, copied pixel for pixel.
    int texture_width_ = 0, texture_height_ = 0;
    AreaScaler scaler_;
    CrtLook crt_;  // in place of the scaler in the CRT look

    // What is on the window now, and where.
    ScreenTracker shown_;
    ViewRect shown_rect_;

    std::vector<uint8_t> indices_;
    DisplayPicture picture_;
};

// The audio device, played from the machine's speaker timeline by SDL's audio thread. The game's thread
// only hands over the speaker's changes and where its clock stands against wall time; the audio thread
// renders each buffer when the device asks for it, a few milliseconds behind the clock, so the game's
// thread never wakes for sound. The device stays open the whole session: through a silence the audio
// thread is held (it sleeps on SDL's device lock instead of waking a hundred times a second to play
// nothing, and a sound server sees an idle stream), and let go when the speaker next sounds. Nothing is
// dropped while a device is slow to start or stalls: the sound then comes late, and the lost time is made
// up in the next silence.
class Audio {
public:
    using WallClock = std::chrono::steady_clock;

    Audio() = default;
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;
    // Opens the default device; false with a message when there is none.
    bool open(uint64_t start_cycle, std::string& error);
    bool active() const { return device_ != 0; }
    // Hands the speaker's new changes to the audio thread, `ahead_cycles` being how far the clock runs ahead
    // of wall time (0 when it is behind); drops what the machine no longer needs. Cheap when nothing
    // changed: the host calls it at every service.
    void feed(Machine& machine, uint64_t ahead_cycles);
    // The device takes its sound itself: the host never needs to wake for it.
    bool busy(const Machine&) const { return false; }
    static constexpr double feed_interval_seconds() { return 0.005; }
    void set_muted(bool muted) { muted_.store(muted); }
    // The machine's clock was put elsewhere (a rewind): what was handed over is dropped at once, and sound
    // goes on from `cycle` with the speaker as it is there.
    void restart(uint64_t cycle);
    // The speed of play (see Pacer::set_speed), from machine cycle `cycle` on: below 1 the sound is spread
    // out in wall time at its own pitch (a tone is the tone the program set, held longer), above 1
    // (fast-forward) it is silent. Sound goes on from `cycle` as after a restart.
    void set_speed(double speed, uint64_t cycle);
    // The loudness, 0..100 percent of the full level.
    void set_volume(int percent) { volume_.store(percent); }
    int device_buffer_samples() const { return buffer_samples_; }
    int rate_hz() const { return rate_hz_; }
    // What the latency benchmark and the tests read: when the sample of machine cycle `cycle` went to the
    // device (nothing when it has not yet, or too long ago), how many changes came too late for their own
    // moment (they sound at once instead), whether the audio thread is held through a silence.
    std::optional<WallClock::time_point> rendered_at(uint64_t cycle) const;
    uint64_t late_changes() const;
    bool held() const { return held_; }

private:
    static void callback(void* self, Uint8* stream, int bytes);
    void render(int16_t* out, int count);
    void hold(bool on);

    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    int rate_hz_ = 48000;
    int buffer_samples_ = 0;
    double cycles_per_sample_ = 0;
    std::atomic<bool> muted_{false};
    std::atomic<int> volume_{100};

    // The game's thread: what it has handed over, and whether it holds the audio thread.
    size_t handed_ = 0;               // changes of the machine's timeline handed over
    uint64_t last_change_cycle_ = 0;  // the newest change handed over
    bool held_ = false;
    std::optional<uint64_t> restarted_;  // restart(cycle) was called: the next feed starts anew there
    // The speed of play, and the machine cycle from which it holds, where the sound's clock (the cycles
    // the audio thread renders, at the PIT's rate in wall time) meets the machine's.
    double speed_ = 1.0;
    uint64_t pace_cycle_ = 0;
    double sound_cycle(uint64_t cycle) const;

    // Shared with the audio thread, under `mutex_`.
    mutable std::mutex mutex_;
    std::vector<SpeakerChange> inbox_;
    bool restart_ = false;  // the audio thread drops its timeline and starts anew where the clock is
    // Wall time `wall_anchor_` corresponds to machine cycle `cycle_anchor_` (the clock's pace).
    bool anchored_ = false;
    uint64_t cycle_anchor_ = 0;
    WallClock::time_point wall_anchor_;
    struct Rendered {
        WallClock::time_point wall;
        uint64_t first_cycle = 0, end_cycle = 0;
    };
    std::array<Rendered, 64> rendered_{};  // the last buffers rendered, a ring
    size_t next_rendered_ = 0;
    uint64_t late_ = 0;

    // The audio thread's own.
    std::optional<SpeakerSynth> synth_;
    uint64_t synth_start_ = 0;  // the machine cycle of the synthesiser's first sample
    std::vector<SpeakerChange> timeline_;
    std::vector<int16_t> samples_;
};

// The player's switches of a session (Alt+Enter fullscreen, F10 the look, F11 sound), each kept in the
// settings file when it changes, and the window's title, which shows the sound's state and the run's
// (rewinding, paused) and names a file the program could not create.
class Switches {
public:
    // `options` (whose settings the switches change), `display` and `audio` outlive the switches.
    Switches(WindowOptions& options, Display& display, Audio& audio)
        : options_(options), display_(display), audio_(audio) {}
    // Sound as the options ask, the audio device opened at `start_cycle`, or muted.
    void start(uint64_t start_cycle);
    // F11: sound off, or on; a session that started without sound opens the device at `now_cycle`.
    void switch_sound(uint64_t now_cycle);
    // Alt+Enter: desktop fullscreen on or off; where it cannot be had, the window stays as it is (the
    // display says why, once) and nothing is remembered.
    void switch_fullscreen();
    // F10: the sharp picture and the CRT look.
    void switch_look();
    // Keeps the name of a file the program could not create in the title until the window closes.
    void file_not_saved(std::string_view name);
    // F9: the speed of play one step slower, 100, 70, 50 % and round again (from another speed, to the
    // next of those below it).
    void switch_speed();
    int speed_percent() const { return options_.speed; }
    // Shows in the title how the run goes (rewinding, paused where it was left, fast-forward).
    void show_run_state(RunMark mark);

private:
    void open_audio(uint64_t cycle);
    void mute(bool on);
    void show_title();
    void save_settings(const char* name);

    WindowOptions& options_;
    Display& display_;
    Audio& audio_;
    bool muted_ = false;
    bool audio_failed_ = false;     // the audio device could not be opened: warned once
    bool settings_failed_ = false;  // the settings file could not be written: warned once
    RunMark run_state_ = RunMark::none;
    std::string lost_file_;
};

// The PC key at an SDL key position (PcKey::None for a key the PC does not have), and back
// (SDL_SCANCODE_UNKNOWN when no position gives the key).
PcKey pc_key_from_scancode(SDL_Scancode code);
SDL_Scancode scancode_from_pc_key(PcKey key);

// F12: an RGB PNG of the display at 4:3 in the game directory (shotNNNN.png); Shift+F12: the picture as
// the window shows it, in its look and at its size (windowNNNN.png). The path written, or empty with a
// message on stderr.
std::filesystem::path screenshot(const Machine& machine);
std::filesystem::path window_picture(Display& display, const Machine& machine);

}  // namespace vorth::window
