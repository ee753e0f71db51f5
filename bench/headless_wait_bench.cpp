// headless_wait_bench.cpp: how fast the headless host runs virtual time while the program only waits.
//
// Reports virtual seconds per wall second ("virtual_s_per_s") for the three ways a program waits: blocked
// on a key read (the host jumps the clock), polling the keyboard between busy waits as the main menu does,
// and waiting tick by tick for a word the tick handler sets, as the mission's standard speed does.
#include <benchmark/benchmark.h>

#include <chrono>

#include "graphics/graphics.h"
#include "headless/headless_host.h"

namespace {

volatile int g_tick_flag = 0;
void tick_handler() { g_tick_flag = 1; }

template <typename Program>
void run_waiting(benchmark::State& state, double virtual_seconds, Program program) {
    double virtual_total = 0;
    double wall_total = 0;
    for (auto _ : state) {
        vorth::HeadlessOptions options;
        options.limit_seconds = virtual_seconds;
        std::string error;
        auto host = vorth::HeadlessHost::create(options, error);
        const auto start = std::chrono::steady_clock::now();
        const int status = host->run(program);
        wall_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        virtual_total += host->machine().now_seconds();
        benchmark::DoNotOptimize(status);
    }
    state.counters["virtual_s_per_s"] = virtual_total / wall_total;
}

void BlockedOnKeyRead(benchmark::State& state) {
    run_waiting(state, 600, [] {
        pc_read_key();
        return 0;
    });
}

void PollingLikeTheMenu(benchmark::State& state) {
    run_waiting(state, 600, [] {
        pc_set_video_mode(4);
        for (;;) {
            busy_delay(100);
            busy_delay(300);
            if (pc_key_waiting()) pc_read_key();
        }
        return 0;
    });
}

void WaitingForTheTickFlag(benchmark::State& state) {
    run_waiting(state, 600, [] {
        pc_set_tick_vector(tick_handler);
        for (;;) {
            g_tick_flag = 0;
            while (!g_tick_flag) pc_wait_for_tick();
            if (pc_key_waiting()) pc_read_key();
        }
        return 0;
    });
}

void PollingTheKeyboardBare(benchmark::State& state) {
    run_waiting(state, 60, [] {
        for (;;)
            if (pc_key_waiting()) pc_read_key();
        return 0;
    });
}

}  // namespace

BENCHMARK(BlockedOnKeyRead)->Unit(benchmark::kMillisecond);
BENCHMARK(PollingLikeTheMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(WaitingForTheTickFlag)->Unit(benchmark::kMillisecond);
BENCHMARK(PollingTheKeyboardBare)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
