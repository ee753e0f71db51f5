// picture_bench.cpp: the picture codec: uncompress on the game's own picture files, and both directions
// on generated pictures, compress with its statistics printed on the emulated PC's console as in the game.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "platform/machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

void set_pixel(Bytes& image, int x, int y, int colour) {
    uint8_t& byte = image[size_t((y / 2) * 80 + (y % 2) * 8192 + x / 4)];
    const int shift = 6 - 2 * (x % 4);
    byte = uint8_t((byte & ~(3 << shift)) | colour << shift);
}

// A picture like the game's: a dithered sky, stars, hills, a planet with a ring, a cockpit frame and
// some lettering-sized detail.
Bytes scene_picture() {
    Bytes image(kPictureBufferBytes, 0);
    std::mt19937 random(42);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int colour = 0;
            if (y < 60 && (x + y) % (2 + y / 20) == 0) colour = 1;                      // dithered sky
            if (random() % 97 == 0) colour = 3;                                         // stars
            const double hill = 140 + 20 * std::sin(x / 23.0) + 8 * std::sin(x / 7.0);  // hills
            if (y > hill) colour = (y + x / 8) % 5 == 0 ? 1 : 2;
            const double dx = x - 220, dy = y - 70;
            if (dx * dx + dy * dy < 35 * 35) colour = (int(dx + dy) / 6) % 2 ? 3 : 1;           // banded planet
            if (std::abs(dy - dx * 0.2) < 2 && std::abs(dx) < 60) colour = 3;                   // its ring
            if (y > 170 || x < 8 || x > 311) colour = 2;                                        // cockpit frame
            if (y > 176 && y < 192 && x > 40 && x < 280 && ((x / 2 + y) % 3 == 0)) colour = 3;  // detail
            set_pixel(image, x, y, colour);
        }
    return image;
}

Bytes noise_picture() {
    Bytes image(kPictureBufferBytes, 0);
    std::mt19937 random(7);
    for (auto& byte : image) byte = uint8_t(random());
    return image;
}

Bytes blank_picture() { return Bytes(kPictureBufferBytes, 0); }

Bytes picture(int which) {
    switch (which) {
        case 0: return scene_picture();
        case 1: return noise_picture();
        default: return blank_picture();
    }
}

const char* picture_name(int which) { return which == 0 ? "scene" : which == 1 ? "noise" : "blank"; }

// Runs the benchmark loop as game code on an emulated PC with its screen tables built.
template <typename Body>
void on_machine(Body body) {
    vorth::Machine machine{vorth::MachineConfig{}};
    machine.run([&] {
        reset_picture_state();
        build_screen_tables();
        body();
        return 0;
    });
}

void compress_picture(benchmark::State& state) {
    const Bytes image = picture(int(state.range(0)));
    Bytes stream(kCompressedBufferBytes);
    int16_t length = 0;
    on_machine([&] {
        for (auto _ : state) {
            length = compress(image.data(), stream.data(), 15);
            benchmark::DoNotOptimize(stream.data());
        }
    });
    state.SetLabel(std::string(picture_name(int(state.range(0)))) + ", " + std::to_string(length) + " bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * kPicturePositions);
}

void uncompress_picture(benchmark::State& state) {
    const Bytes image = picture(int(state.range(0)));
    Bytes stream(kCompressedBufferBytes);
    Bytes decoded(kPictureBufferBytes, 0);
    on_machine([&] {
        const int16_t length = compress(image.data(), stream.data(), 15);
        stream.resize(size_t(length));
        for (auto _ : state) {
            uncompress(stream.data(), stream.size(), decoded.data());
            benchmark::DoNotOptimize(decoded.data());
        }
    });
    state.SetLabel(std::string(picture_name(int(state.range(0)))) + ", " + std::to_string(stream.size()) + " bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * kPicturePositions);
}

// One of the game's picture files, decoded into a PictureBuffer as a run mode does.
void uncompress_data_file(benchmark::State& state, const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    Bytes stream((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    stream.resize(stream.size() + 2, 0);  // the two zero bytes load_file puts behind a file
    Bytes decoded(kPictureBufferBytes, 0);
    int16_t count = 0;
    on_machine([&] {
        for (auto _ : state) {
            count = uncompress(stream.data(), stream.size(), decoded.data());
            benchmark::DoNotOptimize(decoded.data());
        }
    });
    state.SetLabel(std::to_string(stream.size() - 2) + " bytes, count " + std::to_string(count));
    state.SetBytesProcessed(int64_t(state.iterations()) * kPicturePositions);
}

// The fastest of the repetitions: on a busy machine the figure least disturbed by other work.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// The picture files the data generator drew into the build's data folder, when it has run.
void register_data_files() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(VORTH_DATA_DIR, error))
        if (entry.path().extension() == ".cpr") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files)
        benchmark::RegisterBenchmark(("uncompress_file/" + path.filename().string()).c_str(),
                                     [path](benchmark::State& state) { uncompress_data_file(state, path); })
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", fastest);
}

BENCHMARK(compress_picture)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(uncompress_picture)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    register_data_files();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
