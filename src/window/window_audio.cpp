// window_audio.cpp: the speaker on the audio device, rendered band-limited by SDL's audio thread a buffer
// at a time, a few milliseconds behind the machine's clock.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "window/window_sdl.h"

#ifndef _WIN32
#include <dlfcn.h>

// alsa-lib's error handler type; a handler that says nothing.
extern "C" {
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
static void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}
}
#endif

namespace vorth::window {
namespace {

// While SDL looks for a sound device, alsa-lib writes its own lines to standard error (eight of them on a
// machine without a sound card) before SDL reports the failure that vorth turns into one warning. Give it a
// handler that says nothing. The library stays loaded, as SDL loads it anyway.
void quiet_alsa_library() {
#ifndef _WIN32
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set_handler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set_handler(ignore_alsa_error);
#endif
}

constexpr int kWantedRateHz = 48000;
// The device asks for this many samples at a time (10 ms at 48000 Hz): the audio thread wakes 100 times a
// second while sound plays.
constexpr int kDeviceBufferSamples = 480;
// Each buffer ends this far behind the clock's place in wall time, so that the game's thread, which hands
// over its changes as it computes and may be a little behind wall time itself, has handed over the
// buffer's changes by then.
constexpr double kLagSeconds = 0.003;
// How far the rendering may drift from its place before it is moved back to it, through a silence.
constexpr double kSlackSeconds = 0.004;
// Rendering this far behind is moved up even while sound plays (a device that stalled for long).
constexpr double kCatchUpSeconds = 1.0;
// After this much silence (virtual time) the audio thread is held until the speaker next sounds; the
// rendering must have gone this far past the last change too, so the sound's tail is played out.
constexpr double kHoldAfterSeconds = 0.25;
// A clock that falls this far behind its anchor was held up and anchored anew (as the host does).
constexpr double kStallSeconds = 0.1;

uint64_t cycles(double seconds) { return uint64_t(seconds * double(kPitHz)); }

}  // namespace

Audio::~Audio() {
    if (device_) {
        if (held_) SDL_UnlockAudioDevice(device_);
        SDL_CloseAudioDevice(device_);
    }
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Audio::open(uint64_t start_cycle, std::string& error) {
    quiet_alsa_library();
    if (!subsystem_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        subsystem_ = true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kWantedRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kDeviceBufferSamples;
    wanted.callback = &Audio::callback;
    wanted.userdata = this;
    SDL_AudioSpec got{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device_) {
        error = SDL_GetError();
        return false;
    }
    rate_hz_ = got.freq;
    buffer_samples_ = got.samples;
    cycles_per_sample_ = double(kPitHz) / rate_hz_;
    last_change_cycle_ = start_cycle;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Audio::hold(bool on) {
    if (on == held_) return;
    if (on)
        SDL_LockAudioDevice(device_);
    else
        SDL_UnlockAudioDevice(device_);
    held_ = on;
}

void Audio::set_speed(double speed, uint64_t cycle) {
    if (!(speed > 0) || speed == speed_) return;
    speed_ = speed;
    restart(cycle);
}

double Audio::sound_cycle(uint64_t cycle) const {
    const double from = double(pace_cycle_);
    return from + (double(cycle) - from) / speed_;
}

void Audio::restart(uint64_t cycle) {
    // The sound's own clock starts at the machine's here, whatever the speed of play.
    pace_cycle_ = cycle;
    if (!device_) return;
    restarted_ = cycle;
    std::lock_guard<std::mutex> lock(mutex_);
    inbox_.clear();
    restart_ = true;
    anchored_ = false;
}

void Audio::feed(Machine& machine, uint64_t ahead_cycles) {
    const uint64_t now = machine.now_cycles();
    // Fast-forward is silent: the speaker's changes are let go, and sound goes on where it ends.
    if (!device_ || speed_ > 1.0) {
        machine.forget_speaker_before(now);
        handed_ = machine.speaker_changes().size();
        return;
    }
    // In slow motion the speaker's changes are spread out in wall time, each tone keeping its pitch: the
    // sound's clock runs at the PIT's rate in wall time, the machine's at the speed of play.
    auto in_sound = [this](SpeakerChange change) {
        change.cycle = uint64_t(sound_cycle(change.cycle));
        return change;
    };
    const std::vector<SpeakerChange>& timeline = machine.speaker_changes();
    if (restarted_) {
        // Only the speaker's state at the new moment and what came after it are handed over, the state
        // as a change at that moment.
        machine.forget_speaker_before(*restarted_);
        std::vector<SpeakerChange> from = timeline;
        for (SpeakerChange& change : from)
            change = in_sound({std::max(change.cycle, *restarted_), change.on, change.divisor});
        {
            std::lock_guard<std::mutex> lock(mutex_);
            inbox_ = std::move(from);
        }
        handed_ = timeline.size();
        last_change_cycle_ = uint64_t(sound_cycle(*restarted_));
        restarted_.reset();
        hold(false);
    }
    const bool fresh = timeline.size() > handed_;
    const WallClock::time_point wall = WallClock::now();
    // Where the clock stands against wall time: the clock minus its lead. A clock behind wall time shows
    // as no lead, which would place it too early: the anchor only moves forward, unless the clock fell
    // far behind it (the host was held up and anchored anew).
    const uint64_t at = uint64_t(sound_cycle(now > ahead_cycles ? now - ahead_cycles : 0));
    const uint64_t sound_now = uint64_t(sound_cycle(now));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const double since = std::chrono::duration<double>(wall - wall_anchor_).count();
        const double expected = double(cycle_anchor_) + since * double(kPitHz);
        if (!anchored_ || double(at) > expected + 1.0 || double(at) + double(cycles(kStallSeconds)) < expected) {
            anchored_ = true;
            cycle_anchor_ = at;
            wall_anchor_ = wall;
        }
        if (fresh)
            for (auto change = timeline.begin() + long(handed_); change != timeline.end(); ++change)
                inbox_.push_back(in_sound(*change));
    }
    if (fresh) {
        last_change_cycle_ = uint64_t(sound_cycle(timeline.back().cycle));
        hold(false);
    } else if (!held_ && !machine.speaker_on() && sound_now - last_change_cycle_ > cycles(kHoldAfterSeconds)) {
        // Silent long enough: hold the audio thread once it has played the tail out.
        bool played_out = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const Rendered& last = rendered_[(next_rendered_ + rendered_.size() - 1) % rendered_.size()];
            played_out = last.end_cycle > last_change_cycle_ + cycles(kHoldAfterSeconds) && inbox_.empty();
        }
        if (played_out) hold(true);
    }
    machine.forget_speaker_before(now);
    handed_ = timeline.size();
}

void Audio::callback(void* self, Uint8* stream, int bytes) {
    static_cast<Audio*>(self)->render(reinterpret_cast<int16_t*>(stream), bytes / int(sizeof(int16_t)));
}

void Audio::render(int16_t* out, int count) {
    const WallClock::time_point wall = WallClock::now();
    std::vector<SpeakerChange> fresh;
    uint64_t cycle_anchor = 0;
    WallClock::time_point wall_anchor;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!anchored_) {
            std::fill(out, out + count, int16_t(0));
            return;
        }
        fresh.swap(inbox_);
        if (restart_) {
            restart_ = false;
            synth_.reset();
            timeline_.clear();
        }
        cycle_anchor = cycle_anchor_;
        wall_anchor = wall_anchor_;
    }
    // This buffer should end kLagSeconds behind the clock's place now.
    const double clock = double(cycle_anchor) + std::chrono::duration<double>(wall - wall_anchor).count() * kPitHz;
    const double span = count * cycles_per_sample_;
    const double wanted_start = std::max(0.0, clock - kLagSeconds * kPitHz - span);
    if (!synth_) {
        synth_start_ = uint64_t(wanted_start);
        synth_.emplace(rate_hz_, synth_start_);
    }
    SpeakerSynth& synth = *synth_;
    auto time_of = [&](uint64_t sample) { return double(synth_start_) + double(sample) * cycles_per_sample_; };
    double start = time_of(synth.samples_rendered());
    const double slack = kSlackSeconds * kPitHz;
    bool pause_here = false;
    if (start < wanted_start - slack) {
        // Behind (the device started late or stalled): a silence is skipped up to where the buffer
        // should start, or to the first new change before it.
        uint64_t until = uint64_t(wanted_start);
        if (!fresh.empty()) until = std::min(until, std::max(fresh.front().cycle, synth.rendered_cycle()));
        if (!synth.skip_silence(timeline_, until) && start < wanted_start - kCatchUpSeconds * kPitHz) {
            // Far behind while sound plays: what cannot be heard in time any more is let go.
            samples_.clear();
            synth.render(timeline_, until, samples_);
        }
    } else if (start > wanted_start + slack && timeline_.empty() && fresh.empty() &&
               synth.skip_silence(timeline_, synth.rendered_cycle() + 1)) {
        // Ahead (the device takes samples faster than wall time) and silent: a buffer of silence lets
        // the clock catch up.
        pause_here = true;
    }
    // The new changes; one whose moment has been rendered already sounds at once.
    uint64_t late = 0;
    for (SpeakerChange change : fresh) {
        if (change.cycle < synth.rendered_cycle()) {
            change.cycle = synth.rendered_cycle();
            ++late;
        }
        timeline_.push_back(change);
    }
    start = time_of(synth.samples_rendered());
    uint64_t first = uint64_t(start), end = first;
    if (pause_here) {
        std::fill(out, out + count, int16_t(0));
    } else {
        samples_.clear();
        end = uint64_t(std::ceil(time_of(synth.samples_rendered() + uint64_t(count) - 1)));
        synth.set_muted(muted_.load());
        synth.render(timeline_, end, samples_);
        samples_.resize(size_t(count), samples_.empty() ? int16_t(0) : samples_.back());
        const int volume = volume_.load();
        for (int i = 0; i < count; ++i)
            out[i] = volume < 100 ? int16_t(samples_[size_t(i)] * volume / 100) : samples_[size_t(i)];
        // What the synthesiser has applied is no longer needed.
        const uint64_t done = synth.rendered_cycle();
        timeline_.erase(timeline_.begin(), std::find_if(timeline_.begin(), timeline_.end(),
                                                        [done](const SpeakerChange& c) { return c.cycle >= done; }));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    late_ += late;
    rendered_[next_rendered_] = {wall, first, end};
    next_rendered_ = (next_rendered_ + 1) % rendered_.size();
}

std::optional<Audio::WallClock::time_point> Audio::rendered_at(uint64_t machine_cycle) const {
    const double cycle = sound_cycle(machine_cycle);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Rendered& buffer : rendered_)
        // A cycle between two samples is heard with the next one.
        if (buffer.end_cycle > buffer.first_cycle && cycle + cycles_per_sample_ > double(buffer.first_cycle) &&
            cycle < double(buffer.end_cycle))
            return buffer.wall + std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(
                                     std::max(0.0, cycle - double(buffer.first_cycle)) / double(kPitHz)));
    return std::nullopt;
}

uint64_t Audio::late_changes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return late_;
}

}  // namespace vorth::window
