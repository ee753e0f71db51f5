// speaker_synth.h: renders the machine's speaker timeline as band-limited 16-bit mono audio.
//
// The speaker follows PIT channel 2 in mode 3: a square wave of N input cycles, high for ceil(N/2) and low
// for floor(N/2), a new count taking effect at the next half period; divisors below 60 are ultrasonic and
// sound as silence. Each edge is drawn as a band-limited step (an integrated windowed sinc), so no aliasing
// whine; a gentle high-pass (about 120 Hz) and low-pass (about 4300 Hz) give the sound of a small speaker
// in a case, at a modest volume (a steady tone peaks near -12 dBFS). Silence sits half-way between the
// wave's two levels, so starting or stopping a tone is never a bigger step than the wave's own edges.
//
// Incremental: each render call appends the samples up to a given cycle, so the same object serves a WAV
// file written at the end of a run and live audio fed a few milliseconds at a time. The output lags the
// machine by latency_cycles() (half the step's width, about a third of a millisecond at 48000 Hz).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/machine.h"

namespace vorth {

class SpeakerSynth {
public:
    // `start_cycle` is the machine cycle of the first sample (0 for a machine's whole life).
    explicit SpeakerSynth(int sample_rate_hz, uint64_t start_cycle = 0);

    // Appends to `out` every sample whose time lies at or before `end_cycle`, using the changes of
    // `timeline` (Machine::speaker_changes()) that fall between the previous call's end_cycle and this one:
    // changes at cycles in [previous end, end) are applied now, a change exactly at end_cycle on the next
    // call. `timeline` may have been trimmed with Machine::forget_speaker_before(c) for any c up to the
    // previous end_cycle. An end_cycle before the previous one appends nothing.
    void render(const std::vector<SpeakerChange>& timeline, uint64_t end_cycle, std::vector<int16_t>& out);

    // When rendering up to end_cycle would append nothing but zero samples (no change of the timeline
    // in the stretch, no wave running, the filters settled below one step of the output), moves on to
    // end_cycle as render would, without appending them, and returns true; else does nothing.
    bool skip_silence(const std::vector<SpeakerChange>& timeline, uint64_t end_cycle);

    int sample_rate_hz() const { return sample_rate_hz_; }
    // Cycle up to which the timeline has been consumed (the last end_cycle).
    uint64_t rendered_cycle() const { return consumed_cycle_; }
    // Samples appended so far.
    uint64_t samples_rendered() const { return next_sample_; }
    // How far the sound lags behind the machine, in cycles.
    double latency_cycles() const;

    // Mutes (or unmutes) the output from the next sample on, fading over a few milliseconds; the wave
    // keeps running silently meanwhile.
    void set_muted(bool muted) { muted_ = muted; }

private:
    struct Edge {
        uint64_t cycle;
        float delta;  // change of level at the edge
    };

    void apply_change(const SpeakerChange& change);
    void start_wave(uint64_t cycle, uint32_t divisor);
    void generate_edges_before(uint64_t cycle);
    void add_level(uint64_t cycle, float level);
    void emit_samples_through(uint64_t cycle);
    float sample_value(double sample_time_cycles);
    int16_t filter(float value);

    int sample_rate_hz_;
    uint64_t start_cycle_;
    double cycles_per_sample_;
    uint64_t consumed_cycle_;
    uint64_t next_sample_ = 0;
    bool muted_ = false;
    std::vector<int16_t>* out_ = nullptr;  // where render() is appending

    // The wave generator (PIT channel 2 behind the gate).
    bool gate_on_ = false;       // the speaker follows the timer
    bool wave_running_ = false;  // an audible wave is oscillating
    bool phase_high_ = false;
    uint32_t divisor_ = 65536;
    uint32_t pending_divisor_ = 0;  // a new count waiting for the next half period (0 = none)
    uint64_t next_edge_cycle_ = 0;
    float level_ = 0;  // level after the last generated edge

    // Edges whose step is still being drawn, oldest first, and the level before all of them.
    std::deque<Edge> edges_;
    float settled_level_ = 0;

    // Filter state: a one-pole high-pass and a one-pole low-pass, and the output gain that follows
    // muting in a short ramp.
    float highpass_coefficient_ = 0;
    float lowpass_coefficient_ = 0;
    float highpass_previous_in_ = 0;
    float highpass_previous_out_ = 0;
    float lowpass_state_ = 0;
    float gain_ = 1;
};

}  // namespace vorth
