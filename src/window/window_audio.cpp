// window_audio.cpp: the speaker on the audio device, rendered band-limited a few milliseconds at a time.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

#include "window/window_sdl.h"

// alsa-lib's error handler type; a handler that says nothing.
extern "C" {
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
static void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}
}

namespace vorth::window {
namespace {

// While SDL looks for a sound device, alsa-lib writes its own lines to standard error (eight of them on a
// machine without a sound card) before SDL reports the failure that vorth turns into one warning. Give it a
// handler that says nothing. The library stays loaded, as SDL loads it anyway.
void quiet_alsa_library() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set_handler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set_handler(ignore_alsa_error);
}

constexpr int kWantedRateHz = 48000;
// The device takes this many samples at a time from the queue (5.3 ms at 48000 Hz).
constexpr int kDeviceBufferSamples = 256;
// Sound is queued this far ahead of wall time: more than the host's stretch between two feeds while sound
// plays (5 to 7 ms) and the device's buffer together, which the device may take from the queue at once.
constexpr double kLeadSeconds = 0.015;
// A silence this long (in PIT cycles, one second) closes the device until the speaker next sounds.
constexpr uint64_t kSleepAfterCycles = kPitHz;

}  // namespace

Audio::~Audio() {
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Audio::open_device(std::string& error) {
    SDL_AudioSpec wanted{};
    wanted.freq = synth_ ? rate_hz_ : kWantedRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kDeviceBufferSamples;
    wanted.callback = nullptr;  // fed with SDL_QueueAudio
    SDL_AudioSpec got{};
    // The rate is the device's choice the first time; the synthesiser then keeps it.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, synth_ ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device_) {
        error = SDL_GetError();
        return false;
    }
    rate_hz_ = got.freq;
    buffer_samples_ = got.samples;
    SDL_PauseAudioDevice(device_, 0);
    return true;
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
    if (!open_device(error)) return false;
    synth_.emplace(rate_hz_, start_cycle);
    open_ = true;
    quiet_ = false;
    return true;
}

void Audio::set_muted(bool muted) {
    muted_ = muted;
    if (synth_) synth_->set_muted(muted);
}

void Audio::restart(uint64_t cycle) {
    if (!open_) return;
    if (device_) SDL_ClearQueuedAudio(device_);
    synth_.emplace(rate_hz_, cycle);
    synth_->set_muted(muted_);
    quiet_ = false;
}

bool Audio::busy(const Machine& machine) const {
    return open_ && (machine.speaker_on() || queued_samples() > 0);
}

void Audio::feed(Machine& machine, uint64_t ahead_cycles) {
    const uint64_t now = machine.now_cycles();
    if (!open_) {
        machine.forget_speaker_before(now);
        return;
    }
    samples_.clear();
    const size_t queued = queued_samples();
    // Nothing to hear and nothing playing: no samples are made, and the device plays its own silence, or
    // sleeps once the silence has lasted.
    if (queued == 0 && synth_->skip_silence(machine.speaker_changes(), now)) {
        machine.forget_speaker_before(synth_->rendered_cycle());
        if (!quiet_) {
            quiet_ = true;
            quiet_since_cycle_ = now;
        } else if (device_ && now - quiet_since_cycle_ >= kSleepAfterCycles) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        return;
    }
    quiet_ = false;
    if (!device_) {
        std::string error;
        if (!open_device(error)) {
            std::fprintf(stderr, "vorth: the audio device did not open again (%s): playing without sound\n",
                         error.c_str());
            open_ = false;
            machine.forget_speaker_before(now);
            return;
        }
    }
    synth_->render(machine.speaker_changes(), now, samples_);
    machine.forget_speaker_before(synth_->rendered_cycle());
    if (samples_.empty()) return;
    if (volume_ < 100)
        for (int16_t& sample : samples_) sample = int16_t(sample * volume_ / 100);

    const bool silent = std::all_of(samples_.begin(), samples_.end(), [](int16_t s) { return s == 0; });
    if (silent && queued == 0) return;
    // Right after this chunk the queue should reach the clock's lead over wall time plus kLeadSeconds:
    // then a change of the speaker is heard kLeadSeconds after its moment (and the device's buffer).
    const auto lead = size_t(double(rate_hz_) * kLeadSeconds);
    const auto ahead = size_t(double(ahead_cycles) * rate_hz_ / double(kPitHz));
    const size_t wanted = ahead + lead;
    // The device has fallen behind the clock (it plays slower than wall time, or was held up): let it
    // catch up.
    if (queued > wanted + lead) return;
    // Starting, or the host was held up and the queue ran low: lead with silence.
    if (queued < lead / 2 && queued + samples_.size() < wanted)
        samples_.insert(samples_.begin(), wanted - queued - samples_.size(), int16_t(0));
    SDL_QueueAudio(device_, samples_.data(), Uint32(samples_.size() * sizeof(int16_t)));
}

}  // namespace vorth::window
