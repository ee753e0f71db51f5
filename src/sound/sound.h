// sound.h: the PC speaker: tones, notes and sweeps, and the timer tick handler with its tune player.
#pragma once

#include <cstdint>

// ---- Tones, notes and sweeps ----------------------------------------------------------------------------
// All sound is a square wave from timer channel 2 with the speaker gate open in port 0x61. The busy waits are
// empty-loop iterations of the processor, not times.

// The timer's input clock: a tone of divisor d sounds at kTimerClockHz / d hertz.
constexpr double kTimerClockHz = 1193180.0;
// Note frequencies in hertz, indexed by octave * 12 + semitone (octave 0..7; semitone 0..11 = C, C#, D, D#,
// E, F, F#, G, G#, A, A#, B): equal temperament with A4 (index 57) at 440 Hz, rounded to two decimals.
extern const float NoteTable[96];

// The timer divisor of NoteTable entry `index` (0..95): trunc(kTimerClockHz / frequency), low 16 bits kept
// (C0 and C#0 do not fit and sound far too high). Used by play_note and the tune loaders.
uint16_t note_divisor(int16_t index);
// Programs channel 2 with the divisor (0 = 65536) and opens the speaker gate; the tone sounds until tone_off
// or the next tone_on. Called by the tune player and directly by the training mission.
void tone_on(uint16_t divisor);
// Closes the speaker gate; the speaker falls silent. The timer channel keeps running.
void tone_off();
// Sounds the note (semitone, octave) for note_delay(length), then silences the speaker. Returns when the
// note is over. Used by the training mission for its beeps.
void play_note(int16_t semitone, int16_t octave, int16_t length);
// A busy wait of length x 501 empty loop iterations; nothing when length is 0 or less.
void note_delay(int16_t length);
// Sounds the divisors from, from + step, from + 2 x step, ... as long as they have not passed `to` (upwards
// for a positive step, downwards otherwise), each for (pause + 1) x 51 empty loop iterations, then silences
// the speaker. A rising divisor is a falling pitch. Used by the training mission for its laser sounds.
void sweep_tone(int16_t from, int16_t to, int16_t step, int16_t pause);

// ---- Timer tick handler and tune player ------------------------------------------------------------------

// Set to 1 by every timer tick while the handler is installed; cleared only by the training mission, which
// waits on it to keep its standard speed.
extern int16_t tick_flag;
// The tune player's switch: while it is 1 the tune steps and sounds; any other value freezes it where it
// stands, silent. Toggled by the S key of the introduction and the training mission.
extern int16_t sound_on;

// Hooks tick_handler into the user-tick vector, keeping the handler found there to chain to. Ignored while
// the handler is installed already. Called after a tune has been loaded.
void install_tick_handler();
// Takes tick_handler out of the user-tick vector, if it is in; the speaker is left as it is and the tune
// keeps its place. Called before loading another tune and before every end of the process.
void remove_tick_handler();
// The user-tick interrupt entry: sets tick_flag, steps the tune while sound_on is 1, then chains to the
// previous handler. Run by the machine on every timer tick; never called directly.
void tick_handler();

// The three loaders: each converts the first `count` entries of its tune table into the play buffer and
// restarts the tune at entry 0. `repeat` -1 loops for ever; any other count is decreased each time the tune
// wraps to its start, and when it reaches 0 (after n passes for n >= 1) the player switches the speaker off
// on every tick from then on. Called only while the handler is removed.
// The training mission's flight drone: count 5, repeat -1.
void load_flight_tune(int16_t count, int16_t repeat);
// The training mission's autolander drone: count 8, repeat -1.
void load_autolander_tune(int16_t count, int16_t repeat);
// The introduction's theme: count 32, repeat -1.
void load_intro_tune(int16_t count, int16_t repeat);

// The loaders' common body: converts entries 0..count-1 of a tune table (parallel arrays: note 0..11 a
// semitone of the entry's octave, -1 a rest, -2 or less the raw divisor -note; duration in ticks; octave)
// into the play buffer, and restarts the tune at entry 0 with the repeat count. The count is held to the
// table's length and to the buffer's 100 entries.
void load_tune_table(const int16_t* notes, const int16_t* durations, const int16_t* octaves, int16_t table_length,
                     int16_t count, int16_t repeat);

// Puts every table and word of the sound subsystem back to its start value.
void reset_sound_state();
