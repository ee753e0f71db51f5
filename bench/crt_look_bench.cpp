// crt_look_bench.cpp: the CRT look's own work against the sharp scaler's, on the pictures the program
// shows at each refresh of a 60 Hz screen (as the window's picture goes out at the display's refresh), at
// 960 x 720 and 1334 x 1000: the blinking menu, the introduction's text crawl and the training mission's
// combat. Each scene is played once, headless in virtual time, and the pictures of its refreshes are kept
// with the rows and columns that changed (as the window's screen tracker finds them); each benchmark then
// draws them all as the window draws them into its image (the look only what it changed): a refresh whose display is unchanged costs the
// CRT look only while its glow fades, the sharp scaler nothing.
//   Look/SCENE/LOOK/WIDTH  one stretch of the scene drawn; counters: ms of drawing a second of play
//                          (ms_per_s), pictures written a second (frames_per_s), millions of output
//                          pixels a second in the rectangles sent to the screen (Mpixels_per_s).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "services/crt_look.h"
#include "services/game_directory.h"
#include "services/key_script.h"
#include "services/pacer.h"
#include "services/screen_tracker.h"
#include "services/screen_view.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;
using namespace vorth;

constexpr double kRefresh = 1.0 / 60.0;

// One refresh: its moment and, when the display changed, the picture and where it changed.
struct Refresh {
    double seconds = 0;
    bool changed = false;
    ScreenTracker::Area area;
    DisplayPicture picture;
};

// Plays the program free-running with its keys and keeps each refresh of [from, to) virtual seconds.
class RecordingHost : public MachineHost {
public:
    std::vector<KeyScriptEvent> keys;
    double from = 0, to = 0;
    std::vector<Refresh> refreshes;

    void clock_advanced(Machine& machine) override {
        while (next_key_ < keys.size() && keys[next_key_].units <= machine.now_units()) {
            if (keys[next_key_].kind == KeyScriptEvent::Kind::key) machine.push_key(keys[next_key_].word);
            ++next_key_;
        }
        while (units_from_seconds(count_ * kRefresh) <= machine.now_units()) {
            const double seconds = count_ * kRefresh;
            ++count_;
            if (seconds < from) continue;
            if (seconds >= to) throw ProcessEnded{0};
            keep(machine, seconds);
        }
    }
    void wait_for_input(Machine& machine) override {
        const uint64_t next = next_key_ < keys.size() ? keys[next_key_].units : units_from_seconds(to + 1);
        machine.advance_to_units(std::min(next, units_from_seconds(count_ * kRefresh)));
        clock_advanced(machine);
    }

private:
    void keep(const Machine& machine, double seconds) {
        Refresh refresh;
        refresh.seconds = seconds;
        const bool blink = blink_on(machine);
        if (!tracker_.shown() || !tracker_.unchanged(machine, blink)) {
            refresh.changed = true;
            refresh.area = tracker_.changed_area(machine, blink);
            render_display(machine, blink, indices_, refresh.picture);
            tracker_.remember(machine, blink);
        }
        refreshes.push_back(std::move(refresh));
    }

    size_t next_key_ = 0;
    int count_ = 0;
    ScreenTracker tracker_;
    std::vector<uint8_t> indices_;
};

struct Scene {
    int arguments;
    const char* keys;
    double from, to;
};

const std::map<std::string, Scene>& scenes() {
    static const std::map<std::string, Scene> all{
        {"menu", {1, nullptr, 4.0, 10.0}},
        {"crawl", {2, nullptr, 12.5, 18.5}},
        {"combat", {3, "mission_pass.keys", 5.5, 12.5}},
    };
    return all;
}

// The refreshes of a scene, played once.
const std::vector<Refresh>& played(const std::string& name) {
    static std::map<std::string, std::vector<Refresh>> kept;
    if (auto at = kept.find(name); at != kept.end()) return at->second;
    const Scene& scene = scenes().at(name);
    const fs::path directory = fs::temp_directory_path() / ("vorth-crt-bench-" + name);
    fs::remove_all(directory);
    fs::create_directories(directory);
    for (const std::string_view file : kDataFiles) fs::copy_file(fs::path(VORTH_DATA_DIR) / file, directory / file);
    RecordingHost host;
    host.from = scene.from;
    host.to = scene.to;
    if (scene.keys) {
        KeyScript script;
        std::string error;
        if (!load_key_script(fs::path(VORTH_GOLDEN_DIR) / scene.keys, script, error)) throw std::runtime_error(error);
        host.keys = script.events;
    }
    MachineConfig config;
    config.directory = directory;
    config.limit_seconds = scene.to + 10;
    {
        Machine machine(config, &host);
        machine.run([&] { return vorth::main(scene.arguments); });
    }
    fs::remove_all(directory);
    return kept[name] = std::move(host.refreshes);
}

void Look(benchmark::State& state, const std::string& scene, bool crt, int width, int height) {
    const std::vector<Refresh>& refreshes = played(scene);
    std::vector<uint32_t> image(size_t(width) * size_t(height));
    int64_t frames = 0, pixels = 0;
    for (auto _ : state) {
        CrtLook look;
        AreaScaler scaler;
        const DisplayPicture* picture = nullptr;
        frames = 0;
        pixels = 0;
        for (const Refresh& refresh : refreshes) {
            if (refresh.changed) picture = &refresh.picture;
            if (!picture || (!refresh.changed && !(crt && look.fading()))) continue;
            const ScreenTracker::Area& a = refresh.area;
            const AreaScaler::Rows rows =
                crt ? look.take(*picture, width, height, refresh.seconds, a.first_row, a.end_row, a.first_column,
                                a.end_column)
                    : scaler.take(*picture, width, height, a.first_row, a.end_row, a.first_column, a.end_column);
            const AreaScaler::Rows columns = crt ? look.columns() : scaler.columns();
            const std::vector<AreaScaler::Rows> bands = crt ? look.changed_bands(rows) : scaler.changed_bands(rows);
            for (const AreaScaler::Rows& band : bands) {
                const AreaScaler::Rows across = crt ? look.band_columns(band) : columns;
                pixels += int64_t(band.end - band.first) * (across.end - across.first);
                uint32_t* out = &image[size_t(band.first) * size_t(width)];
                if (crt)
                    look.write_rows(band, out, width, across, CrtLook::Pixels::xrgb, 0, true);
                else
                    scaler.write_rows(band, out, width, columns);
            }
            if (!bands.empty()) ++frames;
        }
        benchmark::DoNotOptimize(image.data());
    }
    const double seconds = double(refreshes.size()) * kRefresh;
    state.counters["ms_per_s"] = benchmark::Counter(
        seconds / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["frames_per_s"] = double(frames) / seconds;
    state.counters["Mpixels_per_s"] = double(pixels) / seconds / 1e6;
}

const bool registered = [] {
    for (const auto& [name, scene] : scenes())
        for (const bool crt : {false, true})
            for (const auto& [width, height] : {std::pair{960, 720}, std::pair{1334, 1000}}) {
                const std::string label = "Look/" + name + "/" + (crt ? "crt" : "sharp") + "/" + std::to_string(width);
                const std::string scene_name = name;
                benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State& state) {
                    Look(state, scene_name, crt, width, height);
                })->Unit(benchmark::kMillisecond);
            }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
