// web_host.cpp: the web host: the machine in a browser tab, drawn on the page's canvas, played from the
// page's keyboard, heard through Web Audio, paced to wall time, its game directory kept in the browser.
//
// Built with emscripten and ASYNCIFY, it runs in a worker of the page (vorth-worker.js), so that the
// page's main thread stays free: where the window host sleeps in an event wait, this host's stack is put
// aside and the worker given back to the browser until vorth-worker.js's vorthPage wakes it, when wall
// time has caught up with the clock or a key arrives from the page; its other waits (the start, the
// storage) await promises. The worker only queues what the page sends; the host takes it.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "services/batch_loop.h"
#include "services/browser_key_codes.h"
#include "services/crt_look.h"
#include "services/game_directory.h"
#include "services/host_keys.h"
#include "services/key_script.h"
#include "services/pacer.h"
#include "services/pc_keyboard.h"
#include "services/resume_file.h"
#include "services/run_record.h"
#include "services/screen_tracker.h"
#include "services/screen_view.h"
#include "services/session.h"
#include "services/speaker_synth.h"
#include "shell/shell.h"

// ---- The page's side (vorthPage in vorth-worker.js) ----

// Tells the page which KeyboardEvent.code stands for which PC key.
EM_JS(void, page_register_key, (const char* code, int key), { vorthPage.registerKey(UTF8ToString(code), key); });
// The oldest key event the page queued: -1 none, -2 the page lost the keyboard (release every key), -3 a
// test asks for a snapshot now (page_take_snapshot_request names it), else
// key | down << 8 | NumLock << 9 | CapsLock << 10.
EM_JS(int, page_take_event, (), { return vorthPage.takeEvent(); });
// Gives the worker back to the browser for `ms` milliseconds, or until a key event arrives (1), or while
// the tab is hidden. Wall time while hidden is not the program's: the host treats it as a hold-up. The page
// calls the wake-up itself, from its timer or event: no promise is settled on the way.
EM_JS(int, page_sleep, (int ms), { return Asyncify.handleSleep(function(wakeUp) { vorthPage.sleep(ms, wakeUp); }); });
// Shows "click to start" (or that the session has ended) and waits for the click or key that starts one.
EM_ASYNC_JS(void, page_wait_for_start, (int session_ended), { await vorthPage.waitForStart(session_ended); });
// Puts rows [first, end) of the width x height RGBA picture on the canvas (the rest is unchanged).
EM_JS(void, page_present, (const uint8_t* rgba, int width, int height, int first, int end),
      { vorthPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, first, end); });
// The size in device pixels the page shows the CRT look at, as width << 16 | height; 0 while it shows the
// sharp picture.
EM_JS(int, page_crt_size, (), { return vorthPage.crtSize(); });
// Puts columns [left, right) of rows [first, end) of the CRT picture, width x height, on its canvas: `rgba`
// holds just those. `still`: nothing glows in the picture once they are on (it is the look of the display
// alone).
EM_JS(void, page_present_crt,
      (const uint8_t* rgba, int width, int height, int left, int right, int first, int end, int still), {
          vorthPage.presentCrt(HEAPU8.subarray(rgba, rgba + (right - left) * (end - first) * 4), width, height, left,
                               right, first, end, Boolean(still));
      });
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
EM_JS(void, page_key_record, (const char* text), { vorthPage.keyRecord(UTF8ToString(text)); });
// A key word that the keyboard typed into the BIOS buffer (tests follow the keyboard's path with it).
EM_JS(void, page_key_typed, (int word), { vorthPage.keyTyped(word); });
EM_JS(void, page_session_ended, (int status), { vorthPage.sessionEnded(status); });
EM_JS(void, page_message, (const char* text), { vorthPage.message(UTF8ToString(text)); });
// The mark outside the picture while a rewind shows its steps (1), while a run taken up waits for a key
// (2), or neither (0).
EM_JS(void, page_mark, (int what, int speed), { vorthPage.mark(what, speed); });
// 1 when the address asks for a fresh start (?fresh): the run a closed tab left is not gone back to.
EM_JS(int, page_fresh, (), { return vorthPage.fresh(); });
// Web Audio: the output's sample rate (0: no sound), the seconds of sound scheduled ahead, and more of it.
EM_JS(int, page_audio_rate, (), { return vorthPage.audioRate(); });
EM_JS(double, page_audio_ahead, (), { return vorthPage.audioAhead(); });
EM_JS(void, page_audio_queue, (const int16_t* samples, int count),
      { vorthPage.queueAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });
// The name of the key script the page's address names (?keys=FILE), as a malloc'd string; null when it
// names none (an empty ?keys= is an empty name).
EM_JS(char*, page_key_script_name, (), {
    const name = vorthPage.keyScriptName();
    if (name == null) return 0;
    const size = lengthBytesUTF8(name) + 1;
    const pointer = _malloc(size);
    stringToUTF8(name, pointer, size);
    return pointer;
});
// Fetches that script, reading no more than `bound` bytes of it: 1 read (its `*size` bytes at `*text`), 2 not
// read (why, a string at `*text`), 3 longer than the bound. What is at `*text` is malloc'd.
EM_ASYNC_JS(int, page_fetch_key_script, (double bound, char** text, int* size), {
    const got = await vorthPage.keyScript(bound);
    const bytes = got.bytes || new TextEncoder().encode(got.unreadable || "");
    // Ended by a zero byte, for the reason's sake.
    const pointer = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, pointer);
    HEAPU8[pointer + bytes.length] = 0;
    HEAPU32[text >> 2] = pointer;
    HEAP32[size >> 2] = bytes.length;
    return got.bytes ? 1 : got.unreadable != null ? 2 : 3;
});
// The page's overlay says why nothing is played, in place of "click to start".
EM_JS(void, page_refuse, (const char* text), { vorthPage.refuse(UTF8ToString(text)); });
// The browser's storage of the game directory `path` (IndexedDB, a file at a time): opened and read in,
// 1; 0 where the browser offers none (private modes, some embedded views), which leaves the directory in
// memory.
EM_ASYNC_JS(int, page_mount_storage, (const char* path), {
    const dir = UTF8ToString(path);
    FS.mkdir(dir);
    return (await vorthPage.storage.open(FS, dir)) ? 1 : 0;
});
// Writes back the files this tab's sessions wrote or removed since the last time (another tab's files stay
// as that tab left them); 0 when it could not.
EM_ASYNC_JS(int, page_save_storage, (), { return (await vorthPage.storage.sync()) ? 1 : 0; });
// The same without waiting for it to be written: `failure` is said on the page if it cannot be.
EM_JS(void, page_save_storage_soon, (const char* failure), { vorthPage.storage.syncSoon(UTF8ToString(failure)); });
// Takes up what the storage holds now (another tab's progress), after writing this tab's own; 0 when it
// could not be read.
EM_ASYNC_JS(int, page_take_up_storage, (), { return (await vorthPage.storage.takeUp()) ? 1 : 0; });
// True once after the player asked the page to forget the saved progress.
EM_JS(int, page_take_reset_request, (), { return vorthPage.takeResetRequest(); });

namespace vorth {
namespace {

constexpr const char* kGameDirectory = "/vorth";
constexpr const char* kDataDirectory = "/data";

// A program that computes without ever getting ahead of wall time still gives the worker back this often.
constexpr double kLongestBusySeconds = 0.05;
// The run is kept in the storage this often while it is played (a browser killed or a tab closed may say
// nothing first): a reload comes back to within about this much of where it was.
constexpr double kKeepEverySeconds = 1.0;
// Sound is fed at least this often while it plays, and kept this far ahead of the output.
constexpr double kAudioFeedSeconds = 0.02;
constexpr double kAudioLatencySeconds = 0.08;
// The page's refresh: the browser draws the canvas at most this often.
constexpr double kRefreshSeconds = 1.0 / 60.0;
// Each picture costs the tab a present and the browser a composite: a change the program draws in small
// steps is shown once, whole, when the program rests, if it takes no longer than this (the menu's widest
// highlight bar takes 30 ms, a byte at a time).
constexpr double kWholeChangeSeconds = 2 * kRefreshSeconds;
// The page's events besides keys: the tab lost the focus, a test asks for a snapshot, the tab was hidden.
constexpr int kEventBlur = -2;
constexpr int kEventSnapshot = -3;
constexpr int kEventHidden = -4;

// The page's canvases: the machine's display drawn on one at its own size, only the rows that changed sent;
// and while the page shows the CRT look, the look drawn on the other at the device pixels it is shown at
// (services/crt_look.h, as the window draws it), only the rows that changed or still fade.
class PageCanvas {
public:
    // Shows the display when it differs from what the canvas shows, or while the CRT look fades; true when
    // it did.
    bool show(const Machine& machine, bool blink) {
        const bool look_changed = follow_look();
        if (!look_changed && !fading() && shown_.unchanged(machine, blink)) return false;
        draw(machine, blink);
        return true;
    }
    // Draws the display now, changed or not.
    void draw(const Machine& machine, bool blink);
    // Nothing is known to be on the canvas (a new run): the next show draws.
    void forget() { shown_.forget(); }
    // True while the CRT look's glow fades: shown again at the next refresh.
    bool fading() const { return crt_width_ > 0 && crt_.fading(); }

private:
    // Takes up the look and the size the page shows it at; true when either changed.
    bool follow_look();
    void draw_crt(const ScreenTracker::Area& area);

    ScreenTracker shown_;
    std::vector<uint8_t> indices_;
    DisplayPicture picture_;
    std::vector<uint32_t> rgba_;
    int shown_width_ = 0, shown_height_ = 0;
    CrtLook crt_;
    int crt_width_ = 0, crt_height_ = 0;  // 0: the page shows the sharp picture
    bool crt_anew_ = false;
    std::vector<uint32_t> crt_rows_;  // a band of the look's rows on their way to the page
};

bool PageCanvas::follow_look() {
    const int size = page_crt_size();
    const int width = size > 0 ? size >> 16 : 0, height = size > 0 ? size & 0xFFFF : 0;
    if (width == crt_width_ && height == crt_height_) return false;
    // The look chosen again, or at a new size: made anew from the whole picture at the next draw.
    crt_width_ = width;
    crt_height_ = height;
    crt_anew_ = width > 0;
    return true;
}

void PageCanvas::draw_crt(const ScreenTracker::Area& area) {
    // The whole picture for a look just chosen; otherwise the rows that changed and those still fading.
    const bool anew = crt_anew_;
    crt_anew_ = false;
    if (anew) crt_.reset();
    const CrtLook::Rows rows = crt_.take(picture_, crt_width_, crt_height_, emscripten_get_now() / 1000.0,
                                         anew ? 0 : area.first_row, anew ? 200 : area.end_row);
    // Only the columns that changed, each band's own, in bands of a few dozen rows, so that what goes to
    // the page at once stays small.
    constexpr int kBandRows = 64;
    for (const CrtLook::Rows& band : crt_.changed_bands(rows))
        for (int first = band.first; first < band.end; first += kBandRows) {
            const int end = std::min(band.end, first + kBandRows);
            const CrtLook::Rows columns = anew ? CrtLook::Rows{0, crt_width_} : crt_.band_columns({first, end});
            const int across = columns.end - columns.first;
            if (across <= 0) continue;
            crt_rows_.resize(size_t(end - first) * size_t(across));
            crt_.write_rows({first, end}, crt_rows_.data(), across, columns, CrtLook::Pixels::rgba_bytes,
                            columns.first);
            page_present_crt(reinterpret_cast<const uint8_t*>(crt_rows_.data()), crt_width_, crt_height_, columns.first,
                             columns.end, first, end, !crt_.fading());
        }
}

void PageCanvas::draw(const Machine& machine, bool blink) {
    // Only the display rows that changed are made anew (all of them after a change of mode or palette, or
    // for a new canvas).
    const ScreenTracker::Area area = shown_.changed_area(machine, blink);
    render_display(machine, blink, indices_, picture_, area.first_row, area.end_row);
    const int width = picture_.width, height = picture_.height;
    // Only the rows that changed go to the canvas (all of them after a change of size).
    const bool resized = width != shown_width_ || height != shown_height_;
    rgba_.resize(picture_.pixels.size());
    int first = resized ? 0 : height, end = resized ? height : 0;
    const int from = resized ? 0 : std::clamp(area.first_row, 0, height);
    const int to = resized ? height : std::clamp(area.end_row, from, height);
    for (int y = from; y < to; ++y) {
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
    if (first < end) page_present(reinterpret_cast<const uint8_t*>(rgba_.data()), width, height, first, end);
    if (crt_width_ > 0) draw_crt(area);
    shown_.remember(machine, blink);
}

// The page's Web Audio output, fed from the machine's speaker timeline a little ahead of what it plays.
class PageAudio {
public:
    // Starts the synthesiser at `start_cycle` when the page has sound.
    void open(uint64_t start_cycle) {
        if (const int rate = page_audio_rate(); rate > 0) synth_.emplace(rate, start_cycle);
    }
    // Starts the synthesiser anew at `cycle`, after the clock has moved (a rewind, a run taken up).
    void restart(uint64_t cycle) {
        pace_cycle_ = cycle;
        if (synth_) synth_.emplace(synth_->sample_rate_hz(), cycle);
        silence_queued_ = 0;
        trimmed_ = false;
    }
    // The speed of play from machine cycle `cycle` on (see Pacer::set_speed): in slow motion the sound is
    // spread out in wall time at its own pitch (a tone is the tone the program set, held longer); in
    // fast-forward it is silent. Sound goes on from `cycle` as after a restart.
    void set_speed(double speed, uint64_t cycle) {
        if (!(speed > 0) || speed == speed_) return;
        speed_ = speed;
        restart(cycle);
    }
    // Renders the speaker up to the machine's clock, which runs `clock_ahead` seconds ahead of wall time,
    // and queues it; drops what the machine no longer needs.
    void feed(Machine& machine, double clock_ahead);
    // True while sound plays or may start.
    bool busy(const Machine& machine) const { return synth_ && (machine.speaker_on() || page_audio_ahead() > 0); }

private:
    // The sound's clock (the cycles the synthesiser renders, at the PIT's rate in wall time) against the
    // machine's: they meet at `pace_cycle_`, from where the machine's runs at the speed of play.
    uint64_t sound_cycle(uint64_t cycle) const {
        return cycle >= pace_cycle_ ? pace_cycle_ + uint64_t(double(cycle - pace_cycle_) / speed_) : cycle;
    }
    uint64_t machine_cycle(uint64_t sound) const {
        return sound >= pace_cycle_ ? pace_cycle_ + uint64_t(double(sound - pace_cycle_) * speed_) : sound;
    }

    double speed_ = 1.0;
    uint64_t pace_cycle_ = 0;
    std::vector<SpeakerChange> stretched_;
    std::optional<SpeakerSynth> synth_;
    std::vector<int16_t> samples_;
    size_t silence_queued_ = 0;  // the samples of silence at the end of what has been queued
    bool trimmed_ = false;       // silence was left out since the last sound
};

void PageAudio::feed(Machine& machine, double clock_ahead) {
    // No sound, or fast-forward, which is silent.
    if (!synth_ || speed_ > 1.0) {
        machine.forget_speaker_before(machine.now_cycles());
        return;
    }
    // The speaker's changes on the sound's clock: as they are at the PC's pace, spread out in slow motion.
    const std::vector<SpeakerChange>* changes = &machine.speaker_changes();
    if (speed_ != 1.0) {
        stretched_ = *changes;
        for (SpeakerChange& change : stretched_) change.cycle = sound_cycle(change.cycle);
        changes = &stretched_;
        clock_ahead /= speed_;
    }
    const uint64_t now = sound_cycle(machine.now_cycles());
    const double ahead = page_audio_ahead();
    // Nothing playing and nothing to hear: the silence is skipped, not made.
    if (ahead <= 0 && synth_->skip_silence(*changes, now)) {
        machine.forget_speaker_before(machine_cycle(synth_->rendered_cycle()));
        return;
    }
    samples_.clear();
    synth_->render(*changes, now, samples_);
    machine.forget_speaker_before(machine_cycle(synth_->rendered_cycle()));
    if (samples_.empty()) return;
    const auto last_sound = std::find_if(samples_.rbegin(), samples_.rend(), [](int16_t s) { return s != 0; });
    const bool silent = last_sound == samples_.rend();
    const double rate = synth_->sample_rate_hz();
    // Nothing to hear and nothing playing: the output plays its own silence. Nor is more silence queued
    // once everything queued ahead is silence: the output then runs dry, and the page lets its audio
    // context sleep until the next sound.
    if (silent && (ahead <= 0 || double(silence_queued_) >= kAudioLatencySeconds * rate)) {
        trimmed_ = trimmed_ || ahead > 0;
        return;
    }
    // The output has fallen far behind the clock: let it catch up.
    if (ahead > 4 * kAudioLatencySeconds) return;
    // Starting, the tab was held up and the sound ran low, or a sound after silence that was left out:
    // lead with silence, so that the moment of the clock (the last sample) plays the latency after its
    // wall time. The samples reach that far ahead of wall time already where the clock is ahead (a
    // program that rests with a tone on).
    if (ahead < kAudioLatencySeconds / 4 || (trimmed_ && !silent && ahead < kAudioLatencySeconds)) {
        const auto lead = size_t(std::max(0.0, (kAudioLatencySeconds + clock_ahead - ahead) * rate));
        if (lead > samples_.size()) samples_.insert(samples_.begin(), lead - samples_.size(), int16_t(0));
    }
    if (!silent) trimmed_ = false;
    const auto trailing = size_t(last_sound - samples_.rbegin());
    silence_queued_ = silent ? silence_queued_ + samples_.size() : trailing;
    page_audio_queue(samples_.data(), int(samples_.size()));
}

class WebHost final : public MachineHost, PacedFrontEnd, SessionFrontEnd {
public:
    // `keep_runs`: the storage keeps a closed run (the browser gives the page storage, and no key script
    // plays).
    WebHost(const KeyScript& script, uint32_t start_hundredths, bool keep_runs) : start_hundredths_(start_hundredths) {
        MachineConfig config;
        config.directory = kGameDirectory;
        config.start_hundredths = start_hundredths;
        machine_ = std::make_unique<Machine>(config, this);
        PacerConfig pacing;
        pacing.refresh_seconds = kRefreshSeconds;
        pacing.longest_busy_seconds = kLongestBusySeconds;
        pacing.audio_feed_seconds = kAudioFeedSeconds;
        pacing.whole_change_seconds = kWholeChangeSeconds;
        pacer_.emplace(*machine_, static_cast<PacedFrontEnd&>(*this), keyboard_, script, pacing);
        audio_.open(machine_->now_cycles());
        SessionConfig session;
        session.keep_runs = keep_runs;
        session.build = VORTH_VERSION;
        session.keep_every_seconds = kKeepEverySeconds;
        session_.emplace(*machine_, *pacer_, keyboard_, static_cast<SessionFrontEnd&>(*this), std::move(session));
    }

    // The run a closed tab left, gone back to by the first run of that name.
    void take_up(ResumePoint point) { session_->take_up(std::move(point)); }

    // Runs one program; `name` is its name in the resume file. While it runs Backspace rewinds it.
    int run(const std::function<int()>& program, const std::string& name) { return session_->run(program, name); }

    void clock_advanced(Machine&) override { session_->clock_advanced(); }
    void wait_for_input(Machine&) override { session_->wait_for_input(); }
    // What the program does, where a rewind's landmarks come from.
    void trace(Machine&, std::string_view event) override {
        if (session_) session_->trace(event);
    }
    void file_opened(Machine&, std::string_view name, bool) override {
        if (session_) session_->file_opened(name);
    }

private:
    // ---- What the pacer has the page do ----

    double wall_seconds() override { return emscripten_get_now() / 1000.0; }
    // Gives the worker back to the browser; true when a key event woke it.
    bool sleep(int ms) override { return page_sleep(ms) != 0; }
    void take_events() override {
        poll_events();
        session_->events_taken();
    }
    void type(uint16_t word) override {
        if (machine_->push_key(word)) page_key_typed(word);
    }
    void feed_audio(uint64_t ahead_units) override { audio_.feed(*machine_, seconds_from_units(ahead_units)); }
    bool audio_busy() override { return audio_.busy(*machine_); }
    bool show(bool blink) override { return canvas_.show(*machine_, blink); }
    bool picture_fading() override { return canvas_.fading(); }
    void snapshot(const KeyScriptEvent& event) override {
        // Snapshots show the display as the headless host's do: text mode with its cursor on.
        canvas_.draw(*machine_, true);
        page_snapshot(event.file.c_str(), seconds_from_units(machine_->now_units()));
    }

    // ---- What the session has the page do ----

    void poll_events() override;
    void show_now() override { canvas_.draw(*machine_, true); }
    // The mark outside the picture: the session's (rewinding, paused), else the speed's.
    void show_mark(RunMark mark) override {
        session_mark_ = mark;
        send_mark();
    }
    void send_mark() {
        const int what = session_mark_ == RunMark::rewinding ? 1
                         : session_mark_ == RunMark::paused  ? 2
                         : fast_held_                        ? 4
                         : speed_percent_ < 100              ? 3
                                                             : 0;
        page_mark(what, speed_percent_);
    }
    // The speed of play the pacer and the sound follow: fast-forward while Tab is held, else the speed
    // chosen (F9).
    void apply_speed() {
        const double speed = fast_held_ ? kFastForwardSpeed : speed_percent_ / 100.0;
        pacer_->set_speed(speed);
        audio_.set_speed(speed, machine_->now_cycles());
        send_mark();
    }
    void say(std::string_view message) override { page_message(std::string(message).c_str()); }
    // The storage is written back, for a tab that is then closed or a browser killed; without waiting for
    // it, so that keeping the run as it goes never holds the game up.
    void run_file_written(bool written, const std::string&) override {
        static constexpr const char* kNotKept = "The game could not be kept for the next visit.";
        if (written)
            page_save_storage_soon(kNotKept);
        else
            page_message(kNotKept);
    }
    void restart_sound() override { audio_.restart(machine_->now_cycles()); }
    void redraw() override { canvas_.forget(); }

    // A snapshot a test asked for, with the record of the keys that led to it.
    // Taken at the moment shown: in a rewind, the one it has gone back to.
    void snapshot_on_request() {
        char* name = page_take_snapshot_request();
        canvas_.draw(*machine_, true);
        page_snapshot(name, seconds_from_units(session_ ? session_->shown_units() : machine_->now_units()));
        std::free(name);
        page_key_record(format_key_record(start_hundredths_, machine_->received_keys()).c_str());
    }

    const uint32_t start_hundredths_;
    std::unique_ptr<Machine> machine_;
    PcKeyboard keyboard_;
    // Made with the machine, which they pace and play.
    std::optional<Pacer> pacer_;
    std::optional<Session> session_;

    PageCanvas canvas_;
    PageAudio audio_;
    RunMark session_mark_ = RunMark::none;
    bool fast_held_ = false;   // Tab (a page control, a gamepad's left trigger) is down: fast-forward
    int speed_percent_ = 100;  // the speed of play, F9's slow motion below 100
};

// The page's key events go to the session and the keyboard (and a test's snapshot requests are answered).
void WebHost::poll_events() {
    for (int event = page_take_event(); event != -1; event = page_take_event()) {
        if (event == kEventBlur) {
            // Keys let go while the page had no focus never come up: a rewind held then ends too.
            keyboard_.release_all();
            session_->rewind_key(false);
            if (fast_held_) {
                fast_held_ = false;
                apply_speed();
            }
            continue;
        }
        if (event == kEventSnapshot) {
            snapshot_on_request();
            continue;
        }
        if (event == kEventHidden) {
            // A hidden tab may be closed without another word: the run up to now is kept for the next load.
            session_->may_close();
            continue;
        }
        const auto key = PcKey(event & 0xFF);
        const bool down = event & 0x100;
        // The page's host keys that reach the worker (Backspace held: rewind; F9: slow motion; Tab held:
        // fast-forward), and the key that ends a pause, are the session's.
        if (const HostKey* host = find_host_key(key, false, false, false, true)) {
            if (host->action == HostAction::rewind) {
                session_->rewind_key(down);
                continue;
            }
            if (host->action == HostAction::fast_forward) {
                if (down != fast_held_) {
                    fast_held_ = down;
                    apply_speed();
                }
                continue;
            }
            if (host->action == HostAction::slow_motion) {
                if (down) {
                    speed_percent_ = next_slow_motion_percent(speed_percent_);
                    apply_speed();
                }
                continue;
            }
        }
        if (session_->key(down)) continue;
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

// Forgets everything the player's directory holds (the qualification file, the player's files); the data
// files come back from the build.
void clear_game_directory() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kGameDirectory, error))
        std::filesystem::remove_all(entry.path(), error);
}

// The page's key script, if its address names one. False, with the message a host gives for such a file,
// when it is not played: it cannot be fetched, it is longer than a host reads, or it is not a key script.
// Its bytes are parsed as they are (a NUL byte is a bad character, as in a file).
bool read_page_key_script(KeyScript& script, std::string& error) {
    const std::unique_ptr<char, decltype(&std::free)> name(page_key_script_name(), &std::free);
    if (!name) return true;
    // As `vorth --keys ''`: an empty name is a mistake, not a script.
    if (!*name.get()) {
        error = "?keys= names no file: it needs a key script of this site";
        return false;
    }
    char* fetched = nullptr;
    int size = 0;
    const int got = page_fetch_key_script(double(kLongestScriptBytes), &fetched, &size);
    const std::unique_ptr<char, decltype(&std::free)> text(fetched, &std::free);
    if (got == 1) return parse_key_script(std::string_view(text.get(), size_t(size)), name.get(), script, error);
    error = got == 2 ? key_script_unreadable(name.get(), text.get()) : key_script_too_long(name.get());
    return false;
}

}  // namespace
}  // namespace vorth

int main() {
    using namespace vorth;
    for (const BrowserKeyCode& key : kBrowserKeyCodes) page_register_key(key.code, int(key.key));

    // A script that is not played is refused before anything else: no session starts, storage is untouched.
    KeyScript script;
    std::string error;
    if (!read_page_key_script(script, error)) {
        page_refuse(error.c_str());
        return 1;
    }

    const bool stored = page_mount_storage(kGameDirectory) != 0;
    if (!stored)
        page_message("This browser keeps no storage for the page: progress will not be kept once it is closed.");
    if (page_take_reset_request()) clear_game_directory();
    std::vector<std::string> warnings;
    const bool prepared = prepare_game_directory(kGameDirectory, kDataDirectory, error, warnings);
    for (const std::string& warning : warnings) page_message(warning.c_str());
    if (!prepared) {
        page_refuse(error.c_str());
        return 1;
    }
    if (stored) page_save_storage();

    for (bool ended = false;; ended = true) {
        page_wait_for_start(ended);
        // Another tab may have played since the page was loaded: its progress is taken up, and then this
        // build's data files are made sure of again (another build's tab may have left its own).
        if (stored) {
            if (!page_take_up_storage()) page_message("The progress kept in the browser could not be read.");
            warnings.clear();
            if (!prepare_game_directory(kGameDirectory, kDataDirectory, error, warnings)) warnings.push_back(error);
            for (const std::string& warning : warnings) page_message(warning.c_str());
            page_save_storage();
        }
        // A key script plays a session from its start: it neither keeps nor takes up a closed run.
        const bool resumable = script.events.empty();
        WebHost host(script, script.start_hundredths.value_or(0), stored && resumable);
        // The run a closed tab left, when it fits this build and its data: the session goes back to it.
        BatchRun first = BatchRun::title;
        if (!ended && resumable && !page_fresh()) {
            ResumePoint point;
            std::string warning;
            const ResumeFound found = load_resume_file(kGameDirectory, VORTH_VERSION, "batch ", point, warning);
            if (found == ResumeFound::set_aside) page_message(warning.c_str());
            if (found == ResumeFound::loaded) {
                for (const BatchRun run : {BatchRun::menu, BatchRun::notice})
                    if (point.command == batch_run_name(int(run))) first = run;
                host.take_up(std::move(point));
            }
        }
        const int status = run_batch_loop(
            [&](const std::function<int()>& program, BatchRun which) {
                const int code = host.run(program, batch_run_name(int(which)));
                // A passed training mission stays passed after a reload.
                if (stored && !page_save_storage()) page_message("Progress could not be saved in the browser.");
                return code;
            },
            vorth::main, first);
        page_session_ended(status);
        // A key script plays only the first session.
        script.events.clear();
    }
}
