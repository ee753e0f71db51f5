// intro.h: the introduction sequence, the text crawl and the instructions page.
#pragma once

#include <cstdint>

// ---- Introduction sequence ----------------------------------------------------------------------------

// The machine's speed as measured at the start of the last introduction: polling rounds of the BIOS tick
// counter in one tick, scaled so that a slow PC of the time gives about 100 to 300.
extern int16_t machine_speed;
// Every wait of the animation is intro_delay_factor x N empty loop iterations; set once per introduction.
extern int16_t intro_delay_factor;

// The animated introduction, then the text crawl (unless Esc or Space waited at the end of the animation).
// Called by the title and introduction run modes and by the menu's introduction entry. Installs the tick
// handler with the theme; always ends in 80-column text mode with the handler removed and the speaker
// silent.
void introduction();
// Counts how often the BIOS tick counter can be read within one whole tick: (count x 100 + 50) / 1878.
int16_t measure_machine_speed();
// The reads of the BIOS tick counter, after the read that first sees a new tick, that still see that tick.
uint16_t count_polls_in_one_tick();
// The speed for a count of polling rounds (the count wraps past 65535 as a 16-bit word would).
int16_t machine_speed_from_count(uint16_t count);
// 510 up to a speed of 315, then 510 more for every further 158.
int16_t delay_factor_for_speed(int16_t speed);
// Reads one waiting key, if any: S toggles the theme (switching it off silences the speaker); returns -1
// for Esc or Space, else 0. Called once after the animation and at every step of the text crawl.
int16_t poll_skip_key();

// ---- Text crawl and instructions page ---------------------------------------------------------------

// The source pixel column, in row 193 of the crawl frame picture, of each step's light image.
extern const int16_t crawl_light_frames[121];
// Pixel column on screen row 4 of the next light to draw (18, 46, .. 298), and the index into
// crawl_light_frames of its image. Reset by introduction only.
extern int16_t lights_position;
extern int16_t lights_frame;

// The second half of the introduction: the two story pages crawl through the window of the framed screen,
// the second page's heading is revealed, then the instructions are offered (Y shows the page until a
// key). Esc or Space at a poll ends it at once. Called by introduction in graphics mode with the tick
// handler installed; returns in graphics mode.
int16_t scroll_intro_text();
// One step of the lights: the next image at the next of the eleven places on the panel's top row, and
// the same image at the mirrored place on its bottom row.
void animate_text_frame();
// The instructions page alone, until a key is pressed; leaves graphics mode showing it. Called by the
// menu's instructions entry.
void instructions();

// Puts every table and word of the introduction back to its start value.
void reset_intro_state();
