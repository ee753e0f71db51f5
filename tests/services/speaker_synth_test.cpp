// speaker_synth_test.cpp: the band-limited rendering of the speaker timeline.
#include "services/speaker_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using vorth::SpeakerChange;
using vorth::SpeakerSynth;

constexpr int kRate = 48000;
constexpr uint64_t kSecond = vorth::kPitHz;

std::vector<int16_t> render_all(const std::vector<SpeakerChange>& timeline, uint64_t end_cycle) {
    SpeakerSynth synth(kRate);
    std::vector<int16_t> out;
    synth.render(timeline, end_cycle, out);
    return out;
}

int peak(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX) {
    int result = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i) result = std::max(result, std::abs(int(samples[i])));
    return result;
}

double dbfs(int amplitude) { return 20 * std::log10(amplitude / 32768.0); }

// Magnitude of one frequency in a Hann-windowed stretch of samples (Goertzel).
double magnitude_at(const std::vector<int16_t>& samples, size_t from, size_t count, double hz) {
    const double w = 2 * M_PI * hz / kRate;
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(count - 1));
        const double s = samples[from + i] * hann + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2);
}

// Sign changes of the signal (each period of a tone gives two).
int zero_crossings(const std::vector<int16_t>& samples, size_t from, size_t to) {
    int count = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++count;
    return count;
}

TEST(SpeakerSynth, SilentTimelineIsSilentAndSampleCountFollowsTheClock) {
    const auto out = render_all({}, kSecond);
    EXPECT_EQ(out.size(), size_t(kRate) + 1);  // samples at 0 .. 1 s inclusive
    EXPECT_EQ(peak(out), 0);
}

TEST(SpeakerSynth, ToneHasItsPitchAndAModestLevel) {
    // Divisor 2712 is 440 Hz.
    const auto out = render_all({{0, true, 2712}, {kSecond, false, 2712}}, 2 * kSecond);
    const int crossings = zero_crossings(out, kRate / 10, kRate / 10 + kRate / 2);
    EXPECT_NEAR(crossings, 440, 3);
    const int level = peak(out, kRate / 10, kRate);
    EXPECT_GT(dbfs(level), -15.0);
    EXPECT_LT(dbfs(level), -9.0);
    // The start and the stop are hardly louder than the tone itself (the high-pass settles within a few
    // periods), and it dies away after the stop.
    EXPECT_LE(peak(out, 0, kRate / 10), level * 120 / 100);
    EXPECT_LE(peak(out, kRate, kRate + kRate / 20), level * 105 / 100);
    EXPECT_LT(peak(out, kRate + kRate / 4, out.size()), 30);
}

TEST(SpeakerSynth, NoToneIsLouderThanMinusSixDbfs) {
    for (const uint32_t divisor : {65536u, 20000u, 5000u, 1000u, 300u, 100u, 60u}) {
        const auto out = render_all({{0, true, divisor}, {kSecond / 2, false, divisor}}, kSecond);
        EXPECT_LT(dbfs(peak(out)), -6.0) << divisor;
    }
}

TEST(SpeakerSynth, HighToneDoesNotAliasIntoTheAudibleBand) {
    // Divisor 397 is 3005.5 Hz; its 15th harmonic (45082 Hz) would fold down to 2917.6 Hz at 48000 Hz.
    const double fundamental = double(vorth::kPitHz) / 397;
    const double folded = kRate - 15 * fundamental;
    ASSERT_NEAR(folded, 2917.6, 0.1);
    const auto out = render_all({{0, true, 397}}, 2 * kSecond);
    const double wanted = magnitude_at(out, kRate / 2, kRate, fundamental);
    const double alias = magnitude_at(out, kRate / 2, kRate, folded);
    EXPECT_LT(20 * std::log10(alias / wanted), -60.0);
}

TEST(SpeakerSynth, UltrasonicDivisorsAreSilence) {
    const auto out = render_all({{0, true, 40}}, kSecond / 2);
    EXPECT_LT(peak(out, kRate / 8, out.size()), 5);
}

TEST(SpeakerSynth, NewCountTakesEffectAtTheNextHalfPeriod) {
    // A tone whose count is re-loaded with the same value on every tick keeps its phase: identical to
    // the tone played without the re-loads.
    std::vector<SpeakerChange> reloaded = {{0, true, 1809}};
    for (uint64_t cycle = 65536; cycle < kSecond; cycle += 65536) reloaded.push_back({cycle, true, 1809});
    EXPECT_EQ(render_all(reloaded, kSecond), render_all({{0, true, 1809}}, kSecond));
    // A change of pitch goes on from the current half period: the new pitch follows without a break.
    const auto changed = render_all({{0, true, 2712}, {kSecond / 2 + 7, true, 1356}}, kSecond);
    EXPECT_NEAR(zero_crossings(changed, kRate / 10, kRate / 2), 0.4 * 880, 3);
    EXPECT_NEAR(zero_crossings(changed, kRate / 2 + kRate / 10, kRate), 0.4 * 1760, 3);
}

TEST(SpeakerSynth, RenderingInPiecesEqualsRenderingAtOnce) {
    std::vector<SpeakerChange> timeline = {{1000, true, 2000},  {50000, true, 700},    {90001, false, 700},
                                           {90001, true, 3000}, {140000, false, 3000}, {200000, true, 65536}};
    const auto whole = render_all(timeline, 300000);
    SpeakerSynth synth(kRate);
    std::vector<int16_t> pieces;
    for (uint64_t end = 0; end <= 300000; end += 997) synth.render(timeline, end, pieces);
    synth.render(timeline, 300000, pieces);
    EXPECT_EQ(pieces, whole);
    // The timeline may be trimmed up to what was rendered, as a live host does.
    SpeakerSynth trimmed_synth(kRate);
    std::vector<int16_t> trimmed_out;
    auto trimmed = timeline;
    for (uint64_t end = 0; end <= 300000; end += 5000) {
        trimmed_synth.render(trimmed, end, trimmed_out);
        size_t keep = 0;
        while (keep + 1 < trimmed.size() && trimmed[keep + 1].cycle <= end) ++keep;
        trimmed.erase(trimmed.begin(), trimmed.begin() + long(keep));
    }
    EXPECT_EQ(trimmed_out, whole);
}

TEST(SpeakerSynth, SkippedSilenceIsExactlyTheZerosRenderingWouldGive) {
    // Two tones with a long silence between them, fed in pieces as the window host does: every piece is
    // first offered to skip_silence, which may only take pieces whose samples would all be zero.
    const std::vector<SpeakerChange> timeline = {
        {1000, true, 2000}, {20000, false, 2000}, {600000, true, 3000}, {650000, false, 3000}};
    const auto whole = render_all(timeline, 900000);
    SpeakerSynth synth(kRate);
    std::vector<int16_t> pieces;
    int skipped = 0;
    for (uint64_t end = 997; end <= 900000 + 997; end += 997) {
        const uint64_t until = std::min<uint64_t>(end, 900000);
        const uint64_t before = synth.samples_rendered();
        if (synth.skip_silence(timeline, until)) {
            ++skipped;
            pieces.insert(pieces.end(), size_t(synth.samples_rendered() - before), int16_t(0));
        } else {
            synth.render(timeline, until, pieces);
        }
    }
    EXPECT_EQ(pieces, whole);
    // Most of the half second between the tones, and the time after them, was never rendered.
    EXPECT_GT(skipped, 600);
}

TEST(SpeakerSynth, MuteFadesOutAndBackIn) {
    SpeakerSynth synth(kRate);
    std::vector<int16_t> out;
    const std::vector<SpeakerChange> timeline = {{0, true, 2712}};
    synth.render(timeline, kSecond / 4, out);
    synth.set_muted(true);
    const size_t muted_from = out.size();
    synth.render(timeline, kSecond / 2, out);
    EXPECT_EQ(peak(out, muted_from + kRate / 50, out.size()), 0);
    synth.set_muted(false);
    const size_t unmuted_from = out.size();
    synth.render(timeline, kSecond, out);
    EXPECT_GT(peak(out, unmuted_from + kRate / 50, out.size()), 4000);
}

}  // namespace
