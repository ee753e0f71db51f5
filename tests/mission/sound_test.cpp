// sound_test.cpp: the mission's sounds measured in the WAV file of `vorth --headless`: the opening's beeps,
// the flight drone once S is pressed (silent before), the laser sweep, the rumble of an explosion and the
// hum of the terminated ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "mission_fixture.h"

namespace {

constexpr int kRateHz = 48000;

struct Event {
    double seconds;
    std::string what;
};

struct Recording {
    std::vector<int16_t> samples;
    std::vector<Event> events;
};

// The pitch between two times: the filtered square wave rises through a threshold once a period.
struct Pitch {
    double frequency_hz = 0, shortest_period_s = 0, longest_period_s = 0;
    int peak = 0;
};

Pitch measure(const std::vector<int16_t>& samples, double from_s, double to_s) {
    const auto first = size_t(std::max(0.0, from_s) * kRateHz);
    const auto last = std::min(samples.size(), size_t(to_s * kRateHz));
    Pitch pitch;
    for (size_t i = first; i < last; ++i) pitch.peak = std::max(pitch.peak, std::abs(int(samples[i])));
    const double threshold = 0.3 * pitch.peak;
    std::vector<double> rises;
    bool low = false;
    for (size_t i = first + 1; i < last; ++i) {
        if (samples[i] < -threshold) low = true;
        if (low && samples[i] > threshold) {
            rises.push_back(double(i) / kRateHz);
            low = false;
        }
    }
    if (rises.size() < 3) return pitch;
    pitch.frequency_hz = double(rises.size() - 1) / (rises.back() - rises.front());
    pitch.shortest_period_s = 1e9;
    for (size_t i = 1; i < rises.size(); ++i) {
        pitch.shortest_period_s = std::min(pitch.shortest_period_s, rises[i] - rises[i - 1]);
        pitch.longest_period_s = std::max(pitch.longest_period_s, rises[i] - rises[i - 1]);
    }
    return pitch;
}

std::vector<int16_t> read_wav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    // The data chunk follows the 44-byte header of a plain PCM file.
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return samples;
}

// Standard speed; S switches the tune on at 7 s; Space at 8.5 s; the hidden sequence destroys the three
// targets from 9.5 s; the landing is left alone and ends terminated.
Recording record_mission() {
    vorth::testing::MissionMachine pc;
    std::ofstream(pc.directory / "keys.txt")
        << "0.5 key s\n7 key S\n8.5 key Space\n9.5 key k\n+0.1 key j\n+0.1 key Ctrl-E\n+0.1 key Ctrl-E\n"
           "+0.1 key Ctrl-E\n";
    EXPECT_EQ(vorth::testing::run_headless_vorth(pc.directory, "--keys keys.txt --trace trace.txt --wav out.wav"), 3);
    Recording r;
    r.samples = read_wav(pc.directory / "out.wav");
    std::ifstream trace(pc.directory / "trace.txt");
    for (std::string line; std::getline(trace, line);)
        r.events.push_back({std::stod(line), line.substr(line.find(' ') + 1)});
    return r;
}

const Recording& mission() {
    static const Recording recording = record_mission();
    return recording;
}

// Index of the first event at or after `from` whose text is `what`, or -1.
int find_event(const std::vector<Event>& e, const std::string& what, size_t from = 0) {
    for (size_t i = from; i < e.size(); ++i)
        if (e[i].what == what) return int(i);
    return -1;
}

TEST(MissionSound, TheOpeningBeepsFourTimesAtE5) {
    const auto& e = mission().events;
    int at = 0;
    for (int beep = 0; beep < 4; ++beep) {
        at = find_event(e, "tone 1809", size_t(at));
        ASSERT_GE(at, 0) << beep;
        ASSERT_EQ(e[size_t(at) + 1].what, "silence");
        const Pitch p = measure(mission().samples, e[size_t(at)].seconds + 0.005, e[size_t(at) + 1].seconds - 0.002);
        EXPECT_NEAR(p.frequency_hz, 659.3, 3.0) << beep;
        EXPECT_NEAR(e[size_t(at) + 1].seconds - e[size_t(at)].seconds, 0.15, 0.01);
        ++at;
    }
}

TEST(MissionSound, TheDroneIsSilentUntilSThenPlaysItsFiveNotes) {
    const auto& e = mission().events;
    const int s_key = find_event(e, "key 1F53");
    ASSERT_GE(s_key, 0);
    const double opened = e[size_t(find_event(e, "tick-install"))].seconds;
    EXPECT_EQ(measure(mission().samples, opened + 0.01, e[size_t(s_key)].seconds).peak, 0) << "silent before S";
    // The tune's notes from the first tick after S: 20000, 26000, 15000, 17000, 26000, 4 ticks each.
    const int divisors[] = {20000, 26000, 15000, 17000, 26000, 20000};
    size_t at = size_t(s_key);
    for (const int divisor : divisors) {
        const int note = find_event(e, "tone " + std::to_string(divisor), at);
        ASSERT_GE(note, 0) << divisor;
        const double start = e[size_t(note)].seconds;
        const double end = e[size_t(note) + 1].seconds;
        EXPECT_NEAR(end - start, 4 * 65536.0 / 1193180.0, 0.01) << divisor;
        const Pitch p = measure(mission().samples, start + 0.03, end);
        EXPECT_NEAR(p.frequency_hz, 1193180.0 / divisor, 0.03 * 1193180.0 / divisor) << divisor;
        at = size_t(note) + 1;
    }
}

TEST(MissionSound, TheLaserSweepFallsFromAHighWhistleToALowTone) {
    const auto& e = mission().events;
    const int space = find_event(e, "key 3920");
    const int first = find_event(e, "tone 100", size_t(space));
    const int end = find_event(e, "silence", size_t(first));
    ASSERT_GE(first, 0);
    EXPECT_EQ(e[size_t(end) - 1].what, "tone 6640");
    const double start_s = e[size_t(first)].seconds, end_s = e[size_t(end)].seconds;
    const double length = end_s - start_s;
    EXPECT_NEAR(length, 0.27, 0.05);
    EXPECT_GT(measure(mission().samples, start_s + 0.1 * length, start_s + 0.2 * length).frequency_hz, 900);
    const Pitch low = measure(mission().samples, end_s - 0.1 * length, end_s);
    EXPECT_GT(low.frequency_hz, 170);
    EXPECT_LT(low.frequency_hz, 220);
}

// The periods of a random low tone stay within the band of its divisors (a change in mid-period can only
// shorten or lengthen one period by a part of the next).
void expect_band(double from, double to, double lowest_hz, double highest_hz, const char* what) {
    const Pitch p = measure(mission().samples, from, to);
    EXPECT_GT(p.peak, 0) << what;
    EXPECT_GT(p.frequency_hz, lowest_hz) << what;
    EXPECT_LT(p.frequency_hz, highest_hz) << what;
    EXPECT_LT(p.longest_period_s, 2.0 / lowest_hz) << what;
    EXPECT_GT(p.shortest_period_s, 0.5 / highest_hz) << what;
}

TEST(MissionSound, TheRumbleAndTheHumStayInTheirBands) {
    const auto& e = mission().events;
    // An explosion: the tune stops, 200 random divisors 8000..22999 (52 to 149 Hz), silence, the tune again.
    const int removed = find_event(e, "tick-remove", size_t(find_event(e, "key 1205")));
    const int rumble = removed + 1;  // the speaker was silent already: tone_off changes nothing
    const int installed = find_event(e, "tick-install", size_t(removed));
    ASSERT_GT(installed, rumble);
    EXPECT_EQ(installed - rumble, 201) << "200 tones and the silence";
    for (int i = rumble; i < installed - 1; ++i) {
        const int divisor = std::stoi(e[size_t(i)].what.substr(5));
        ASSERT_GE(divisor, 8000);
        ASSERT_LE(divisor, 22999);
    }
    expect_band(e[size_t(rumble)].seconds, e[size_t(installed) - 1].seconds, 52, 149, "rumble");
    // The terminated ending: the last tick-remove, then the hum of divisors 15000..22999 (52 to 80 Hz).
    int last_remove = -1;
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i].what == "tick-remove") last_remove = int(i);
    const int hum_end = find_event(e, "mode 3", size_t(last_remove)) - 1;
    ASSERT_EQ(e[size_t(hum_end)].what, "silence");
    EXPECT_GT(hum_end - last_remove, 1900) << "four retunings a step, 500 steps";
    expect_band(e[size_t(last_remove) + 2].seconds, e[size_t(hum_end)].seconds, 50, 80, "hum");
}

}  // namespace
