// font.h: the machine's own 8 x 8 character font, used by the video BIOS in both modes.
#pragma once

#include <cstdint>

namespace vorth {

// The eight rows of a character's glyph, top first; bit 7 is the leftmost pixel. Every code 0..255 has a
// glyph; codes without a drawing of their own show a small box.
const uint8_t* font8x8_glyph(uint8_t character);

}  // namespace vorth
