// text.cpp: lettering on the canvas: the machine's 8 x 8 face and the big bold title face.
#include "canvas.h"
#include "platform/font.h"

namespace vorth::art {

int text_width(std::string_view text) { return int(text.size()) * 8; }

int Canvas::text(int x, int y, std::string_view text, uint8_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = font8x8_glyph(uint8_t(text[i]));
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                if (glyph[row] & (0x80 >> column)) set(x + int(i) * 8 + column, y + row, colour);
    }
    return text_width(text);
}

void Canvas::text_centred(int centre_x, int y, std::string_view text, uint8_t colour) {
    this->text(centre_x - text_width(text) / 2, y, text, colour);
}

void Canvas::backed_text(int x, int y, std::string_view text, uint8_t colour) {
    fill_rect(x - 1, y - 1, text_width(text) + 1, 9, Paint::solid(kBlack));
    this->text(x, y, text, colour);
}

void Canvas::backed_text_centred(int centre_x, int y, std::string_view text, uint8_t colour) {
    backed_text(centre_x - text_width(text) / 2, y, text, colour);
}

// Until the bold face is in, titles are the 8 x 8 face doubled.
int big_text_width(std::string_view text) { return int(text.size()) * 16; }
int big_text_height() { return 16; }

int Canvas::big_text(int x, int y, std::string_view text, uint8_t colour, uint8_t shadow) {
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        const int offset = pass == 0 ? 1 : 0;
        const uint8_t c = pass == 0 ? shadow : colour;
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t* glyph = font8x8_glyph(uint8_t(text[i]));
            for (int row = 0; row < 16; ++row)
                for (int column = 0; column < 16; ++column)
                    if (glyph[row / 2] & (0x80 >> (column / 2)))
                        set(x + offset + int(i) * 16 + column, y + offset + row, c);
        }
    }
    return big_text_width(text);
}

void Canvas::big_text_centred(int centre_x, int y, std::string_view text, uint8_t colour, uint8_t shadow) {
    big_text(centre_x - big_text_width(text) / 2, y, text, colour, shadow);
}

}  // namespace vorth::art
