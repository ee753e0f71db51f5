// wav_writer.h: the speaker as a 16-bit mono PCM WAV file, written while the machine runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "services/speaker_synth.h"

namespace vorth {

// Samples a WAV file can hold: its sizes are 32-bit words, the RIFF size counting 36 header bytes too.
constexpr uint64_t kWavMostSamples = (0xFFFFFFFFull - 36) / 2;

// Renders the machine's speaker timeline into a WAV file piece by piece, so that a long run needs no more
// memory than a short one: the samples go to the file as they are made and the timeline the machine keeps
// is trimmed behind them; the header's sizes are filled in at the end.
class WavWriter {
public:
    explicit WavWriter(int sample_rate_hz, uint64_t most_samples = kWavMostSamples);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the file with a provisional header. False with a message when it cannot be created.
    bool open(const std::filesystem::path& path, std::string& error);
    // Writes the speaker up to the machine's clock now.
    void render(Machine& machine);
    // Writes the rest up to the machine's clock, fixes the header and closes the file. False with a message
    // when a write failed or the recording was longer than the file can hold (the file then holds its
    // first part, as a valid WAV file).
    bool finish(Machine& machine, std::string& error);

private:
    void write_header(uint64_t samples);
    // Keeps the reason of the first failed write.
    void fail();

    int sample_rate_hz_;
    uint64_t most_samples_;
    SpeakerSynth synth_;
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::vector<int16_t> samples_;
    std::vector<uint8_t> bytes_;
    uint64_t written_ = 0;  // samples in the file
    bool too_long_ = false;
    int failure_ = 0;  // the first failed write's errno
};

}  // namespace vorth
