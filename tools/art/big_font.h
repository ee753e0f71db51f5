// big_font.h: lettering for the game's pictures: a bold 16-pixel title face of our own and the machine's
// 8 x 8 face, both drawn into 320 x 200 images of colour numbers.
//
// The image is a plain array of 320 * 200 bytes, one colour number 0..3 a pixel, row-major (pixel (x, y)
// at y * 320 + x). Drawing clips at the image's edges, so text may start or run outside it.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorth::lettering {

constexpr int kImageWidth = 320;
constexpr int kImageHeight = 200;

// ---- The big title face ----------------------------------------------------------------------------------
// Capitals, digits and ascenders fill rows y .. y + 15 of text drawn at y; the descenders of g j p q y , ;
// the underscore and the bar reach down to row y + 19. Widths are proportional (I is 4 pixels, M 16, W 18;
// every digit is 12, so numbers line up), with 2 dark columns between letters and 6 for a space. All of
// ASCII 32..126 is drawn; any other byte shows a hollow box.
constexpr int kBigCapHeight = 16;
constexpr int kBigDescent = 4;
constexpr int kBigLineHeight = kBigCapHeight + kBigDescent;
constexpr int kBigLetterGap = 2;

struct BigTextStyle {
    uint8_t colour = 3;
    // 0..3: a one-pixel ring (all eight neighbours) around every letter, beneath it; -1: none.
    int outline_colour = -1;
    // 0..3: the letters (with their outline, if any) again, offset by (shadow_dx, shadow_dy), beneath
    // everything; -1: none.
    int shadow_colour = -1;
    int shadow_dx = 1;
    int shadow_dy = 1;
    // Dark columns between letters (a negative gap counts as 0); outlined text reads better with 4, as
    // the rings then stay apart.
    int letter_gap = kBigLetterGap;
};

// Width in pixels of the letters of `text` from the left edge of the first to the right edge of the last
// (no outline or shadow counted); 0 for empty text.
int big_text_width(std::string_view text, int letter_gap = kBigLetterGap);

// Draws one line of text with its top-left corner at (x, y), where the capitals start.
void draw_big_text(uint8_t* pixels, int x, int y, std::string_view text, const BigTextStyle& style);
void draw_big_text(uint8_t* pixels, int x, int y, std::string_view text, uint8_t colour);

// Draws one line of text centred across the image; returns the x it was drawn at.
int draw_big_text_centred(uint8_t* pixels, int y, std::string_view text, const BigTextStyle& style);

// True when the big face has a drawing of its own for the character (else it shows the box).
bool big_font_has(char character);

// ---- The machine's 8 x 8 face ----------------------------------------------------------------------------
// The glyphs the video BIOS shows, 8 pixels a character with no gap, so text lines up with the 40 x 25
// console cells when x and y are multiples of 8.
constexpr int kSmallCellSize = 8;

int small_text_width(std::string_view text);

// Draws text with its top-left corner at (x, y): glyph pixels in `colour`; background -1 leaves the other
// pixels of the cells as they are, 0..3 fills them as the BIOS does.
void draw_small_text(uint8_t* pixels, int x, int y, std::string_view text, uint8_t colour, int background = -1);

}  // namespace vorth::lettering
