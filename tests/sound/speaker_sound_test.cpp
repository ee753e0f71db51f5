// speaker_sound_test.cpp: what the speaker sounds like, measured in the band-limited rendering that the
// hosts play and write to WAV files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "services/speaker_synth.h"
#include "sound/sound.h"
#include "support/test_machine.h"

namespace {

constexpr int kRateHz = 48000;

double seconds_of_cycle(uint64_t cycle) { return double(cycle) / double(vorth::kPitHz); }

std::vector<int16_t> render(const vorth::Machine& machine) {
    vorth::SpeakerSynth synth(kRateHz);
    std::vector<int16_t> samples;
    synth.render(machine.speaker_changes(), machine.now_cycles(), samples);
    return samples;
}

struct Segment {
    double frequency_hz = 0;  // from the first to the last rising edge
    double shortest_period_s = 0, longest_period_s = 0;
    int peak = 0;
};

// The pitch of the samples between two times: a square wave through the speaker's filters rises sharply
// once a period, so rising passes through a threshold (with hysteresis) mark its periods.
Segment measure(const std::vector<int16_t>& samples, double from_s, double to_s) {
    const auto first = size_t(from_s * kRateHz);
    const auto last = std::min(samples.size(), size_t(to_s * kRateHz));
    Segment segment;
    for (size_t i = first; i < last; ++i) segment.peak = std::max(segment.peak, std::abs(int(samples[i])));
    const double threshold = 0.3 * segment.peak;
    std::vector<double> rises;
    bool low = false;
    for (size_t i = first + 1; i < last; ++i) {
        if (samples[i] < -threshold) low = true;
        if (low && samples[i] > threshold) {
            // Interpolate the crossing between the two samples.
            const double a = samples[i - 1], b = samples[i];
            rises.push_back((double(i - 1) + (threshold - a) / (b - a)) / kRateHz);
            low = false;
        }
    }
    if (rises.size() < 3) return segment;
    segment.frequency_hz = double(rises.size() - 1) / (rises.back() - rises.front());
    segment.shortest_period_s = 1e9;
    for (size_t i = 1; i < rises.size(); ++i) {
        segment.shortest_period_s = std::min(segment.shortest_period_s, rises[i] - rises[i - 1]);
        segment.longest_period_s = std::max(segment.longest_period_s, rises[i] - rises[i - 1]);
    }
    return segment;
}

int peak_between(const std::vector<int16_t>& samples, double from_s, double to_s) {
    return measure(samples, from_s, to_s).peak;
}

TEST(SpeakerSound, BeepSoundsAtE5ForItsWholeLengthThenFallsSilent) {
    vorth::testing::TestMachine pc;
    uint64_t on_cycle = 0, off_cycle = 0;
    pc.run([&] {
        reset_sound_state();
        pc_charge_loop_iterations(5000);  // 30 ms of silence first
        on_cycle = vorth::current_machine().now_cycles();
        play_note(4, 5, 50);
        off_cycle = vorth::current_machine().now_cycles();
        pc_charge_loop_iterations(20000);
    });
    const auto samples = render(pc.machine);
    const double on_s = seconds_of_cycle(on_cycle), off_s = seconds_of_cycle(off_cycle);
    EXPECT_NEAR(off_s - on_s, 0.150, 0.005);

    const Segment note = measure(samples, on_s + 0.002, off_s - 0.001);
    EXPECT_NEAR(note.frequency_hz, 659.26, 6.59);
    // Every 10 ms of the note sounds, at full strength.
    for (double t = on_s; t + 0.010 <= off_s; t += 0.010)
        EXPECT_GT(peak_between(samples, t, t + 0.010), note.peak / 2) << "at " << t - on_s << " s";
    // Quiet before, and quiet soon after.
    EXPECT_LT(peak_between(samples, 0, on_s - 0.001), note.peak / 100);
    EXPECT_LT(peak_between(samples, off_s + 0.010, off_s + 0.090), note.peak / 50);
}

TEST(SpeakerSound, ThemeEntriesSoundAtTheirPitchesForTheirTicksAndTheRestIsSilent) {
    struct Entry {
        double frequency_hz;  // 0: a rest
        int ticks;
    };
    // F#2 G#2 B2 F#2 G#2 B2 G#2 B2 F#2 G#2 C#3 F#2 G#2 C#2, and the closing rest.
    const std::vector<Entry> opening = {{92.50, 6},  {103.83, 6}, {123.47, 8}, {92.50, 6}, {103.83, 6},
                                        {123.47, 6}, {103.83, 6}, {123.47, 8}, {92.50, 6}, {103.83, 6},
                                        {138.59, 8}, {92.50, 6},  {103.83, 6}, {69.30, 6}};
    vorth::testing::TestMachine pc;
    uint64_t first_tick = 0;
    pc.run([&] {
        reset_sound_state();
        load_intro_tune(32, -1);
        sound_on = 1;
        install_tick_handler();
        first_tick = vorth::current_machine().next_tick_units() / vorth::kUnitsPerCycle;
        for (int i = 0; i < 175 + 6; ++i) pc_wait_for_tick();
        remove_tick_handler();
        tone_off();
    });
    const auto samples = render(pc.machine);
    const double tick_s = double(vorth::kCyclesPerTick) / double(vorth::kPitHz);

    double start_s = seconds_of_cycle(first_tick);
    int loudest = 0;
    for (size_t i = 0; i < opening.size(); ++i) {
        const double end_s = start_s + opening[i].ticks * tick_s;
        // A new count takes effect at the next half period of the wave that sounds.
        const Segment entry = measure(samples, start_s + 0.012, end_s - 0.001);
        const double expected = opening[i].frequency_hz;
        EXPECT_NEAR(entry.frequency_hz, expected, expected / 100) << "entry " << i;
        // The pitch holds for the whole entry, period by period.
        EXPECT_NEAR(entry.shortest_period_s, 1 / expected, 0.015 / expected) << "entry " << i;
        EXPECT_NEAR(entry.longest_period_s, 1 / expected, 0.015 / expected) << "entry " << i;
        loudest = std::max(loudest, entry.peak);
        start_s = end_s;
    }

    // The closing rest: three ticks of silence, 172 ticks into the pass; then F#2 again.
    const double rest_s = seconds_of_cycle(first_tick) + 172 * tick_s;
    EXPECT_GT(peak_between(samples, rest_s - 0.020, rest_s), loudest / 2);
    EXPECT_LT(peak_between(samples, rest_s + 0.015, rest_s + 3 * tick_s), loudest / 50);
    const Segment again = measure(samples, rest_s + 3 * tick_s + 0.012, rest_s + 9 * tick_s - 0.001);
    EXPECT_NEAR(again.frequency_hz, 92.50, 0.925);
}

}  // namespace
