// tones_test.cpp: the note table, tones on timer channel 2 and port 0x61, notes and sweeps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/costs.h"
#include "sound/sound.h"
#include "support/test_machine.h"

namespace {

using vorth::SpeakerChange;
using vorth::costs::kLoopIteration;

// The speaker changes a piece of game code made, run on a fresh machine.
std::vector<SpeakerChange> changes_of(vorth::testing::TestMachine& pc, const std::function<void()>& body) {
    // The count is taken before the run, so changes made by reset_sound_state would be returned
    // too. The exact sizes the tests expect rely on it making none.
    const size_t before = pc.machine.speaker_changes().size();
    pc.run([&] {
        reset_sound_state();
        body();
    });
    const auto& all = pc.machine.speaker_changes();
    return {all.begin() + long(before), all.end()};
}

TEST(NoteTable, EveryEntryIsEqualTemperamentRoundedToTwoDecimals) {
    for (int i = 0; i < 96; ++i) {
        // Index 57 is A4 at 440 Hz and each index is one semitone, so index 69, twelve higher,
        // gives 880 Hz.
        const double exact = 440.0 * std::pow(2.0, (i - 57) / 12.0);
        // Rounding is done in double and narrowed to float last, as for a two-decimal float
        // literal, so exact equality can be asked for.
        EXPECT_EQ(NoteTable[i], float(std::round(exact * 100.0) / 100.0)) << "index " << i;
    }
}

TEST(NoteTable, TellingRowsGiveTheirDivisors) {
    struct Row {
        int index;
        float frequency;
        uint32_t full_divisor;
    };
    // Row 2 is the lowest note whose divisor, 65023, fits in 16 bits; row 0 lies above that limit
    // and loses its high bit.
    const Row rows[] = {{0, 16.35f, 72977},  {2, 18.35f, 65023},  {13, 34.65f, 34435},
                        {14, 36.71f, 32502}, {30, 92.50f, 12899}, {57, 440.00f, 2711},
                        {64, 659.26f, 1809}, {69, 880.00f, 1355}, {95, 3951.07f, 301}};
    for (const Row& row : rows) {
        EXPECT_EQ(NoteTable[row.index], row.frequency) << "index " << row.index;
        // The cast drops the fraction: at 440 Hz the quotient is about 2711.8 and the divisor
        // 2711, so rounding to nearest would fail here.
        EXPECT_EQ(uint32_t(kTimerClockHz / double(NoteTable[row.index])), row.full_divisor);
        // Only the low 16 bits reach the timer: C0 sounds as 72977 - 65536.
        EXPECT_EQ(note_divisor(int16_t(row.index)), uint16_t(row.full_divisor & 0xFFFF)) << "index " << row.index;
    }
    EXPECT_EQ(note_divisor(0), 7441);
}

TEST(Tones, ToneOnProgramsChannel2AndOpensTheGateKeepingOtherBits) {
    vorth::testing::TestMachine pc;
    pc.run([&] {
        reset_sound_state();
        auto& machine = vorth::current_machine();
        // 0x4C has the two low bits clear, the timer gate and the speaker data. tone_on must set
        // just these, giving 0x4F, and tone_off must clear them again, giving back 0x4C.
        pc_outp(0x61, 0x4C);
        // Leave channel 2 in another access mode: tone_on must send its own mode byte first.
        pc_outp(0x43, 0x90);
        const uint64_t start = machine.now_units();
        // The two bytes of 0x0711 differ and neither is zero, so a byte that is lost or sent in
        // the wrong order shows in the divisor.
        tone_on(0x0711);
        EXPECT_TRUE(machine.speaker_on());
        EXPECT_EQ(machine.speaker_divisor(), 0x0711u);
        EXPECT_EQ(pc_inp(0x61), 0x4F);
        tone_on(0);  // divisor 0 counts 65536
        EXPECT_EQ(machine.speaker_divisor(), 65536u);
        tone_off();
        EXPECT_FALSE(machine.speaker_on());
        EXPECT_EQ(pc_inp(0x61), 0x4C);
        // Port writes take no time, so no tick can fall inside a tone's three writes.
        EXPECT_EQ(machine.now_units(), start);
    });
    // A second tone_off changes nothing.
    pc.host.events.clear();
    pc.run([&] {
        tone_off();
        tone_off();
    });
    // The log was cleared before this run, so the run's own exit is the one entry left when
    // neither tone_off has an effect.
    EXPECT_EQ(pc.host.events, (std::vector<std::string>{"exit 0"}));
}

TEST(Tones, PlayNoteSoundsForItsDelayThenFallsSilent) {
    struct Case {
        int16_t semitone, octave, length;
        uint32_t divisor;
    };
    // A note's table index is octave * 12 + semitone: 5 * 12 + 4 = 64 gives divisor 1809, and 5 *
    // 12 + 9 = 69 gives 1355. Lengths 0 and -3 still switch the speaker on and off, both at the
    // same cycle.
    for (const Case c : {Case{4, 5, 50, 1809}, Case{9, 5, 10, 1355}, Case{4, 5, 0, 1809}, Case{4, 5, -3, 1809}}) {
        vorth::testing::TestMachine pc;
        uint64_t elapsed_units = 0;
        const auto changes = changes_of(pc, [&] {
            const uint64_t start = vorth::current_machine().now_units();
            play_note(c.semitone, c.octave, c.length);
            elapsed_units = vorth::current_machine().now_units() - start;
        });
        const uint64_t expected_units = uint64_t(c.length > 0 ? c.length : 0) * 501 * kLoopIteration;
        EXPECT_EQ(elapsed_units, expected_units) << "length " << c.length;
        ASSERT_EQ(changes.size(), 2u) << "length " << c.length;
        EXPECT_TRUE(changes[0].on);
        EXPECT_EQ(changes[0].divisor, c.divisor);
        EXPECT_FALSE(changes[1].on);
        EXPECT_EQ(changes[1].cycle - changes[0].cycle, expected_units / 256);
    }
}

TEST(Tones, NoteDelayChargesLengthTimes501Iterations) {
    for (const int16_t length : {int16_t(-1), int16_t(0), int16_t(1), int16_t(50), int16_t(32767)}) {
        vorth::testing::TestMachine pc;
        uint64_t elapsed_units = 0;
        pc.run([&] {
            const uint64_t start = vorth::current_machine().now_units();
            note_delay(length);
            elapsed_units = vorth::current_machine().now_units() - start;
        });
        // A negative length is clamped before the cast, since -1 as uint64_t would become a huge
        // count. The product is then formed in 64 bits: 32767 * 501 is already over 16 million
        // iterations.
        EXPECT_EQ(elapsed_units, uint64_t(length > 0 ? length : 0) * 501 * kLoopIteration) << "length " << length;
    }
}

TEST(Tones, SweepSoundsEachDivisorForItsPauseThenSilences) {
    struct Case {
        int16_t from, to, step, pause;
        std::vector<uint32_t> first_divisors;
        size_t count;
    };
    // Where the direction fits, a sweep sounds (to - from) / step + 1 divisors, the division
    // truncated: 6566 / 30 = 218, so 219. An end hit exactly is included, as 6000 is in the second
    // case. In the last case one more step would give 32790, past the int16_t range.
    const Case cases[] = {
        {100, 6666, 30, 3, {100, 130, 160}, 219},  // the laser: 100, 130, ..., 6640
        {100, 6000, 20, 5, {100, 120, 140}, 296},  // the slower sweep of the cockpit
        {6666, 100, -30, 0, {6666, 6636}, 219},    // downwards: 6666 .. 126
        {100, 100, 30, 0, {100}, 1},               // from = to sounds once
        {6666, 100, 30, 3, {}, 0},                 // wrong direction: nothing sounds
        {100, 6666, -30, 3, {}, 0},
        {200, 100, 0, 2, {200}, 1},  // step 0 sounds its one divisor once
        {100, 200, 0, 2, {}, 0},
        {32700, 32767, 30, 0, {32700, 32730, 32760}, 3},  // stops at the top of the range
    };
    for (const Case& c : cases) {
        vorth::testing::TestMachine pc;
        uint64_t elapsed_units = 0;
        const auto changes = changes_of(pc, [&] {
            tone_on(5000);  // a tone already sounding: every sweep ends silent
            const uint64_t start = vorth::current_machine().now_units();
            sweep_tone(c.from, c.to, c.step, c.pause);
            elapsed_units = vorth::current_machine().now_units() - start;
        });
        const std::string label =
            std::to_string(c.from) + ".." + std::to_string(c.to) + " step " + std::to_string(c.step);
        // The two extra changes are the tone started before the sweep, at index 0, and the silence
        // at the end. Both are there even when the sweep sounds nothing.
        ASSERT_EQ(changes.size(), c.count + 2) << label;
        for (size_t i = 0; i < c.count; ++i) {
            const SpeakerChange& change = changes[1 + i];
            EXPECT_TRUE(change.on) << label;
            EXPECT_EQ(change.divisor, uint32_t(c.from + int(i) * c.step)) << label << " #" << i;
            if (i < c.first_divisors.size()) { EXPECT_EQ(change.divisor, c.first_divisors[i]) << label; }
        }
        EXPECT_FALSE(changes.back().on) << label;
        // A pause of 0 still holds each divisor for 51 iterations, and a pause of 3 for 4 * 51 =
        // 204.
        const uint64_t per_divisor_units = uint64_t(c.pause + 1) * 51 * kLoopIteration;
        EXPECT_EQ(elapsed_units, c.count * per_divisor_units) << label;
    }
}

TEST(Tones, LaserSweepHoldsEachDivisorFor204Iterations) {
    vorth::testing::TestMachine pc;
    const auto changes = changes_of(pc, [] { sweep_tone(100, 6666, 30, 3); });
    // No tone precedes this sweep, so its 219 divisors start at index 0 and the silence is at
    // index 219. The loop below thus checks the hold of the last divisor, 6640, as well.
    ASSERT_EQ(changes.size(), 220u);
    EXPECT_EQ(changes[218].divisor, 6640u);
    const uint64_t hold_units = 204 * kLoopIteration;
    for (size_t i = 1; i < changes.size(); ++i) {
        const uint64_t gap = changes[i].cycle - changes[i - 1].cycle;
        EXPECT_GE(gap, hold_units / 256) << i;
        // Changes are stamped in whole cycles of 256 units. A hold that is no multiple of 256 can
        // therefore span one cycle more, depending on where in a cycle it starts: 300 units from
        // unit 0 span one cycle, from unit 250 two.
        EXPECT_LE(gap, hold_units / 256 + 1) << i;
    }
}

TEST(Tones, NegativePauseWaitsNotAtAll) {
    vorth::testing::TestMachine pc;
    const auto changes = changes_of(pc, [] { sweep_tone(100, 160, 30, -5); });
    // Divisors 100, 130 and 160, then the silence. Equal first and last cycles show that the
    // negative factor, -5 + 1, is not charged as time.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes.front().cycle, changes.back().cycle);
}

}  // namespace
