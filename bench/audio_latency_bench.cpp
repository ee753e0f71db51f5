// audio_latency_bench.cpp: how long after a change of the speaker the window host's audio device plays it.
//
// The machine's clock is paced to wall time as the window host paces it, a millisecond at a time, and the
// speaker's changes are handed to the audio device (SDL's dummy driver unless SDL_AUDIODRIVER says
// otherwise) at each step, as the host does at each service. At random moments the speaker is turned on,
// after a silence long enough for the audio thread to be held; the benchmark then asks when the tone's
// first sample went to the device. Latency = from the change in wall time to then, plus the device's own
// buffer (which it plays from). A change that reached the audio thread after its moment had been rendered
// counts as late (it sounds at once, later than its moment).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "platform/pc.h"
#include "services/key_script.h"
#include "window/window_sdl.h"

namespace {

using WallClock = std::chrono::steady_clock;

void AudioLatency(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    double latency_total_ms = 0, latency_max_ms = 0, buffer_ms = 0;
    int tones = 0, unheard = 0, held = 0;
    uint64_t late = 0;
    std::mt19937 random(1);
    for (auto _ : state) {
        vorth::Machine machine{vorth::MachineConfig{}};
        vorth::window::Audio audio;
        std::string error;
        if (!audio.open(machine.now_cycles(), error)) {
            state.SkipWithError(("no audio device: " + error).c_str());
            return;
        }
        buffer_ms = 1000.0 * audio.device_buffer_samples() / audio.rate_hz();
        machine.run([&] {
            const WallClock::time_point wall_start = WallClock::now();
            const uint64_t units_start = machine.now_units();
            // Runs the clock with wall time for `seconds`, a millisecond at a time, handing over as the host does.
            auto pace = [&](double seconds) {
                const uint64_t end = machine.now_units() + vorth::units_from_seconds(seconds);
                while (machine.now_units() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    const double wall = std::chrono::duration<double>(WallClock::now() - wall_start).count();
                    const uint64_t reached = units_start + vorth::units_from_seconds(wall);
                    machine.advance_to_units(std::min(end, reached));
                    const uint64_t now = machine.now_units();
                    audio.feed(machine, now > reached ? (now - reached) / vorth::kUnitsPerCycle : 0);
                }
            };
            pace(2.0);  // a sound server may take a while to start taking a new stream
            for (int tone = 0; tone < 8; ++tone) {
                pace(0.4 + 0.01 * double(random() % 10));  // the audio thread is held after 0.25 s
                if (audio.held()) ++held;
                pc_outp(0x43, 0xB6);
                pc_outp(0x42, 0xA9);
                pc_outp(0x42, 0x0A);  // divisor 0x0AA9: 440 Hz
                const uint64_t on_cycle = machine.now_cycles();
                const double on_wall = std::chrono::duration<double>(WallClock::now() - wall_start).count();
                // The clock may run ahead of wall time: the change's moment in wall time is the clock's.
                const double moment = std::max(on_wall, vorth::seconds_from_units(machine.now_units() - units_start));
                pc_outp(0x61, uint8_t(pc_inp(0x61) | 0x03));
                pace(0.2);
                const auto heard = audio.rendered_at(on_cycle);
                if (!heard) {
                    ++unheard;
                } else {
                    const double latency_ms =
                        1000.0 * (std::chrono::duration<double>(*heard - wall_start).count() - moment) + buffer_ms;
                    latency_total_ms += latency_ms;
                    latency_max_ms = std::max(latency_max_ms, latency_ms);
                    ++tones;
                }
                pc_outp(0x61, uint8_t(pc_inp(0x61) & 0xFC));
            }
            return 0;
        });
        late = audio.late_changes();
    }
    state.counters["latency_ms_mean"] = latency_total_ms / tones;
    state.counters["latency_ms_max"] = latency_max_ms;
    state.counters["device_buffer_ms"] = buffer_ms;
    state.counters["late_changes"] = double(late);
    state.counters["tones_unheard"] = unheard;
    state.counters["held_before_tone"] = held;
}

}  // namespace

BENCHMARK(AudioLatency)->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
