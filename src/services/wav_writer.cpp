// wav_writer.cpp: the speaker as a WAV file, rendered and written a piece at a time.
#include "services/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system_text.h"
#include "services/message_text.h"

namespace vorth {
namespace {

// 12 bytes of RIFF and WAVE tags with the size between them, 24 of format chunk and 8 of data
// chunk head.
constexpr size_t kHeaderBytes = 44;

// Stores the lowest byte first whatever the host's byte order: a sample of -2 arrives as 0xFFFE
// and is stored as FE FF.
void put_le(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = uint8_t((value >> (8 * i)) & 0xFF);
}

}  // namespace

// The cap keeps the header's 32-bit sizes from overflowing, even if the caller asks for more
// samples.
WavWriter::WavWriter(int sample_rate_hz, uint64_t most_samples)
    : sample_rate_hz_(sample_rate_hz), most_samples_(std::min(most_samples, kWavMostSamples)), synth_(sample_rate_hz) {}

// Only closes the file: without finish(), the header still gives a length of zero.
WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

bool WavWriter::open(const std::filesystem::path& path, std::string& error) {
    path_ = path;
    file_ = open_path(path, "wb");
    if (!file_) {
        error = "cannot create " + shown_name(path.string()) + ": " + std::strerror(errno);
        return false;
    }
    // Takes up the header's 44 bytes so that samples land behind it; finish() overwrites it in
    // place with the real sizes.
    write_header(0);
    return true;
}

void WavWriter::write_header(uint64_t samples) {
    uint8_t header[kHeaderBytes];
    const auto data_bytes = uint32_t(samples * 2);
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    put_le(header + 4, 36 + data_bytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_le(header + 16, 16, 4);  // format chunk size
    put_le(header + 20, 1, 2);   // PCM
    put_le(header + 22, 1, 2);   // mono
    put_le(header + 24, uint32_t(sample_rate_hz_), 4);
    put_le(header + 28, uint32_t(sample_rate_hz_) * 2, 4);  // bytes a second
    put_le(header + 32, 2, 2);                              // bytes a frame
    put_le(header + 34, 16, 2);                             // bits a sample
    std::memcpy(header + 36, "data", 4);
    put_le(header + 40, data_bytes, 4);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) fail();
}

void WavWriter::fail() {
    // EIO stands in when errno is 0, since a failure_ of 0 means that no write failed.
    if (failure_ == 0) failure_ = errno != 0 ? errno : EIO;
}

void WavWriter::render(Machine& machine) {
    if (!file_) return;
    const uint64_t end_cycle = machine.now_cycles();
    // A few seconds at a time, however long the machine ran since the last call.
    const uint64_t piece_cycles = kPitHz * 4;
    while (synth_.rendered_cycle() < end_cycle && !too_long_) {
        samples_.clear();
        synth_.render(machine.speaker_changes(), std::min(end_cycle, synth_.rendered_cycle() + piece_cycles), samples_);
        // The synth reads changes only from its rendered cycle on, so the older ones can go.
        machine.forget_speaker_before(synth_.rendered_cycle());
        size_t count = samples_.size();
        // With room for 100 samples, 90 written and 20 new, only 10 go out and the loop ends.
        if (written_ + count > most_samples_) {
            too_long_ = true;
            count = size_t(most_samples_ - written_);
        }
        bytes_.resize(count * 2);
        for (size_t i = 0; i < count; ++i) put_le(bytes_.data() + 2 * i, uint16_t(samples_[i]), 2);
        if (count && std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) fail();
        written_ += count;
    }
    // Past what the file can hold the sound is not made at all.
    if (too_long_) machine.forget_speaker_before(end_cycle);
}

bool WavWriter::finish(Machine& machine, std::string& error) {
    if (!file_) return true;
    // Must precede the seek, as it appends at the current file position.
    render(machine);
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        fail();
    else
        write_header(written_);
    // Closing flushes buffered bytes, so a full disk may show only here; hence failure_ is checked
    // afterwards.
    if (std::fclose(file_) != 0) fail();
    file_ = nullptr;
    if (failure_ != 0) {
        error = "cannot write " + shown_name(path_.string()) + ": " + std::strerror(failure_);
        return false;
    }
    if (too_long_) {
        const uint64_t seconds = most_samples_ / uint64_t(sample_rate_hz_);
        error = shown_name(path_.string()) + " holds only the first " + std::to_string(seconds) +
                " seconds of sound: a WAV file can hold no more";
        return false;
    }
    return true;
}

}  // namespace vorth
