// speaker_synth_bench.cpp: the cost of rendering the speaker, as seconds of audio per second of work.
#include <benchmark/benchmark.h>

#include "services/speaker_synth.h"

namespace {

// Ten seconds of one tone at 48000 Hz, rendered in 10 ms pieces as a live host does.
void RenderTone(benchmark::State& state) {
    const auto divisor = uint32_t(state.range(0));
    const std::vector<vorth::SpeakerChange> timeline = {{0, true, divisor}};
    const uint64_t piece_cycles = vorth::kPitHz / 100;
    std::vector<int16_t> out;
    for (auto _ : state) {
        vorth::SpeakerSynth synth(48000);
        out.clear();
        for (uint64_t end = piece_cycles; end <= 10 * vorth::kPitHz; end += piece_cycles)
            synth.render(timeline, end, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// 65536 is the slowest click train, 2712 is 440 Hz, 60 the highest audible divisor (19.9 kHz).
BENCHMARK(RenderTone)->Arg(65536)->Arg(2712)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
