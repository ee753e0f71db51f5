// web_host.cpp: the web host: the machine in a browser tab, drawn on the page's canvas, played from the
// page's keyboard, heard through Web Audio, paced to wall time, its game directory kept in the browser.
//
// Built with emscripten and ASYNCIFY: where the window host sleeps in an event wait, this host awaits a
// promise of the page (web_page.html's vorthPage), which gives the tab back to the browser until wall time
// has caught up with the clock or a key arrives. The page only queues what happens; the host takes it.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "services/batch_loop.h"
#include "services/game_directory.h"
#include "services/key_script.h"
#include "services/pc_keyboard.h"
#include "services/screen_view.h"
#include "services/speaker_synth.h"
#include "platform/machine.h"
#include "shell/shell.h"

// ---- The page's side (vorthPage in web_page.html) ----

// Tells the page which KeyboardEvent.code stands for which PC key.
EM_JS(void, page_register_key, (const char* code, int key), { vorthPage.keyCodes.set(UTF8ToString(code), key); });
// The oldest key event the page queued: -1 none, -2 the page lost the keyboard (release every key), -3 a
// test asks for a snapshot now (page_take_snapshot_request names it), else
// key | down << 8 | NumLock << 9 | CapsLock << 10.
EM_JS(int, page_take_event, (), { return vorthPage.takeEvent(); });
// Gives the tab back to the browser for `ms` milliseconds, or until a key event arrives (1), or while the
// tab is hidden. Wall time while hidden is not the program's: the host treats it as a hold-up.
EM_ASYNC_JS(int, page_sleep, (int ms), { return await vorthPage.sleep(ms); });
// Shows "click to start" (or that the session has ended) and waits for the click or key that starts one.
EM_ASYNC_JS(void, page_wait_for_start, (int session_ended), { await vorthPage.waitForStart(session_ended); });
// Puts rows [first, end) of the width x height RGBA picture on the canvas (the rest is unchanged).
EM_JS(void, page_present, (const uint8_t* rgba, int width, int height, int first, int end),
      { vorthPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, first, end); });
// Keeps what the canvas shows now under `name`, taken at virtual second `at` (the picture drawn from the
// display as the headless host's snapshots are), for tests.
EM_JS(void, page_snapshot, (const char* name, double at), { vorthPage.snapshot(UTF8ToString(name), at); });
// The name of the oldest snapshot a test asked for, as a malloc'd string.
EM_JS(char*, page_take_snapshot_request, (), {
    const name = vorthPage.takeSnapshotRequest();
    const size = lengthBytesUTF8(name) + 1;
    const pointer = _malloc(size);
    stringToUTF8(name, pointer, size);
    return pointer;
});
// The keys the session received so far, as a key script that replays them exactly (tests replay it in the
// headless host).
EM_JS(void, page_key_record, (const char* text), { vorthPage.keyRecord = UTF8ToString(text); });
// A key word that the keyboard typed into the BIOS buffer (tests follow the keyboard's path with it).
EM_JS(void, page_key_typed, (int word), { vorthPage.keyTyped(word); });
EM_JS(void, page_session_ended, (int status), { vorthPage.sessionEnded(status); });
EM_JS(void, page_message, (const char* text), { vorthPage.message(UTF8ToString(text)); });
// Web Audio: the output's sample rate (0: no sound), the seconds of sound scheduled ahead, and more of it.
EM_JS(int, page_audio_rate, (), { return vorthPage.audioRate(); });
EM_JS(double, page_audio_ahead, (), { return vorthPage.audioAhead(); });
EM_JS(void, page_audio_queue, (const int16_t* samples, int count),
      { vorthPage.queueAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });
// The key script named by the page's address (?keys=FILE), as a malloc'd string; null when there is none.
EM_ASYNC_JS(char*, page_fetch_key_script, (), {
    const text = await vorthPage.keyScript();
    if (text === null) return 0;
    const size = lengthBytesUTF8(text) + 1;
    const pointer = _malloc(size);
    stringToUTF8(text, pointer, size);
    return pointer;
});
// The browser's storage under `path` (IndexedDB): mounted and read in; written back after each run.
EM_ASYNC_JS(int, page_mount_storage, (const char* path), {
    const dir = UTF8ToString(path);
    FS.mkdir(dir);
    try {
        FS.mount(IDBFS, {}, dir);
    } catch (error) {
        return 0;  // no IndexedDB: the directory stays in memory
    }
    return await new Promise(done => FS.syncfs(true, error => done(error ? 0 : 1)));
});
EM_ASYNC_JS(int, page_save_storage, (), {
    return await new Promise(done => FS.syncfs(false, error => done(error ? 0 : 1)));
});
// True once after the player asked the page to forget the saved progress.
EM_JS(int, page_take_reset_request, (), { return vorthPage.takeResetRequest(); });

namespace vorth {
namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
constexpr const char* kGameDirectory = "/vorth";
constexpr const char* kDataDirectory = "/data";

// How often the fast path looks at wall time, in virtual time.
const uint64_t kServiceUnits = units_from_seconds(0.0005);
// The clock may run this far ahead of wall time before the host sleeps.
const uint64_t kSleepLeadUnits = units_from_seconds(0.001);
// When wall time runs this far ahead (the tab was held up or hidden), the clock is not raced to catch up.
const uint64_t kStallUnits = units_from_seconds(0.1);
// A program that computes without ever getting ahead of wall time still gives the tab back this often.
constexpr double kLongestBusyMs = 50;
// Sound is rendered in pieces of this much virtual time, and kept this far ahead of the output.
const uint64_t kAudioUnits = units_from_seconds(0.005);
constexpr double kAudioFeedSeconds = 0.02;
constexpr double kAudioLatencySeconds = 0.08;
// Cursor and blinking characters of text mode: 16 display frames on, 16 off.
const uint64_t kBlinkHalfUnits = units_from_seconds(16.0 / 60.0);
// A display refresh; the longest sleep in a wait for a key.
constexpr double kRefreshMs = 1000.0 / 60.0;
constexpr int kLongestWaitMs = 500;

struct KeyCode {
    const char* code;
    PcKey key;
};

// KeyboardEvent.code of every key the program can have. F11, F12 and the system keys (Meta) are the
// browser's and never reach the program.
constexpr KeyCode kKeyCodes[] = {
    {"Escape", PcKey::Escape}, {"F1", PcKey::F1}, {"F2", PcKey::F2}, {"F3", PcKey::F3}, {"F4", PcKey::F4},
    {"F5", PcKey::F5}, {"F6", PcKey::F6}, {"F7", PcKey::F7}, {"F8", PcKey::F8}, {"F9", PcKey::F9},
    {"F10", PcKey::F10}, {"PrintScreen", PcKey::PrintScreen}, {"ScrollLock", PcKey::ScrollLock},
    {"Pause", PcKey::Pause}, {"Backquote", PcKey::Backquote}, {"Digit1", PcKey::Digit1},
    {"Digit2", PcKey::Digit2}, {"Digit3", PcKey::Digit3}, {"Digit4", PcKey::Digit4}, {"Digit5", PcKey::Digit5},
    {"Digit6", PcKey::Digit6}, {"Digit7", PcKey::Digit7}, {"Digit8", PcKey::Digit8}, {"Digit9", PcKey::Digit9},
    {"Digit0", PcKey::Digit0}, {"Minus", PcKey::Minus}, {"Equal", PcKey::Equals},
    {"Backspace", PcKey::Backspace}, {"Tab", PcKey::Tab}, {"KeyQ", PcKey::Q}, {"KeyW", PcKey::W},
    {"KeyE", PcKey::E}, {"KeyR", PcKey::R}, {"KeyT", PcKey::T}, {"KeyY", PcKey::Y}, {"KeyU", PcKey::U},
    {"KeyI", PcKey::I}, {"KeyO", PcKey::O}, {"KeyP", PcKey::P}, {"BracketLeft", PcKey::LeftBracket},
    {"BracketRight", PcKey::RightBracket}, {"Backslash", PcKey::Backslash}, {"CapsLock", PcKey::CapsLock},
    {"KeyA", PcKey::A}, {"KeyS", PcKey::S}, {"KeyD", PcKey::D}, {"KeyF", PcKey::F}, {"KeyG", PcKey::G},
    {"KeyH", PcKey::H}, {"KeyJ", PcKey::J}, {"KeyK", PcKey::K}, {"KeyL", PcKey::L},
    {"Semicolon", PcKey::Semicolon}, {"Quote", PcKey::Apostrophe}, {"Enter", PcKey::Enter},
    {"ShiftLeft", PcKey::LeftShift}, {"IntlBackslash", PcKey::NonUsBackslash}, {"KeyZ", PcKey::Z},
    {"KeyX", PcKey::X}, {"KeyC", PcKey::C}, {"KeyV", PcKey::V}, {"KeyB", PcKey::B}, {"KeyN", PcKey::N},
    {"KeyM", PcKey::M}, {"Comma", PcKey::Comma}, {"Period", PcKey::Period}, {"Slash", PcKey::Slash},
    {"ShiftRight", PcKey::RightShift}, {"ControlLeft", PcKey::LeftCtrl}, {"AltLeft", PcKey::LeftAlt},
    {"Space", PcKey::Space}, {"AltRight", PcKey::RightAlt}, {"ContextMenu", PcKey::Menu},
    {"ControlRight", PcKey::RightCtrl}, {"Insert", PcKey::Insert}, {"Home", PcKey::Home},
    {"PageUp", PcKey::PageUp}, {"Delete", PcKey::Delete}, {"End", PcKey::End}, {"PageDown", PcKey::PageDown},
    {"ArrowUp", PcKey::Up}, {"ArrowLeft", PcKey::Left}, {"ArrowDown", PcKey::Down},
    {"ArrowRight", PcKey::Right}, {"NumLock", PcKey::NumLock}, {"NumpadDivide", PcKey::KeypadSlash},
    {"NumpadMultiply", PcKey::KeypadStar}, {"NumpadSubtract", PcKey::KeypadMinus},
    {"NumpadAdd", PcKey::KeypadPlus}, {"NumpadEnter", PcKey::KeypadEnter}, {"Numpad7", PcKey::Keypad7},
    {"Numpad8", PcKey::Keypad8}, {"Numpad9", PcKey::Keypad9}, {"Numpad4", PcKey::Keypad4},
    {"Numpad5", PcKey::Keypad5}, {"Numpad6", PcKey::Keypad6}, {"Numpad1", PcKey::Keypad1},
    {"Numpad2", PcKey::Keypad2}, {"Numpad3", PcKey::Keypad3}, {"Numpad0", PcKey::Keypad0},
    {"NumpadDecimal", PcKey::KeypadPeriod},
};

// What the canvas shows now, to present only when the display changed.
struct ShownDisplay {
    bool valid = false;
    std::array<uint8_t, kScreenBytes> screen{};
    uint64_t generation = 0;
    uint8_t mode = 0, colour_select = 0;
    int cursor_row = 0, cursor_column = 0;
    bool blink = false;

    bool same(const Machine& machine, bool blink_on) const {
        // Only text mode blinks.
        const bool blinks = machine.video_mode() < 4;
        return valid && generation == machine.display_generation() && mode == machine.video_mode() &&
               colour_select == machine.colour_select() && cursor_row == machine.cursor_row() &&
               cursor_column == machine.cursor_column() && (!blinks || blink == blink_on) &&
               std::memcmp(screen.data(), machine.screen(), screen.size()) == 0;
    }
    void remember(const Machine& machine, bool blink_on) {
        valid = true;
        std::memcpy(screen.data(), machine.screen(), screen.size());
        generation = machine.display_generation();
        mode = machine.video_mode();
        colour_select = machine.colour_select();
        cursor_row = machine.cursor_row();
        cursor_column = machine.cursor_column();
        blink = blink_on;
    }
};

class WebHost final : public MachineHost {
public:
    WebHost(const KeyScript& script, uint32_t start_hundredths) : script_(script), start_hundredths_(start_hundredths) {
        MachineConfig config;
        config.directory = kGameDirectory;
        config.start_hundredths = start_hundredths;
        machine_ = std::make_unique<Machine>(config, this);
        bios_tick_vector_ = machine_->tick_vector();
        next_script_units_ = script_.events.empty() ? kNever : script_.events.front().units;
        if (const int rate = page_audio_rate(); rate > 0) synth_.emplace(rate, machine_->now_cycles());
    }

    int run(const std::function<int()>& program) {
        shown_.valid = false;
        next_service_units_ = 0;
        const int code = machine_->run(program);
        // What the program left on the screen stays in view until the next program draws.
        present(true);
        return code;
    }

    void clock_advanced(Machine& machine) override {
        // Called after every charged step: keep the common case to two comparisons.
        const uint64_t now = machine.now_units();
        if (now >= next_script_units_) deliver_script();
        if (now < next_service_units_) return;
        service();
    }

    void wait_for_input(Machine& machine) override {
        if (next_script_units_ <= machine.now_units()) {
            deliver_script();
            if (machine.buffered_keys() > 0) return;
        }
        wait(machine);
    }

private:
    // ---- Wall time ----

    void anchor(uint64_t units, double wall_ms) {
        anchor_units_ = units;
        anchor_ms_ = wall_ms;
        anchored_ = true;
    }

    uint64_t units_at(double wall_ms) const {
        return wall_ms <= anchor_ms_ ? anchor_units_ : anchor_units_ + units_from_seconds((wall_ms - anchor_ms_) / 1000.0);
    }

    double wall_at(uint64_t units) const {
        return anchor_ms_ + (units >= anchor_units_ ? seconds_from_units(units - anchor_units_) * 1000.0 : 0.0);
    }

    // The clock unit that wall time has reached; after a hold-up the anchor moves instead of letting the
    // program race.
    uint64_t wall_units(double wall_ms) {
        const uint64_t now = machine_->now_units();
        if (!anchored_) anchor(now, wall_ms);
        const uint64_t target = units_at(wall_ms);
        if (target > now + kStallUnits) {
            anchor(now, wall_ms);
            return now;
        }
        return target;
    }

    bool blink_on() const { return machine_->now_units() / kBlinkHalfUnits % 2 == 0; }

    // Gives the tab back to the browser; true when a key event woke it.
    bool sleep(int ms) {
        const bool woken = page_sleep(ms) != 0;
        last_yield_ms_ = emscripten_get_now();
        return woken;
    }

    // ---- Keys ----

    void poll_events() {
        for (int event = page_take_event(); event != -1; event = page_take_event()) {
            if (event == -2) {
                keyboard_.release_all();
                continue;
            }
            if (event == -3) {
                snapshot_on_request();
                continue;
            }
            const auto key = PcKey(event & 0xFF);
            const bool down = event & 0x100;
            std::optional<uint16_t> word;
            if (down) {
                // The lock states follow the host's, which its keyboard lights show.
                if (key != PcKey::NumLock && key != PcKey::CapsLock) {
                    keyboard_.set_num_lock(event & 0x200);
                    keyboard_.set_caps_lock(event & 0x400);
                }
                word = keyboard_.press(key, machine_->now_cycles());
            } else {
                word = keyboard_.release(key);
            }
            if (word) type(*word);
        }
    }

    // A snapshot a test asked for, with the record of the keys that led to it.
    void snapshot_on_request() {
        char* name = page_take_snapshot_request();
        draw(true);
        page_snapshot(name, seconds_from_units(machine_->now_units()));
        std::free(name);
        page_key_record(format_key_record(start_hundredths_, machine_->received_keys()).c_str());
    }

    void type(uint16_t word) {
        if (machine_->push_key(word)) page_key_typed(word);
    }

    void deliver_script() {
        const uint64_t now = machine_->now_units();
        const auto& events = script_.events;
        while (next_event_ < events.size() && events[next_event_].units <= now) {
            const KeyScriptEvent& event = events[next_event_++];
            if (event.kind == KeyScriptEvent::Kind::key) {
                machine_->push_key(event.word);
            } else {
                // Snapshots show the display as the headless host's do: text mode with its cursor on.
                draw(true);
                page_snapshot(event.file.c_str(), seconds_from_units(now));
            }
        }
        next_script_units_ = next_event_ < events.size() ? events[next_event_].units : kNever;
    }

    // ---- Picture and sound ----

    void draw(bool blink) {
        render_display(*machine_, blink, indices_, picture_);
        const int width = picture_.width, height = picture_.height;
        // Only the rows that changed go to the canvas (all of them after a change of size).
        const bool resized = width != shown_width_ || height != shown_height_;
        rgba_.resize(picture_.pixels.size());
        int first = resized ? 0 : height, end = resized ? height : 0;
        for (int y = 0; y < height; ++y) {
            bool changed = false;
            for (size_t i = size_t(y) * size_t(width), last = i + size_t(width); i < last; ++i) {
                const uint32_t rgb = picture_.pixels[i];
                const uint32_t pixel = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
                changed = changed || rgba_[i] != pixel;
                rgba_[i] = pixel;
            }
            if (changed) {
                first = std::min(first, y);
                end = y + 1;
            }
        }
        shown_width_ = width;
        shown_height_ = height;
        if (first < end)
            page_present(reinterpret_cast<const uint8_t*>(rgba_.data()), width, height, first, end);
        shown_.remember(*machine_, blink);
    }

    // Shows the display when it changed, at most once a refresh (a change within the refresh waits for
    // it: present_pending_).
    void present(bool now = false) {
        const double wall = emscripten_get_now();
        if (!now && wall < next_present_ms_) {
            present_pending_ = true;
            return;
        }
        present_pending_ = false;
        const bool blink = blink_on();
        if (shown_.same(*machine_, blink)) return;
        draw(blink);
        next_present_ms_ = wall + kRefreshMs;
    }

    bool audio_busy() const {
        return synth_ && (machine_->speaker_on() || page_audio_ahead() > 0);
    }

    void feed_audio() {
        if (!synth_) {
            machine_->forget_speaker_before(machine_->now_cycles());
            return;
        }
        samples_.clear();
        synth_->render(machine_->speaker_changes(), machine_->now_cycles(), samples_);
        machine_->forget_speaker_before(synth_->rendered_cycle());
        if (samples_.empty()) return;
        const double ahead = page_audio_ahead();
        const bool silent = std::all_of(samples_.begin(), samples_.end(), [](int16_t s) { return s == 0; });
        // Nothing to hear and nothing playing: the output plays its own silence.
        if (silent && ahead <= 0) return;
        // The output has fallen far behind the clock: let it catch up.
        if (ahead > 4 * kAudioLatencySeconds) return;
        // Starting, or the tab was held up and the sound ran low: lead with silence up to the latency.
        const double rate = synth_->sample_rate_hz();
        if (ahead < kAudioLatencySeconds / 4) {
            const auto lead = size_t(std::max(0.0, (kAudioLatencySeconds - ahead) * rate) );
            if (lead > samples_.size()) samples_.insert(samples_.begin(), lead - samples_.size(), int16_t(0));
        }
        page_audio_queue(samples_.data(), int(samples_.size()));
    }

    // ---- Pacing ----

    // Everything the host does while the program runs: keys, repeats, sound, the picture, and giving the
    // tab back while the clock is ahead of wall time.
    void service() {
        const double wall = emscripten_get_now();
        uint64_t reached = wall_units(wall);
        repeats_.clear();
        keyboard_.take_repeats(machine_->now_cycles(), repeats_);
        for (uint16_t word : repeats_) type(word);
        if (machine_->now_units() >= next_audio_units_) {
            feed_audio();
            next_audio_units_ = machine_->now_units() + kAudioUnits;
        }
        present();
        if (machine_->now_units() > reached + kSleepLeadUnits) {
            // More than a millisecond ahead: sleep until wall time has caught up with the clock.
            while (machine_->now_units() > reached) {
                const double ahead_ms = seconds_from_units(machine_->now_units() - reached) * 1000.0;
                sleep(std::max(1, int(ahead_ms + 0.999)));
                poll_events();
                reached = wall_units(emscripten_get_now());
            }
        } else if (wall - last_yield_ms_ > kLongestBusyMs) {
            // Behind wall time: the page still gets its turn (keys, drawing) now and then.
            sleep(0);
            poll_events();
        }
        next_service_units_ = machine_->now_units() + kServiceUnits;
    }

    // The program waits for a key: the clock follows wall time, the tab sleeps until something is due.
    void wait(Machine& m) {
        service();
        if (m.buffered_keys() > 0) return;
        double wall = emscripten_get_now();
        uint64_t reached = wall_units(wall);
        const uint64_t now = m.now_units();
        uint64_t due = next_script_units_;
        if (m.tick_vector() != bios_tick_vector_) due = std::min(due, m.next_tick_units());
        if (const auto repeat = keyboard_.next_repeat_cycle()) due = std::min(due, *repeat * kUnitsPerCycle);
        if (m.video_mode() < 4) due = std::min(due, (now / kBlinkHalfUnits + 1) * kBlinkHalfUnits);
        if (audio_busy()) due = std::min(due, now + units_from_seconds(kAudioFeedSeconds));
        if (present_pending_) due = std::min(due, units_at(next_present_ms_));
        due = std::max(due, now + 1);
        if (reached < due) {
            const double sleep_ms = wall_at(due) - wall;
            const int ms = std::clamp(int(sleep_ms + 0.999), 1, kLongestWaitMs);
            const bool event = sleep(ms);
            // The clock follows wall time through the sleep; only a hold-up beyond it (a hidden tab)
            // moves the anchor.
            wall = emscripten_get_now();
            reached = units_at(wall);
            if (reached > now + units_from_seconds(ms / 1000.0) + kStallUnits) {
                anchor(now, wall);
                reached = now;
            }
            if (present_pending_) present();
            if (event) {
                // A key: bring the clock up to now first, so that the key arrives in time.
                if (reached > m.now_units()) m.advance_to_units(std::min(reached, next_script_units_));
                poll_events();
                return;
            }
        }
        // Never past a scripted key: it arrives at exactly its time.
        const uint64_t target = std::min(reached, next_script_units_);
        if (target > m.now_units()) m.advance_to_units(target);
    }

    std::unique_ptr<Machine> machine_;
    PcInterruptHandler bios_tick_vector_ = nullptr;
    PcKeyboard keyboard_;
    std::vector<uint16_t> repeats_;

    const KeyScript& script_;
    const uint32_t start_hundredths_;
    size_t next_event_ = 0;
    uint64_t next_script_units_ = kNever;

    bool anchored_ = false;
    uint64_t anchor_units_ = 0;
    double anchor_ms_ = 0;
    uint64_t next_service_units_ = 0;
    double last_yield_ms_ = 0;

    ShownDisplay shown_;
    bool present_pending_ = false;
    double next_present_ms_ = 0;
    std::vector<uint8_t> indices_;
    DisplayPicture picture_;
    std::vector<uint32_t> rgba_;
    int shown_width_ = 0, shown_height_ = 0;

    std::optional<SpeakerSynth> synth_;
    std::vector<int16_t> samples_;
    uint64_t next_audio_units_ = 0;
};

// Forgets everything the player's directory holds (the qualification file, the player's files); the data
// files come back from the build.
void clear_game_directory() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kGameDirectory, error))
        std::filesystem::remove_all(entry.path(), error);
}

// The page's key script, if its address names one; false (with a message on the page) when it is bad.
bool read_page_key_script(KeyScript& script) {
    char* text = page_fetch_key_script();
    if (!text) return true;
    std::string error;
    const bool parsed = parse_key_script(text, "keys", script, error);
    std::free(text);
    if (!parsed) page_message(error.c_str());
    return parsed;
}

}  // namespace
}  // namespace vorth

int main() {
    using namespace vorth;
    for (const KeyCode& key : kKeyCodes) page_register_key(key.code, int(key.key));

    const bool stored = page_mount_storage(kGameDirectory) != 0;
    if (!stored) page_message("The browser keeps no storage for this page: progress is not saved.");
    if (page_take_reset_request()) clear_game_directory();
    std::string error;
    std::vector<std::string> warnings;
    const bool prepared = prepare_game_directory(kGameDirectory, kDataDirectory, error, warnings);
    for (const std::string& warning : warnings) page_message(warning.c_str());
    if (!prepared) {
        page_message(error.c_str());
        return 1;
    }
    if (stored) page_save_storage();

    KeyScript script;
    if (!read_page_key_script(script)) return 1;
    for (bool ended = false;; ended = true) {
        page_wait_for_start(ended);
        WebHost host(script, script.start_hundredths.value_or(0));
        const int status = run_batch_loop(
            [&](const std::function<int()>& program) {
                const int code = host.run(program);
                // A passed training mission stays passed after a reload.
                if (stored && !page_save_storage()) page_message("Progress could not be saved in the browser.");
                return code;
            },
            vorth::main);
        page_session_ended(status);
        // A key script plays only the first session.
        script.events.clear();
    }
}
