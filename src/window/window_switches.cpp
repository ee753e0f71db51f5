// window_switches.cpp: the player's switches of a window session (sound, fullscreen, the look, the speed), kept in
// the settings file, and the window's title that shows them.
#include <cstdio>

#include "services/pacer.h"
#include "window/window_sdl.h"

namespace vorth::window {

void Switches::start(uint64_t start_cycle) {
    if (options_.sound)
        open_audio(start_cycle);
    else
        mute(true);
}

// A failure leaves `muted_` alone, so the title does not say that sound is off; `audio_failed_`
// keeps F11 from trying the device again.
void Switches::open_audio(uint64_t cycle) {
    std::string problem;
    if (audio_.open(cycle, problem)) {
        audio_.set_volume(options_.volume);
    } else {
        std::fprintf(stderr, "vorth: no audio device (%s): playing without sound\n", problem.c_str());
        audio_failed_ = true;
    }
}

void Switches::mute(bool on) {
    muted_ = on;
    audio_.set_muted(on);
    show_title();
}

void Switches::show_title() {
    std::string title = muted_ ? "vorth (sound off: F11)" : "vorth";
    if (options_.speed < 100) title += " - slow motion " + std::to_string(options_.speed) + " % (F9)";
    if (run_state_ == RunMark::rewinding) title += " - << rewinding (let go of Backspace to play on)";
    if (run_state_ == RunMark::paused) title += " - paused: press a key";
    if (run_state_ == RunMark::fast) title += " - >> fast-forward";
    if (!lost_file_.empty()) title += " - warning: " + lost_file_ + " could not be saved";
    display_.set_title(title.c_str());
}

void Switches::switch_sound(uint64_t now_cycle) {
    if (muted_ && !audio_.active() && !audio_failed_) open_audio(now_cycle);
    mute(!muted_);
    options_.settings.sound = !muted_;
    save_settings("sound");
}

void Switches::switch_fullscreen() {
    if (!display_.toggle_fullscreen()) return;  // nothing changed, so nothing is remembered
    options_.settings.fullscreen = display_.fullscreen();
    save_settings("fullscreen");
}

void Switches::switch_look() {
    const Look look = display_.look() == Look::crt ? Look::sharp : Look::crt;
    display_.set_look(look);
    options_.settings.look = look;
    save_settings("look");
}

void Switches::switch_speed() {
    options_.speed = next_slow_motion_percent(options_.speed);
    options_.settings.speed = options_.speed;
    show_title();
    save_settings("speed");
}

void Switches::show_run_state(RunMark mark) {
    run_state_ = mark;
    show_title();
}

void Switches::file_not_saved(std::string_view name) {
    // Copied, as the title is rebuilt later from it; a second name replaces the first.
    lost_file_ = std::string(name);
    show_title();
}

// Only the switched setting's line changes, in the file as it is now: what the player edited meanwhile,
// or another window remembered, stays.
void Switches::save_settings(const char* name) {
    if (options_.settings_file.empty()) return;
    std::string error;
    if (!write_setting(options_.settings_file, name, options_.settings, error) && !settings_failed_) {
        std::fprintf(stderr, "vorth: the settings are not kept: %s\n", error.c_str());
        settings_failed_ = true;
    }
}

}  // namespace vorth::window
