// sound.h: the PC speaker: tones, notes and sweeps, and the timer tick handler with its tune player.
#pragma once

#include <cstdint>

// Closes the speaker gate; the speaker falls silent.
void tone_off();
// Takes tick_handler out of the user-tick vector, if it is in; the speaker is left as it is.
void remove_tick_handler();

// Puts every table and word of the sound subsystem back to its start value.
void reset_sound_state();
