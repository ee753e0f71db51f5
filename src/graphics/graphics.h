// graphics.h: the CGA graphics engine: screen geometry, video services, shapes, blitters, bars and lines,
// rectangle copies and screen transitions. Every image is 320 x 200 four-colour pixels in the CGA bank
// layout: row y at (y / 2) * 80 for even y and 8192 + (y / 2) * 80 for odd y, four pixels a byte.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// Bytes in an image and in a PictureBuffer (the image plus eight spare bytes).
constexpr int kImageBytes = 16384;
constexpr int kPictureBufferBytes = 16392;

// ---- Screen geometry tables and video services ----------------------------------------------------------

// Row y -> offset of its first byte in an image.
extern int16_t RowOffsetTable[200];
// Row y -> address of its first byte in screen memory.
extern uint8_t* RowPointerTable[200];
// Pixel column x -> byte column x / 4.
extern int16_t ColumnByteTable[320];

// Fills the three geometry tables. Called at start-up before any decoding or drawing; harmless to repeat.
void build_screen_tables();
// Video BIOS mode set: 4 = 320 x 200 graphics (screen all colour 0), 3 = 80 x 25 text (cleared).
void set_video_mode(uint8_t mode);
void set_text_mode();
// set_video_mode(4) then select_palette(0); no caller switches to graphics this way.
void enter_graphics_mode();
// Colours 1..3 of mode 4: palette 0 = green, red, brown; 1 = cyan, magenta, white.
void select_palette(uint8_t palette);
// Colour number 0 (and the border) becomes one of the 16 CGA colours.
void set_background_colour(uint8_t colour);
// Places the text cursor of the active page; the next printed text starts there, in either mode.
void set_cursor(uint8_t row, uint8_t column);
// Copies a whole 16384-byte image to screen memory.
void show_picture(const uint8_t* image);
// Waits 50 x (count + 1) empty loop iterations (50 rounds of none for a negative count).
void busy_delay(int16_t count);
// Seeds the random generator with hundredths x 100 of the time of day.
void seed_random_from_clock();
// low + (next random number mod (high - low)); needs high > low.
int16_t random_in_range(int16_t low, int16_t high);

// Puts every table and word of the engine back to its start value (each run of the program begins so).
void reset_graphics_state();
