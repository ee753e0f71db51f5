// font.cpp: the machine's 8 x 8 font (placeholder boxes until the drawn face lands).
#include "platform/font.h"

namespace vorth {

const uint8_t* font8x8_glyph(uint8_t character) {
    static const uint8_t blank[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    static const uint8_t box[8] = {0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00};
    return character == ' ' || character == 0 ? blank : box;
}

}  // namespace vorth
