// tune_test.cpp: the user-tick handler, its installation and the tunes it plays, on the virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "sound/sound.h"
#include "support/test_machine.h"

namespace {

using vorth::SpeakerChange;
constexpr uint64_t kTick = vorth::kCyclesPerTick;

// One expected entry of a tune: the divisor it sounds (-1 a rest) and its ticks.
struct Entry {
    int divisor;
    int ticks;
};

const std::vector<Entry> kFlightDrone = {{20000, 4}, {26000, 4}, {15000, 4}, {17000, 4}, {26000, 4}};
const std::vector<Entry> kAutolanderDrone = {{26000, 3}, {26000, 3}, {26000, 3}, {26000, 3},
                                             {26000, 3}, {26000, 3}, {20000, 2}, {22000, 3}};
const std::vector<Entry> kIntroTheme = {
    {12899, 6}, {11491, 6}, {9663, 8}, {12899, 6}, {11491, 6}, {9663, 6},  {11491, 6}, {9663, 8},
    {12899, 6}, {11491, 6}, {8609, 8}, {12899, 6}, {11491, 6}, {17217, 6}, {9663, 6},  {8609, 8},
    {12899, 4}, {11491, 4}, {9663, 4}, {11491, 4}, {11491, 4}, {9663, 4},  {8609, 4},  {9663, 4},
    {9663, 4},  {8609, 4},  {7239, 4}, {8609, 4},  {8609, 4},  {7239, 4},  {6449, 12}, {-1, 3}};

void wait_ticks(int ticks) {
    for (int i = 0; i < ticks; ++i) pc_wait_for_tick();
}

// Runs body on a fresh sound state and returns the speaker changes it made.
std::vector<SpeakerChange> changes_of(vorth::testing::TestMachine& pc, const std::function<void()>& body) {
    const size_t before = pc.machine.speaker_changes().size();
    pc.run([&] {
        reset_sound_state();
        body();
    });
    const auto& all = pc.machine.speaker_changes();
    std::vector<SpeakerChange> made(all.begin() + long(before), all.end());
    // The machine silences the speaker itself when the run ends.
    if (!made.empty() && !made.back().on && made.back().cycle == pc.machine.now_cycles()) made.pop_back();
    return made;
}

// Checks that the changes play `tune` from `first_tick_cycle` on, one change as each entry begins, for
// `passes` whole passes.
void expect_tune(const std::vector<SpeakerChange>& changes, const std::vector<Entry>& tune, uint64_t first_tick_cycle,
                 int passes) {
    ASSERT_GE(changes.size(), tune.size() * size_t(passes));
    uint64_t cycle = first_tick_cycle;
    size_t at = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t i = 0; i < tune.size(); ++i, ++at) {
            const SpeakerChange& change = changes[at];
            EXPECT_EQ(change.cycle, cycle) << "pass " << pass << " entry " << i;
            if (tune[i].divisor < 0) {
                EXPECT_FALSE(change.on) << "pass " << pass << " entry " << i;
            } else {
                EXPECT_TRUE(change.on) << "pass " << pass << " entry " << i;
                EXPECT_EQ(change.divisor, uint32_t(tune[i].divisor)) << "pass " << pass << " entry " << i;
            }
            cycle += uint64_t(tune[i].ticks) * kTick;
        }
    }
}

int total_ticks(const std::vector<Entry>& tune) {
    int ticks = 0;
    for (const Entry& e : tune) ticks += e.ticks;
    return ticks;
}

TEST(Tunes, EachTuneBeginsOnTheFirstTickAndEachEntryItsDurationLater) {
    struct Case {
        const char* name;
        void (*load)(int16_t, int16_t);
        int16_t count;
        const std::vector<Entry>* tune;
    };
    const Case cases[] = {{"flight", load_flight_tune, 5, &kFlightDrone},
                          {"autolander", load_autolander_tune, 8, &kAutolanderDrone},
                          {"intro", load_intro_tune, 32, &kIntroTheme}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vorth::testing::TestMachine pc;
        uint64_t first_tick = 0;
        const auto changes = changes_of(pc, [&] {
            pc_charge_loop_iterations(1000);  // start part-way into a tick
            c.load(c.count, -1);
            sound_on = 1;
            install_tick_handler();
            first_tick = vorth::current_machine().next_tick_units() / vorth::kUnitsPerCycle;
            // Two passes and the first tick of the third: the loop goes on for ever.
            wait_ticks(2 * total_ticks(*c.tune) + 1);
            remove_tick_handler();
        });
        expect_tune(changes, *c.tune, first_tick, 2);
        ASSERT_EQ(changes.size(), 2 * c.tune->size() + 1);
        EXPECT_EQ(changes.back().cycle, first_tick + 2 * uint64_t(total_ticks(*c.tune)) * kTick);
        EXPECT_EQ(changes.back().divisor, uint32_t((*c.tune)[0].divisor));
    }
    EXPECT_EQ(total_ticks(kFlightDrone), 20);
    EXPECT_EQ(total_ticks(kAutolanderDrone), 23);
    EXPECT_EQ(total_ticks(kIntroTheme), 175);
}

TEST(Tunes, ThemeClosesWithThreeTicksOfSilence) {
    vorth::testing::TestMachine pc;
    const auto changes = changes_of(pc, [] {
        load_intro_tune(32, -1);
        sound_on = 1;
        install_tick_handler();
        wait_ticks(176);
    });
    ASSERT_EQ(changes.size(), 33u);
    EXPECT_FALSE(changes[31].on);
    EXPECT_TRUE(changes[32].on);
    EXPECT_EQ(changes[32].divisor, 12899u);
    EXPECT_EQ(changes[32].cycle - changes[31].cycle, 3 * kTick);
}

TEST(Tunes, SoundOffFreezesTheTuneWhileTickFlagIsStillSet) {
    vorth::testing::TestMachine pc;
    std::vector<int16_t> flags;
    uint64_t first_tick = 0;
    const auto changes = changes_of(pc, [&] {
        load_intro_tune(32, -1);
        install_tick_handler();
        first_tick = vorth::current_machine().next_tick_units() / vorth::kUnitsPerCycle;
        // sound_on 0 (and any value but 1): silent, frozen, and tick_flag rises every tick.
        for (const int16_t off : {int16_t(0), int16_t(2), int16_t(-1)}) {
            sound_on = off;
            for (int i = 0; i < 3; ++i) {
                tick_flag = 0;
                pc_wait_for_tick();
                flags.push_back(tick_flag);
            }
        }
        // Entry 0 begins on the first tick with sound on, and sounds for two ticks.
        sound_on = 1;
        wait_ticks(2);
        // Sound off as the S key does it, for ten ticks.
        sound_on = 0;
        tone_off();
        wait_ticks(10);
        // Back on: entry 0 stays silent for its four remaining ticks, then entry 1 begins.
        sound_on = 1;
        wait_ticks(5);
    });
    EXPECT_EQ(flags, std::vector<int16_t>(9, 1));
    ASSERT_EQ(changes.size(), 3u);
    const uint64_t sound_from = first_tick + 9 * kTick;
    EXPECT_EQ(changes[0].cycle, sound_from);
    EXPECT_EQ(changes[0].divisor, 12899u);
    EXPECT_FALSE(changes[1].on);
    EXPECT_TRUE(changes[2].on);
    EXPECT_EQ(changes[2].divisor, 11491u);
    EXPECT_EQ(changes[2].cycle, sound_from + (6 + 10) * kTick);
}

TEST(Tunes, PlayStateSurvivesRemovalAndALoaderRestartsIt) {
    vorth::testing::TestMachine pc;
    std::vector<uint64_t> install_cycles;
    const auto changes = changes_of(pc, [&] {
        load_flight_tune(5, -1);
        sound_on = 1;
        install_tick_handler();
        wait_ticks(6);  // entry 0 for 4 ticks, then entry 1 for 2
        remove_tick_handler();
        tone_off();
        wait_ticks(7);
        install_tick_handler();
        install_cycles.push_back(vorth::current_machine().next_tick_units() / vorth::kUnitsPerCycle);
        wait_ticks(3);  // entry 1 silent for 2 more ticks, then entry 2
        remove_tick_handler();
        load_flight_tune(5, -1);
        install_tick_handler();
        install_cycles.push_back(vorth::current_machine().next_tick_units() / vorth::kUnitsPerCycle);
        wait_ticks(1);
    });
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[1].divisor, 26000u);
    EXPECT_FALSE(changes[2].on);
    EXPECT_EQ(changes[3].divisor, 15000u);
    EXPECT_EQ(changes[3].cycle, install_cycles[0] + 2 * kTick);
    EXPECT_EQ(changes[4].divisor, 20000u);
    EXPECT_EQ(changes[4].cycle, install_cycles[1]);
}

TEST(Tunes, EntriesOfDurationZeroLastOneTickExceptTheFirstAfterALoad) {
    const int16_t notes[] = {-1000, -2000, -3000, -4000};
    const int16_t durations[] = {0, 2, 0, -5};
    const int16_t octaves[] = {0, 0, 0, 0};
    vorth::testing::TestMachine pc;
    uint64_t first_tick = 0;
    const auto changes = changes_of(pc, [&] {
        load_tune_table(notes, durations, octaves, 4, 4, -1);
        sound_on = 1;
        install_tick_handler();
        first_tick = vorth::current_machine().next_tick_units() / vorth::kUnitsPerCycle;
        wait_ticks(6);
    });
    // Tick 0: entry 0 is passed over at once for entry 1 (2 ticks); entries 2 and 3 last a tick each; the
    // wrap brings entry 0 back for one tick, then entry 1.
    const std::vector<std::pair<uint64_t, uint32_t>> expected = {{0, 1000}, {0, 2000}, {2, 3000},
                                                                 {3, 4000}, {4, 1000}, {5, 2000}};
    ASSERT_EQ(changes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(changes[i].cycle, first_tick + expected[i].first * kTick) << i;
        EXPECT_EQ(changes[i].divisor, expected[i].second) << i;
    }
}

TEST(Tunes, NotesBelowC2ReadAsRestsOrWrongPitches) {
    // D0 and C#1 do not fit the signed divisor word and read as rests; D1 fits; C0 keeps its low 16 bits.
    const int16_t notes[] = {2, 1, 2, 0, -1, -32768};
    const int16_t durations[] = {1, 1, 1, 1, 1, 1};
    const int16_t octaves[] = {0, 1, 1, 0, 0, 0};
    vorth::testing::TestMachine pc;
    const auto changes = changes_of(pc, [&] {
        tone_on(3000);
        load_tune_table(notes, durations, octaves, 6, 6, -1);
        sound_on = 1;
        install_tick_handler();
        wait_ticks(6);
    });
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_FALSE(changes[1].on);  // D0: 65023
    // C#1 (34435): a second rest changes nothing.
    EXPECT_TRUE(changes[2].on);
    EXPECT_EQ(changes[2].divisor, 32502u);  // D1
    EXPECT_EQ(changes[3].divisor, 7441u);   // C0: 72977 in 16 bits
    EXPECT_FALSE(changes[4].on);            // the rest, and a raw divisor of 32768, which is negative
}

TEST(Tunes, FiniteRepeatPlaysItsPassesThenSilencesEveryTick) {
    const int16_t notes[] = {-1000, -2000};
    const int16_t durations[] = {1, 2};
    const int16_t octaves[] = {0, 0};
    for (const int16_t repeat : {int16_t(1), int16_t(2)}) {
        SCOPED_TRACE(repeat);
        vorth::testing::TestMachine pc;
        uint64_t first_tick = 0, tone_cycle = 0;
        const auto changes = changes_of(pc, [&] {
            load_tune_table(notes, durations, octaves, 2, 2, repeat);
            sound_on = 1;
            install_tick_handler();
            first_tick = vorth::current_machine().next_tick_units() / vorth::kUnitsPerCycle;
            wait_ticks(10);
            // A tone of the main flow lasts only to the next tick once the tune is over.
            tone_on(5000);
            tone_cycle = vorth::current_machine().now_cycles();
            wait_ticks(3);
        });
        const size_t tune_changes = size_t(2 * repeat + 1);
        ASSERT_EQ(changes.size(), tune_changes + 2);
        for (size_t i = 0; i + 1 < tune_changes; ++i) {
            EXPECT_EQ(changes[i].divisor, i % 2 ? 2000u : 1000u);
            EXPECT_EQ(changes[i].cycle, first_tick + (i / 2 * 3 + i % 2) * kTick);
        }
        EXPECT_FALSE(changes[tune_changes - 1].on);
        EXPECT_EQ(changes[tune_changes - 1].cycle, first_tick + uint64_t(3 * repeat) * kTick);
        EXPECT_TRUE(changes[tune_changes].on);
        EXPECT_EQ(changes[tune_changes].divisor, 5000u);
        EXPECT_FALSE(changes.back().on);
        EXPECT_EQ(changes.back().cycle, first_tick + (tone_cycle - first_tick) / kTick * kTick + kTick);
    }
}

TEST(Tunes, EveryRepeatCountButMinusOneCountsDown) {
    // -2 counts down through -32768 and round from 32767: after 65534 passes the tune is over, while -1
    // still plays.
    const int16_t notes[] = {-1000, -2000};
    const int16_t durations[] = {1, 2};
    const int16_t octaves[] = {0, 0};
    for (const int16_t repeat : {int16_t(-1), int16_t(-2)}) {
        SCOPED_TRACE(repeat);
        vorth::testing::TestMachine pc(1e6);
        bool sounding = false;
        changes_of(pc, [&] {
            load_tune_table(notes, durations, octaves, 2, 2, repeat);
            sound_on = 1;
            install_tick_handler();
            wait_ticks(65534 * 3 + 2);
            sounding = vorth::current_machine().speaker_on();
        });
        EXPECT_EQ(sounding, repeat == -1);
    }
}

TEST(Tunes, LoaderCountIsHeldToTheTable) {
    vorth::testing::TestMachine pc;
    const auto changes = changes_of(pc, [] {
        load_flight_tune(500, -1);  // as 5
        sound_on = 1;
        install_tick_handler();
        wait_ticks(21);
        remove_tick_handler();
        load_intro_tune(-4, -1);  // no entries: nothing to play
        install_tick_handler();
        tone_off();
        wait_ticks(5);
    });
    ASSERT_EQ(changes.size(), 7u);
    EXPECT_EQ(changes[5].divisor, 20000u);
    EXPECT_FALSE(changes[6].on);
}

// ---- Installation ----

int g_previous_calls = 0;
void counting_previous_handler() { ++g_previous_calls; }
void other_handler() {}

TEST(TickHandler, InstallsOnceChainsToThePreviousAndRemovesOnce) {
    vorth::testing::TestMachine pc;
    g_previous_calls = 0;
    pc.run([&] {
        reset_sound_state();
        pc_set_tick_vector(counting_previous_handler);
        install_tick_handler();
        install_tick_handler();  // ignored
        EXPECT_EQ(pc_get_tick_vector(), tick_handler);
        tick_flag = 0;
        wait_ticks(3);
        EXPECT_EQ(tick_flag, 1);
        EXPECT_EQ(g_previous_calls, 3);  // chained once a tick, not twice
        remove_tick_handler();
        EXPECT_EQ(pc_get_tick_vector(), counting_previous_handler);
        pc_set_tick_vector(other_handler);
        remove_tick_handler();  // ignored
        EXPECT_EQ(pc_get_tick_vector(), other_handler);
    });
}

TEST(TickHandler, NeverBecomesItsOwnPreviousHandler) {
    vorth::testing::TestMachine pc;
    pc.run([&] {
        reset_sound_state();
        install_tick_handler();
        // The words start over while the handler is still in the vector.
        reset_sound_state();
        install_tick_handler();
        EXPECT_EQ(pc_get_tick_vector(), tick_handler);
        // Had it saved itself, removing it would leave it in the vector, chaining to itself on every tick.
        remove_tick_handler();
        ASSERT_NE(pc_get_tick_vector(), tick_handler);
        install_tick_handler();
        tick_flag = 0;
        wait_ticks(2);
        EXPECT_EQ(tick_flag, 1);
        remove_tick_handler();
    });
    EXPECT_EQ(pc.host.events,
              (std::vector<std::string>{"tick-install", "tick-remove", "tick-install", "tick-remove", "exit 0"}));
}

TEST(TickHandler, EndingTheProcessWhileInstalledRestoresTheVectorAndSilences) {
    vorth::testing::TestMachine pc;
    const int code = pc.run([&] {
        reset_sound_state();
        load_intro_tune(32, -1);
        sound_on = 1;
        install_tick_handler();
        wait_ticks(2);
        pc_exit(7);
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(pc.host.events,
              (std::vector<std::string>{"tick-install", "tone 12899", "tick-remove", "silence", "exit 7"}));
    // The next run starts with the handler out, and installs it again.
    pc.host.events.clear();
    pc.run([&] {
        reset_sound_state();
        load_flight_tune(5, -1);
        install_tick_handler();
        EXPECT_EQ(pc_get_tick_vector(), tick_handler);
        remove_tick_handler();
    });
    EXPECT_EQ(pc.host.events, (std::vector<std::string>{"tick-install", "tick-remove", "exit 0"}));
}

}  // namespace
