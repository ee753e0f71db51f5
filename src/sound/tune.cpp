// tune.cpp: the user-tick handler, the play buffer it steps, and the three tunes with their loaders.
#include <cstring>

#include "platform/pc.h"
#include "sound/sound.h"

int16_t tick_flag;
int16_t sound_on;

namespace {

// ---- Tune tables ----
// Three parallel arrays per tune. note: 0..11 a semitone of the entry's octave, -1 a rest, -2 or less a raw
// timer divisor (the negated note). duration: timer ticks. octave: read only for semitones.

constexpr int16_t kRest = -1;

const int16_t FlightTuneNotes[5] = {-20000, -26000, -15000, -17000, -26000};
const int16_t FlightTuneDurations[5] = {4, 4, 4, 4, 4};
const int16_t FlightTuneOctaves[5] = {0, 0, 0, 0, 0};

const int16_t AutolanderTuneNotes[8] = {-26000, -26000, -26000, -26000, -26000, -26000, -20000, -22000};
const int16_t AutolanderTuneDurations[8] = {3, 3, 3, 3, 3, 3, 2, 3};
const int16_t AutolanderTuneOctaves[8] = {0, 0, 0, 0, 0, 0, 0, 0};

const int16_t IntroTuneNotes[32] = {6, 8, 11, 6, 8, 11, 8, 11, 6,  8, 1, 6, 8, 1, 11, 1,
                                    6, 8, 11, 8, 8, 11, 1, 11, 11, 1, 4, 1, 1, 4, 6,  kRest};
const int16_t IntroTuneDurations[32] = {6, 6, 8, 6, 6, 6, 6, 8, 6, 6, 8, 6, 6, 6, 6,  8,
                                        4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 12, 3};
const int16_t IntroTuneOctaves[32] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 3,
                                      2, 2, 2, 2, 2, 2, 3, 2, 2, 3, 3, 3, 3, 3, 3, 0};

// ---- Play buffer and play state ----

constexpr int kPlayBufferEntries = 100;
int16_t play_divisor[kPlayBufferEntries];   // a negative divisor is a rest
int16_t play_duration[kPlayBufferEntries];  // ticks
int16_t entry_count;
int16_t repeat_count;  // -1: for ever; otherwise decreased at every wrap, the tune ending when it reaches 0
int16_t tune_over;     // 1 once the repeat count has reached 0
int16_t current_entry;
int16_t tick_counter;  // ticks since the current entry began
int16_t installed;
PcInterruptHandler previous_handler;

void begin_entry(int16_t entry) {
    if (play_divisor[entry] >= 0)
        tone_on(uint16_t(play_divisor[entry]));
    else
        tone_off();
}

// One tick of the tune: the entry under way lasts its duration in ticks, then the next one begins.
void step_tune() {
    // Nothing loaded: the speaker is left to the main flow.
    if (entry_count <= 0) return;
    // A tune whose passes are all played switches the speaker off on every tick and steps no further.
    if (tune_over) {
        tone_off();
        return;
    }
    // A tune loaded and not yet begun.
    if (tick_counter == 0 && current_entry == 0) begin_entry(0);
    if (play_duration[current_entry] <= tick_counter) {
        current_entry = int16_t(current_entry + 1);
        if (current_entry >= entry_count) {
            current_entry = 0;
            // Every count but -1 counts down, a negative one through -32768 round to 32767.
            if (repeat_count != -1) {
                repeat_count = int16_t(repeat_count - 1);
                if (repeat_count == 0) {
                    tune_over = 1;
                    tone_off();
                    tick_counter = 0;
                    return;
                }
            }
        }
        begin_entry(current_entry);
        tick_counter = 0;
    }
    tick_counter = int16_t(tick_counter + 1);
}

}  // namespace

void install_tick_handler() {
    if (installed == 1) return;
    const PcInterruptHandler found = pc_get_tick_vector();
    // The handler must never become its own previous handler, which would chain to itself without end.
    if (found != tick_handler) previous_handler = found;
    pc_set_tick_vector(tick_handler);
    installed = 1;
}

void remove_tick_handler() {
    if (installed == 0) return;
    pc_set_tick_vector(previous_handler);
    installed = 0;
}

void tick_handler() {
    tick_flag = 1;
    if (sound_on == 1) step_tune();
    // Chain to the handler that held the vector before; the machine keeps registers and flags as an
    // interrupt leaves them.
    if (previous_handler) previous_handler();
}

void load_tune_table(const int16_t* notes, const int16_t* durations, const int16_t* octaves, int16_t table_length,
                     int16_t count, int16_t repeat) {
    // Nothing here moves the clock, so no tick can see the buffer half written. The count is held to the
    // table and to the play buffer: more would read past the one and write past the other.
    int entries = count < table_length ? count : table_length;
    if (entries > kPlayBufferEntries) entries = kPlayBufferEntries;
    if (entries < 0) entries = 0;
    for (int i = 0; i < entries; ++i) {
        if (notes[i] >= 0)
            play_divisor[i] = int16_t(note_divisor(int16_t(octaves[i] * 12 + notes[i])));
        else if (notes[i] == kRest)
            play_divisor[i] = kRest;
        else
            play_divisor[i] = int16_t(-notes[i]);
        play_duration[i] = durations[i];
    }
    repeat_count = repeat;
    tune_over = 0;
    entry_count = int16_t(entries);
    tick_counter = 0;
    current_entry = 0;
}

void load_flight_tune(int16_t count, int16_t repeat) {
    load_tune_table(FlightTuneNotes, FlightTuneDurations, FlightTuneOctaves, 5, count, repeat);
}

void load_autolander_tune(int16_t count, int16_t repeat) {
    load_tune_table(AutolanderTuneNotes, AutolanderTuneDurations, AutolanderTuneOctaves, 8, count, repeat);
}

void load_intro_tune(int16_t count, int16_t repeat) {
    load_tune_table(IntroTuneNotes, IntroTuneDurations, IntroTuneOctaves, 32, count, repeat);
}

void reset_sound_state() {
    tick_flag = 0;
    sound_on = 0;
    std::memset(play_divisor, 0, sizeof play_divisor);
    std::memset(play_duration, 0, sizeof play_duration);
    entry_count = 0;
    repeat_count = 0;
    tune_over = 0;
    current_entry = 0;
    tick_counter = 0;
    installed = 0;
    previous_handler = nullptr;
}
