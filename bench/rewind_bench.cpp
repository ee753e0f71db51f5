// rewind_bench.cpp: what one step of a rewind costs in runs of 1, 10 and 60 minutes, and the memory the
// record of such a run takes.
//
// Two runs: the title's, left at the introduction's yes/no prompt (whose lights keep drawing: the costliest
// virtual second to go through again), and the menu's with the bar moved every 3 s. Each benchmark plays
// its own copy of the run once, free-running (a step through the run or a release changes the record it
// works on, so no benchmark sees what another did, in whatever order they run:
// --benchmark_enable_random_interleaving works), then measures:
//   StepFromScreens  a step back that the record's kept screens show (a quarter of a second back);
//   StepThroughRun   a step past them: the run gone through again up to 20 s before its end;
//   PlayOn           the release: the run gone through again up to 5 s before its end, to play on from.
// Counters, taken once the run is played, before any step: keys (kept), frames_kB (the kept screens),
// record_kB (both).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <tuple>

#include "services/game_directory.h"
#include "services/key_script.h"
#include "services/run_record.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;
using namespace vorth;

constexpr int kStopped = 250;

// Plays keys free-running, stops the run at a moment, and replays with the record.
class BenchHost : public MachineHost {
public:
    RunRecord record;
    std::vector<RecordedKey> keys;
    size_t next_key = 0;
    uint64_t stop_at = UINT64_MAX;
    bool stop_at_moment = false;

    void clock_advanced(Machine& machine) override {
        record.observe(machine);
        if (record.replaying()) {
            if (record.advance(machine) && stop_at_moment) throw ProcessEnded{kStopped};
            return;
        }
        live(machine);
    }
    void wait_for_input(Machine& machine) override {
        if (record.replaying()) {
            if (record.wait(machine) && stop_at_moment) throw ProcessEnded{kStopped};
            return;
        }
        const uint64_t next = next_key < keys.size() ? keys[next_key].units : UINT64_MAX;
        machine.advance_to_units(std::min(next, stop_at));
        live(machine);
    }

private:
    void live(Machine& machine) {
        while (next_key < keys.size() && keys[next_key].units <= machine.now_units())
            machine.push_key(keys[next_key++].word);
        if (machine.now_units() >= stop_at) throw ProcessEnded{kStopped};
    }
};

struct PlayedRun {
    fs::path directory;
    std::unique_ptr<BenchHost> host;
    std::unique_ptr<Machine> machine;
    int arguments = 0;
    uint64_t end = 0;
    size_t keys = 0;         // kept once played
    size_t frame_bytes = 0;  // the kept screens' bytes once played

    ~PlayedRun() {
        machine.reset();
        std::error_code ignored;
        if (!directory.empty()) fs::remove_all(directory, ignored);
    }
};

enum class Use { step_from_screens, step_through_run, play_on };

fs::path data_copy() {
    std::random_device random;
    const fs::path directory = fs::temp_directory_path() / ("vorth-rewind-bench-" + std::to_string(random()));
    fs::create_directories(directory);
    for (const std::string_view name : kDataFiles)
        fs::copy_file(fs::path(VORTH_DATA_DIR) / name, directory / name, fs::copy_options::overwrite_existing);
    return directory;
}

// The run of `arguments` played for `minutes`, once per process for each use.
PlayedRun& played(Use use, int arguments, int minutes) {
    static std::map<std::tuple<Use, int, int>, PlayedRun> runs;
    PlayedRun& run = runs[{use, arguments, minutes}];
    if (run.machine) return run;
    run.directory = data_copy();
    run.arguments = arguments;
    run.host = std::make_unique<BenchHost>();
    MachineConfig config;
    config.directory = run.directory;
    run.machine = std::make_unique<Machine>(config, run.host.get());
    run.end = units_from_seconds(60.0 * minutes);
    // The menu: the bar moved down every 3 s (it wraps round).
    if (arguments == 1)
        for (double at = 3; at < 60.0 * minutes; at += 3) run.host->keys.push_back({units_from_seconds(at), 0x5000});
    run.host->record.begin(*run.machine);
    run.host->stop_at = run.end;
    run.machine->run([arguments] { return vorth::main(arguments); });
    run.keys = run.host->record.keys(*run.machine).size();
    run.frame_bytes = run.host->record.frame_bytes();
    return run;
}

void report(benchmark::State& state, const PlayedRun& run) {
    const double frames_kb = double(run.frame_bytes) / 1024.0;
    state.counters["keys"] = double(run.keys);
    state.counters["frames_kB"] = frames_kb;
    state.counters["record_kB"] = frames_kb + double(run.keys * sizeof(RecordedKey)) / 1024.0;
}

void StepFromScreens(benchmark::State& state) {
    PlayedRun& run = played(Use::step_from_screens, int(state.range(0)), int(state.range(1)));
    const uint64_t from = run.end;
    for (auto _ : state) {
        const RewindStep step = run.host->record.screen_before(from - 1);
        if (!step.frame) {
            state.SkipWithError("no kept screen");
            break;
        }
        run.machine->restore_display(step.frame->unpack());
        benchmark::DoNotOptimize(run.machine->screen());
    }
    report(state, run);
}

void through_run(benchmark::State& state, double seconds_before_end, bool play_on) {
    PlayedRun& run = played(play_on ? Use::play_on : Use::step_through_run, int(state.range(0)), int(state.range(1)));
    const uint64_t moment = run.end - units_from_seconds(seconds_before_end);
    report(state, run);
    for (auto _ : state) {
        if (play_on)
            run.host->record.replay_to(*run.machine, moment);
        else
            run.host->record.look_at(*run.machine, moment);
        run.host->stop_at_moment = true;
        const int arguments = run.arguments;
        if (run.machine->run([arguments] { return vorth::main(arguments); }) != kStopped) {
            state.SkipWithError("the run ended before its moment");
            break;
        }
    }
}

void StepThroughRun(benchmark::State& state) { through_run(state, 20, false); }
void PlayOn(benchmark::State& state) { through_run(state, 5, true); }

void runs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"args", "minutes"});
    for (const int arguments : {0, 1})
        for (const int minutes : {1, 10, 60}) b->Args({arguments, minutes});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(StepFromScreens)->Apply(runs)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepThroughRun)->Apply(runs);
BENCHMARK(PlayOn)->Apply(runs);

}  // namespace

BENCHMARK_MAIN();
