// picture_bench.cpp: the picture codec: uncompress on the game's own picture files, and both directions
// on generated pictures, compress with its statistics printed on the emulated PC's console as in the game.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// ---- The whole set of the game's pictures, beside the anchors that bench/run.sh compares it with ----
//   codec/decode/vorth  uncompress on each picture file, into a PictureBuffer
//   codec/decode/plain  the format decoded byte by byte as described, each byte put through the row table
//   codec/decode/floor  the operations only expanded into a linear buffer (no rows, no clock): the least
//                       any decoder of the format does
//   codec/encode/vorth  compress on each decoded picture (with the statistics the game prints)
//   codec/encode/plain  a plain encoder of the same format: at each position the longest run of a block of
//                       1 to 15 bytes repeated twice or more, found by comparing bytes; literals between

std::vector<Bytes> game_streams() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(VORTH_DATA_DIR, error))
        if (entry.path().extension() == ".cpr") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Bytes> streams;
    for (const auto& path : files) {
        std::ifstream file(path, std::ios::binary);
        Bytes stream((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        stream.resize(stream.size() + 2, 0);
        streams.push_back(std::move(stream));
    }
    return streams;
}

// Decodes as described, a byte at a time; `put(position, byte)` places each.
template <typename Put>
int plain_walk(const Bytes& stream, Put put) {
    int count = 0;
    size_t at = 0;
    while (at < stream.size() && count < kPicturePositions) {
        const uint8_t op = stream[at++];
        const int kind = op & 0xE0;
        if (kind == 0x00 || kind == 0x20 || kind == 0xE0) break;
        int n = 0;
        if (kind == 0xC0) {
            n = op & 0x1F;
        } else if (kind == 0x60 || kind == 0xA0) {
            if (at + 2 > stream.size()) break;
            n = stream[at] | stream[at + 1] << 8;
            at += 2;
        } else {
            if (at + 1 > stream.size()) break;
            n = stream[at++];
        }
        if (kind == 0x40 || kind == 0x60 || kind == 0xC0) {
            for (int i = 0; i < n && at < stream.size(); ++i, ++count) put(count, stream[at++]);
        } else {
            const int length = op & 0x0F;
            if (at + size_t(length) > stream.size()) break;
            for (int copy = 0; copy < n; ++copy)
                for (int i = 0; i < length; ++i, ++count) put(count, stream[at + size_t(i)]);
            at += size_t(length);
        }
    }
    return count;
}

void decode_all(benchmark::State& state, int how) {
    const std::vector<Bytes> streams = game_streams();
    if (streams.empty()) {
        state.SkipWithError("no picture files in the build's data folder");
        return;
    }
    Bytes decoded(kPictureBufferBytes, 0);
    Bytes linear(kPicturePositions + 16 * 65536, 0);
    on_machine([&] {
        uint8_t* rows[200];
        for (int y = 0; y < 200; ++y) rows[y] = decoded.data() + RowOffsetTable[y];
        for (auto _ : state) {
            for (const Bytes& stream : streams) {
                if (how == 0) {
                    uncompress(stream.data(), stream.size(), decoded.data());
                } else if (how == 1) {
                    plain_walk(stream, [&](int p, uint8_t byte) {
                        if (p < kPicturePositions) rows[p % 200][p / 200] = byte;
                    });
                } else {
                    // The floor: runs as memset or repeated copies, literals as memcpy, one linear buffer.
                    size_t at = 0, out = 0;
                    while (at < stream.size() && out < size_t(kPicturePositions)) {
                        const uint8_t op = stream[at++];
                        const int kind = op & 0xE0;
                        if (kind == 0x00 || kind == 0x20 || kind == 0xE0) break;
                        size_t n = kind == 0xC0 ? size_t(op & 0x1F) : 0;
                        if (kind == 0x60 || kind == 0xA0) {
                            n = size_t(stream[at] | stream[at + 1] << 8);
                            at += 2;
                        } else if (kind != 0xC0) {
                            n = stream[at++];
                        }
                        if (kind == 0x40 || kind == 0x60 || kind == 0xC0) {
                            n = std::min(n, stream.size() - at);
                            std::memcpy(linear.data() + out, stream.data() + at, n);
                            at += n;
                            out += n;
                        } else {
                            const size_t length = op & 0x0F;
                            if (length == 1) {
                                std::memset(linear.data() + out, stream[at], n);
                            } else {
                                for (size_t copy = 0; copy < n; ++copy)
                                    std::memcpy(linear.data() + out + copy * length, stream.data() + at, length);
                            }
                            at += length;
                            out += n * length;
                        }
                    }
                }
            }
            benchmark::DoNotOptimize(decoded.data());
            benchmark::DoNotOptimize(linear.data());
        }
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(streams.size()));
}

// The plain encoder: the longest repeat at each position (a block of L bytes, L = 1..15, at least twice
// over), else a literal byte; literals go out in runs of up to 255.
size_t plain_encode(const uint8_t* positions, uint8_t* out) {
    size_t written = 0, literal_start = 0;
    int p = 0;
    const auto flush = [&](int end) {
        while (int(literal_start) < end) {
            const int n = std::min(255, end - int(literal_start));
            out[written++] = 0x40;
            out[written++] = uint8_t(n);
            std::memcpy(out + written, positions + literal_start, size_t(n));
            written += size_t(n);
            literal_start += size_t(n);
        }
    };
    while (p < kPicturePositions) {
        int best_length = 0, best_copies = 0;
        for (int length = 1; length <= 15 && p + 2 * length <= kPicturePositions; ++length) {
            int copies = 1;
            while (copies < 65535 && p + (copies + 1) * length <= kPicturePositions &&
                   std::memcmp(positions + p, positions + p + copies * length, size_t(length)) == 0)
                ++copies;
            if (copies >= 2 && copies * length > best_copies * best_length) best_length = length, best_copies = copies;
        }
        if (best_copies * best_length > best_length + 2) {
            flush(p);
            out[written++] = uint8_t(0xA0 | best_length);
            out[written++] = uint8_t(best_copies & 0xFF);
            out[written++] = uint8_t(best_copies >> 8);
            std::memcpy(out + written, positions + p, size_t(best_length));
            written += size_t(best_length);
            p += best_copies * best_length;
            literal_start = size_t(p);
        } else {
            ++p;
        }
    }
    flush(kPicturePositions);
    out[written++] = 0x00;
    return written;
}

void encode_all(benchmark::State& state, int how) {
    const std::vector<Bytes> streams = game_streams();
    if (streams.empty()) {
        state.SkipWithError("no picture files in the build's data folder");
        return;
    }
    std::vector<Bytes> images, orders;
    Bytes out(kPicturePositions * 2, 0);
    on_machine([&] {
        for (const Bytes& stream : streams) {
            Bytes image(kPictureBufferBytes, 0);
            uncompress(stream.data(), stream.size(), image.data());
            Bytes order(kPicturePositions);
            for (int p = 0; p < kPicturePositions; ++p)
                order[size_t(p)] = image[size_t(RowOffsetTable[p % 200] + p / 200)];
            images.push_back(std::move(image));
            orders.push_back(std::move(order));
        }
        for (auto _ : state) {
            for (size_t i = 0; i < images.size(); ++i) {
                if (how == 0) {
                    compress(images[i].data(), out.data(), 15);
                } else {
                    // The plain encoder reads the picture in column order through the row table, as the
                    // game's does.
                    for (int p = 0; p < kPicturePositions; ++p)
                        orders[i][size_t(p)] = images[i][size_t(RowOffsetTable[p % 200] + p / 200)];
                    plain_encode(orders[i].data(), out.data());
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(streams.size()));
}

BENCHMARK_CAPTURE(decode_all, vorth, 0)->Name("codec/decode/vorth")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decode_all, plain, 1)->Name("codec/decode/plain")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decode_all, floor, 2)->Name("codec/decode/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(encode_all, vorth, 0)->Name("codec/encode/vorth")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(encode_all, plain, 1)->Name("codec/encode/plain")->Unit(benchmark::kMicrosecond);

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
