// speaker_synth.cpp: the PC speaker's square wave, drawn with band-limited steps and a small speaker's filters.
#include "services/speaker_synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorth {
namespace {

// The step is drawn over this many output samples on each side of the edge.
constexpr int kStepHalfWidthSamples = 16;
// Table resolution: entries per output sample.
constexpr int kStepResolution = 256;
constexpr int kStepTableSize = 2 * kStepHalfWidthSamples * kStepResolution + 1;
// Cut-off of the windowed sinc, as a fraction of the sample rate (just below Nyquist).
constexpr double kStepCutoff = 0.42;
// Divisors below this are ultrasonic: the speaker cannot follow them and stays quiet.
constexpr uint32_t kLowestAudibleDivisor = 60;
// Levels of the wave's two halves; silence lies half-way.
constexpr float kHighLevel = 0.5f;
constexpr float kLowLevel = -0.5f;
// Output scale: a steady tone of a few hundred hertz peaks near -12 dBFS after the filters.
constexpr float kOutputScale = 11000.0f;
constexpr double kHighPassHz = 120.0;
constexpr double kLowPassHz = 4300.0;
// The mute ramp moves the gain by this much a sample (about 5 ms at 48000 Hz).
constexpr float kGainStep = 1.0f / 256.0f;

constexpr double kPi = 3.14159265358979323846;

// The band-limited unit step: 0 well before the edge, 1 well after, sampled at kStepResolution points per
// output sample from -kStepHalfWidthSamples to +kStepHalfWidthSamples.
const std::array<float, kStepTableSize>& step_table() {
    static const std::array<float, kStepTableSize> table = [] {
        std::array<double, kStepTableSize> kernel{};
        for (int i = 0; i < kStepTableSize; ++i) {
            const double x = double(i - kStepHalfWidthSamples * kStepResolution) / kStepResolution;
            const double arg = 2.0 * kStepCutoff * x;
            const double sinc = x == 0 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
            const double phase = kPi * x / kStepHalfWidthSamples;
            const double blackman = 0.42 + 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
            kernel[size_t(i)] = sinc * blackman;
        }
        // Integrate (trapezoid rule) and normalise so that the step ends at exactly 1.
        std::array<double, kStepTableSize> integral{};
        for (int i = 1; i < kStepTableSize; ++i)
            integral[size_t(i)] = integral[size_t(i - 1)] + 0.5 * (kernel[size_t(i - 1)] + kernel[size_t(i)]);
        std::array<float, kStepTableSize> out{};
        for (int i = 0; i < kStepTableSize; ++i)
            out[size_t(i)] = float(integral[size_t(i)] / integral[kStepTableSize - 1]);
        return out;
    }();
    return table;
}

// The band-limited step at `x` samples after the edge.
float step_at(double x) {
    const double position = (x + kStepHalfWidthSamples) * kStepResolution;
    if (position <= 0) return 0.0f;
    if (position >= kStepTableSize - 1) return 1.0f;
    const auto index = size_t(position);
    const float fraction = float(position - double(index));
    const auto& table = step_table();
    return table[index] + (table[index + 1] - table[index]) * fraction;
}

}  // namespace

SpeakerSynth::SpeakerSynth(int sample_rate_hz, uint64_t start_cycle)
    : sample_rate_hz_(sample_rate_hz),
      start_cycle_(start_cycle),
      cycles_per_sample_(double(kPitHz) / double(sample_rate_hz)),
      consumed_cycle_(start_cycle) {
    const double dt = 1.0 / sample_rate_hz;
    const double highpass_rc = 1.0 / (2 * kPi * kHighPassHz);
    const double lowpass_rc = 1.0 / (2 * kPi * kLowPassHz);
    highpass_coefficient_ = float(highpass_rc / (highpass_rc + dt));
    lowpass_coefficient_ = float(dt / (lowpass_rc + dt));
    step_table();
}

double SpeakerSynth::latency_cycles() const { return kStepHalfWidthSamples * cycles_per_sample_; }

void SpeakerSynth::render(const std::vector<SpeakerChange>& timeline, uint64_t end_cycle, std::vector<int16_t>& out) {
    if (end_cycle <= consumed_cycle_) return;
    out_ = &out;
    auto change = std::lower_bound(timeline.begin(), timeline.end(), consumed_cycle_,
                                   [](const SpeakerChange& c, uint64_t cycle) { return c.cycle < cycle; });
    for (; change != timeline.end() && change->cycle < end_cycle; ++change) {
        generate_edges_before(change->cycle);
        apply_change(*change);
    }
    generate_edges_before(end_cycle);
    emit_samples_through(end_cycle);
    consumed_cycle_ = end_cycle;
    out_ = nullptr;
}

bool SpeakerSynth::skip_silence(const std::vector<SpeakerChange>& timeline, uint64_t end_cycle) {
    if (end_cycle <= consumed_cycle_) return true;
    if (wave_running_ || !edges_.empty() || level_ != 0.0f || settled_level_ != 0.0f) return false;
    // The filters only decay from here: below half a step of the output now, every sample rounds to 0.
    const float half_step = 0.5f / kOutputScale;
    if (std::abs(lowpass_state_) >= half_step || std::abs(highpass_previous_out_) >= half_step) return false;
    const auto change = std::lower_bound(timeline.begin(), timeline.end(), consumed_cycle_,
                                         [](const SpeakerChange& c, uint64_t cycle) { return c.cycle < cycle; });
    if (change != timeline.end() && change->cycle < end_cycle) return false;
    // The first sample after end_cycle, found as emit_samples_through finds it.
    auto time_of = [&](uint64_t sample) { return double(start_cycle_) + double(sample) * cycles_per_sample_; };
    uint64_t next = uint64_t(double(end_cycle - start_cycle_) / cycles_per_sample_);
    while (next > next_sample_ && time_of(next - 1) > double(end_cycle)) --next;
    while (time_of(next) <= double(end_cycle)) ++next;
    next_sample_ = std::max(next_sample_, next);
    lowpass_state_ = highpass_previous_out_ = highpass_previous_in_ = 0.0f;
    gain_ = muted_ ? 0.0f : 1.0f;
    consumed_cycle_ = end_cycle;
    return true;
}

void SpeakerSynth::emit_samples_through(uint64_t cycle) {
    const double latency = latency_cycles();
    for (;;) {
        const double time = double(start_cycle_) + double(next_sample_) * cycles_per_sample_;
        if (time > double(cycle)) break;
        out_->push_back(filter(sample_value(time - latency)));
        ++next_sample_;
    }
}

void SpeakerSynth::apply_change(const SpeakerChange& change) {
    if (!change.on) {
        gate_on_ = false;
        wave_running_ = false;
        pending_divisor_ = 0;
        add_level(change.cycle, 0.0f);
    } else if (!gate_on_) {
        // The gate opening restarts the counter: the output begins a fresh high half.
        gate_on_ = true;
        start_wave(change.cycle, change.divisor);
    } else if (wave_running_) {
        // A new count takes effect when the current half period ends.
        pending_divisor_ = change.divisor;
    } else {
        // The timer was running ultrasonically: its next half period comes at once.
        start_wave(change.cycle, change.divisor);
    }
}

void SpeakerSynth::start_wave(uint64_t cycle, uint32_t divisor) {
    divisor_ = divisor;
    pending_divisor_ = 0;
    if (divisor_ < kLowestAudibleDivisor) {
        wave_running_ = false;
        add_level(cycle, 0.0f);
        return;
    }
    wave_running_ = true;
    phase_high_ = true;
    add_level(cycle, kHighLevel);
    next_edge_cycle_ = cycle + (divisor_ + 1) / 2;
}

void SpeakerSynth::generate_edges_before(uint64_t cycle) {
    while (wave_running_ && next_edge_cycle_ < cycle) {
        const uint64_t edge = next_edge_cycle_;
        phase_high_ = !phase_high_;
        if (pending_divisor_) {
            divisor_ = pending_divisor_;
            pending_divisor_ = 0;
        }
        if (divisor_ < kLowestAudibleDivisor) {
            wave_running_ = false;
            add_level(edge, 0.0f);
            break;
        }
        add_level(edge, phase_high_ ? kHighLevel : kLowLevel);
        next_edge_cycle_ = edge + (phase_high_ ? (divisor_ + 1) / 2 : divisor_ / 2);
    }
}

void SpeakerSynth::add_level(uint64_t cycle, float level) {
    const float delta = level - level_;
    if (delta == 0.0f) return;
    // The samples up to the edge do not hear it yet: sending them out first keeps only the edges of the
    // last few samples in hand, however long the stretch rendered.
    emit_samples_through(cycle);
    edges_.push_back({cycle, delta});
    level_ = level;
}

float SpeakerSynth::sample_value(double sample_time_cycles) {
    const double reach = kStepHalfWidthSamples * cycles_per_sample_;
    while (!edges_.empty() && double(edges_.front().cycle) + reach <= sample_time_cycles) {
        settled_level_ += edges_.front().delta;
        edges_.pop_front();
    }
    float value = settled_level_;
    for (const Edge& edge : edges_) {
        const double since = sample_time_cycles - double(edge.cycle);
        if (since <= -reach) break;
        value += edge.delta * step_at(since / cycles_per_sample_);
    }
    return value;
}

int16_t SpeakerSynth::filter(float value) {
    const float highpassed = highpass_coefficient_ * (highpass_previous_out_ + value - highpass_previous_in_);
    highpass_previous_in_ = value;
    highpass_previous_out_ = highpassed;
    lowpass_state_ += lowpass_coefficient_ * (highpassed - lowpass_state_);
    const float target_gain = muted_ ? 0.0f : 1.0f;
    if (gain_ < target_gain) gain_ = std::min(target_gain, gain_ + kGainStep);
    if (gain_ > target_gain) gain_ = std::max(target_gain, gain_ - kGainStep);
    const float scaled = lowpass_state_ * kOutputScale * gain_;
    return int16_t(std::clamp(std::lround(scaled), -32767l, 32767l));
}

}  // namespace vorth
