// audio_latency_bench.cpp: how long after a change of the speaker the window host's audio device plays it.
//
// The machine's clock is paced to wall time as the window host paces it, and the speaker is fed to the
// audio device (SDL's dummy driver unless SDL_AUDIODRIVER says otherwise) every 5 ms of it. At random
// moments the speaker is turned on; at the next feed the benchmark reads where the tone's first sample
// sits in the device's queue. Latency = the samples ahead of it plus the device's own buffer. While the
// tone sounds the queue is watched every millisecond: an empty queue is an underrun, a gap in the sound.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "services/key_script.h"
#include "window/window_sdl.h"
#include "platform/pc.h"

namespace {

using WallClock = std::chrono::steady_clock;

void AudioLatency(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    double latency_total_ms = 0, latency_max_ms = 0, buffer_ms = 0;
    int tones = 0, underruns = 0;
    std::mt19937 random(1);
    for (auto _ : state) {
        vorth::Machine machine{vorth::MachineConfig{}};
        vorth::window::Audio audio;
        std::string error;
        if (!audio.open(machine.now_cycles(), error)) {
            state.SkipWithError(("no audio device: " + error).c_str());
            return;
        }
        const double cycles_per_sample = double(vorth::kPitHz) / audio.rate_hz();
        buffer_ms = 1000.0 * audio.device_buffer_samples() / audio.rate_hz();
        machine.run([&] {
            const WallClock::time_point wall_start = WallClock::now();
            const uint64_t units_start = machine.now_units();
            uint64_t next_feed = 0;
            int feeds = 0;
            // Runs the clock with wall time for `seconds`, a millisecond at a time, feeding as the host does.
            auto pace = [&](double seconds, bool watch) {
                const uint64_t end = machine.now_units() + vorth::units_from_seconds(seconds);
                while (machine.now_units() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    const double wall = std::chrono::duration<double>(WallClock::now() - wall_start).count();
                    machine.advance_to_units(std::min(end, units_start + vorth::units_from_seconds(wall)));
                    if (machine.now_units() >= next_feed) {
                        audio.feed(machine, 0);
                        ++feeds;
                        next_feed = machine.now_units() + vorth::units_from_seconds(0.005);
                    }
                    if (watch && audio.queued_samples() == 0) ++underruns;
                }
            };
            pace(1.5, false);  // long enough a silence for the device to sleep: the first tone wakes it
            for (int tone = 0; tone < 8; ++tone) {
                pace(0.1 + 0.01 * double(random() % 10), false);
                pc_outp(0x43, 0xB6);
                pc_outp(0x42, 0xA9);
                pc_outp(0x42, 0x0A);  // divisor 0x0AA9: 440 Hz
                pc_outp(0x61, uint8_t(pc_inp(0x61) | 0x03));
                const uint64_t on_cycle = machine.now_cycles();
                // Up to the feed that takes the change.
                for (const int before = feeds; feeds == before;) pace(0.001, false);
                const double position =
                    double(audio.queued_samples()) - double(machine.now_cycles() - on_cycle) / cycles_per_sample;
                const double latency_ms = 1000.0 * position / audio.rate_hz() + buffer_ms;
                latency_total_ms += latency_ms;
                latency_max_ms = std::max(latency_max_ms, latency_ms);
                ++tones;
                pace(0.2, true);
                pc_outp(0x61, uint8_t(pc_inp(0x61) & 0xFC));
            }
            return 0;
        });
    }
    state.counters["latency_ms_mean"] = latency_total_ms / tones;
    state.counters["latency_ms_max"] = latency_max_ms;
    state.counters["device_buffer_ms"] = buffer_ms;
    state.counters["underruns"] = underruns;
}

}  // namespace

BENCHMARK(AudioLatency)->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
