// common_art.h: the motifs that several pictures share: the VORTH lettering, the academy crest, panels and
// bezels, and the small training craft.
#pragma once

#include <cstdint>
#include <string_view>

#include "canvas.h"
#include "layout.h"

namespace vorth::art {

// The title lettering: the big face scaled up, white above and cyan below a chrome line, with a magenta
// outline and drop shadow. Centred on centre_x with its top at y; returns the lettering's width. `gap` is the
// dark columns between letters before scaling (-1: four at 1x, three scaled up).
int chrome_title(Canvas& canvas, int centre_x, int y, std::string_view text, int scale, int gap = -1);
int chrome_title_width(std::string_view text, int scale, int gap = -1);
int chrome_title_height(int scale);

// The academy crest: a ring with a four-pointed star and swept wings, about 3 r wide.
void academy_crest(Canvas& canvas, int cx, int cy, int r);

// A raised panel: cyan-white top and left edge, magenta bottom and right edge, and a fill.
void raised_panel(Canvas& canvas, Rect r, const Paint& fill);
// A sunken well: dark edge above and left, light edge below and right, filled black.
void sunken_well(Canvas& canvas, Rect r);
// Four small corner brackets around a rectangle, `gap` pixels outside it.
void corner_brackets(Canvas& canvas, Rect r, int gap, int arm, uint8_t colour);
// A rivet: one white pixel with a cyan shadow below right.
void rivet(Canvas& canvas, int x, int y);

// The academy's small training fighter in side view, nose to the right, 16 x 9 pixels from (x, y).
void side_fighter(Canvas& canvas, int x, int y);
// The training fighter large, in side view with the nose to the right: 120 x 34 pixels from (x, y).
void big_fighter(Canvas& canvas, int x, int y);
// A planet disc lit from the upper left: dithered magenta body, cyan rim light, and bands.
void lit_planet(Canvas& canvas, int cx, int cy, int r, bool bands);

// Smooth value noise 0..255 that wraps at 320 x 200, from three octaves of lattices 40, 20 and 10 apart.
class WrappedNoise {
public:
    explicit WrappedNoise(uint32_t seed);
    int at(int x, int y) const;

private:
    int lattice(int octave, int i, int j) const;
    uint8_t values_[3][32 * 20];
};

// A horizontal rule of alternating cyan dashes with magenta ends.
void dashed_rule(Canvas& canvas, int x0, int x1, int y);

}  // namespace vorth::art
