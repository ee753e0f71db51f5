// text.cpp: lettering on the canvas, through the shared lettering helpers: the machine's 8 x 8 face and
// the big bold title face.
#include "big_font.h"
#include "canvas.h"

namespace vorth::art {

int text_width(std::string_view text) { return lettering::small_text_width(text); }

// Returns the width as well as drawing, so a caller can add it to x and carry on in another
// colour, as the crawl's prompt does.
int Canvas::text(int x, int y, std::string_view text, uint8_t colour) {
    lettering::draw_small_text(pixels.data(), x, y, text, colour);
    return text_width(text);
}

void Canvas::text_centred(int centre_x, int y, std::string_view text, uint8_t colour) {
    this->text(centre_x - text_width(text) / 2, y, text, colour);
}

// The box must come first or it would cover the letters. It adds one column at the left and one
// row above, none at the right.
void Canvas::backed_text(int x, int y, std::string_view text, uint8_t colour) {
    fill_rect(x - 1, y - 1, text_width(text) + 1, 9, Paint::solid(kBlack));
    this->text(x, y, text, colour);
}

void Canvas::backed_text_centred(int centre_x, int y, std::string_view text, uint8_t colour) {
    backed_text(centre_x - text_width(text) / 2, y, text, colour);
}

int big_text_width(std::string_view text, int gap) { return lettering::big_text_width(text, gap); }
int big_text_height() { return lettering::kBigCapHeight; }

// A shadow of 0 leaves the style's own default shadow setting in place.
int Canvas::big_text(int x, int y, std::string_view text, uint8_t colour, uint8_t shadow, int gap) {
    lettering::BigTextStyle style;
    style.colour = colour;
    style.letter_gap = gap;
    if (shadow) style.shadow_colour = shadow;
    lettering::draw_big_text(pixels.data(), x, y, text, style);
    return big_text_width(text, gap);
}

// Width and drawing each take their default gap; the two defaults must agree for the text to sit
// centred.
void Canvas::big_text_centred(int centre_x, int y, std::string_view text, uint8_t colour, uint8_t shadow) {
    big_text(centre_x - big_text_width(text) / 2, y, text, colour, shadow);
}

}  // namespace vorth::art
