// window_audio.cpp: the speaker on the audio device, rendered band-limited a few milliseconds at a time.
#include <dlfcn.h>

#include <algorithm>

#include "hosts/window_sdl.h"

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
// Sound is kept this far ahead of the device: long enough to ride out the host's own pauses, short
// enough that a tone starts with the picture.
constexpr double kLatencySeconds = 0.05;

}  // namespace

Audio::~Audio() {
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Audio::open(uint64_t start_cycle, std::string& error) {
    quiet_alsa_library();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = kWantedRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = nullptr;  // fed with SDL_QueueAudio
    SDL_AudioSpec got{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device_) {
        error = SDL_GetError();
        return false;
    }
    rate_hz_ = got.freq;
    synth_.emplace(rate_hz_, start_cycle);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Audio::set_muted(bool muted) {
    if (synth_) synth_->set_muted(muted);
}

bool Audio::busy(const Machine& machine) const {
    return device_ && (machine.speaker_on() || SDL_GetQueuedAudioSize(device_) > 0);
}

void Audio::feed(Machine& machine) {
    if (!device_) {
        machine.forget_speaker_before(machine.now_cycles());
        return;
    }
    samples_.clear();
    synth_->render(machine.speaker_changes(), machine.now_cycles(), samples_);
    machine.forget_speaker_before(synth_->rendered_cycle());
    if (samples_.empty()) return;
    if (volume_ < 100)
        for (int16_t& sample : samples_) sample = int16_t(sample * volume_ / 100);

    const auto queued = size_t(SDL_GetQueuedAudioSize(device_) / sizeof(int16_t));
    const bool silent = std::all_of(samples_.begin(), samples_.end(), [](int16_t s) { return s == 0; });
    // Nothing to hear and nothing playing: the device plays its own silence.
    if (silent && queued == 0) return;
    const auto latency = size_t(rate_hz_ * kLatencySeconds);
    // The device has fallen far behind the clock (it plays slower, or was held up): let it catch up.
    if (queued > 4 * latency) return;
    // Starting, or the host was held up and the queue ran low: lead with silence up to the latency.
    if (queued < latency / 4 && queued + samples_.size() < latency)
        samples_.insert(samples_.begin(), latency - queued - samples_.size(), int16_t(0));
    SDL_QueueAudio(device_, samples_.data(), Uint32(samples_.size() * sizeof(int16_t)));
}

}  // namespace vorth::window
