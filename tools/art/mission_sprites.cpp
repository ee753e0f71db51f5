// mission_sprites.cpp: the training mission's sprites and instruments.
#include "mission_sprites.h"

#include <algorithm>
#include <cstdlib>

#include "common_art.h"

namespace vorth::art {

namespace {

// Draws a small pixel map: '.' leaves the pixel, 'k' black, 'c' cyan, 'm' magenta, 'w' white.
void pixel_map(Canvas& c, int x, int y, std::initializer_list<const char*> rows) {
    // Counts the rows by hand, since the range loop over the strings gives no index.
    int row = 0;
    for (const char* line : rows) {
        // Each string is read to its terminating null, so rows may differ in length and nothing
        // cuts them to the sprite's width.
        for (int column = 0; line[column]; ++column) {
            switch (line[column]) {
                case 'k': c.set(x + column, y + row, kBlack); break;
                case 'c': c.set(x + column, y + row, kCyan); break;
                case 'm': c.set(x + column, y + row, kMagenta); break;
                case 'w': c.set(x + column, y + row, kWhite); break;
                // A dot, like any other character not listed, keeps what is already on the canvas,
                // so callers that want a black ground must clear it first.
                default: break;
            }
        }
        ++row;
    }
}

// Fills the 28 columns from x to x + 27 and relies on target_picture for the black ground. The two
// pictures differ only in where the running lights sit.
void ringed_drone(Canvas& c, int x, int y, int picture) {
    // A saucer: dome, a wide rim with running lights, and a glow underneath.
    c.fill_ellipse(x + 14, y + 9, 13, 4, Paint::solid(kCyan));
    // Lies one row higher than the plain cyan ellipse and is one row flatter, which leaves a cyan
    // edge showing as the underside.
    c.fill_ellipse(x + 14, y + 8, 13, 3, Paint::dither(kCyan, kWhite, 6));
    c.hline(x + 3, x + 25, y + 10, kMagenta);
    c.hline(x + 5, x + 23, y + 12, kMagenta);
    // Drawn after the rim so that the dome stands in front of it.
    c.fill_circle(x + 14, y + 5, 5, Paint::solid(kWhite));
    c.fill_circle(x + 15, y + 6, 3, Paint::solid(kCyan));
    c.set(x + 12, y + 3, kWhite);
    c.fill_ellipse(x + 14, y + 14, 5, 1, Paint::dither(kBlack, kMagenta, 10));
    for (int i = 0; i < 6; ++i) {
        // Picture 1 moves the lights by half their spacing: columns 3, 7, .. 23 become 5, 9, ..
        // 25, so swapping the pictures makes them appear to run.
        const int lx = x + 3 + i * 4 + (picture ? 2 : 0);
        c.set(lx, y + 9, (i % 2) ? kMagenta : kWhite);
    }
}

void panel_probe(Canvas& c, int x, int y, int picture) {
    // A probe: a white body with a cyan eye, two solar wings and an antenna with a beacon.
    for (int side = 0; side < 2; ++side) {
        // The wings take columns 0..8 and 19..27, the outer edges of the 28-column picture, and
        // leave the middle for the body.
        const int wx = side ? x + 19 : x;
        c.fill_rect(wx, y + 5, 9, 7, Paint::solid(kMagenta));
        // The exclusive or shifts the dots by one column on one wing at a time: the right wing in
        // picture 0, the left in picture 1. The shifted dots of the right wing reach x + 28, which
        // target_picture blacks out afterwards.
        for (int gx = 0; gx < 9; gx += 2)
            for (int gy = 0; gy < 7; gy += 2) c.set(wx + gx + (picture ^ side), y + 5 + gy, kCyan);
        // Comes after the dots so that the outline stays unbroken.
        c.frame_rect(wx, y + 5, 9, 7, kCyan);
    }
    // The strut runs behind the body, which then covers columns 10..17 and leaves one pixel
    // visible at each side.
    c.hline(x + 9, x + 18, y + 8, kWhite);
    c.fill_rect(x + 10, y + 3, 8, 11, Paint::solid(kWhite));
    c.fill_rect(x + 11, y + 6, 6, 4, Paint::solid(kCyan));
    c.fill_rect(x + 13, y + 7, 2, 2, Paint::solid(picture ? kWhite : kMagenta));
    c.vline(x + 14, y, y + 2, kCyan);
    // Replaces the top pixel of the antenna; it turns white together with the eye's centre in
    // picture 1.
    c.set(x + 14, y, picture ? kWhite : kMagenta);
    c.hline(x + 11, x + 16, y + 14, kMagenta);
}

void raider(Canvas& c, int x, int y, int picture) {
    // A spinning raider: four hooked blades round a white core; the blades turn between the pictures.
    if (picture == 0)
        pixel_map(c, x, y,
                  {"............mm..............", "...........mmw..............", "..........mmww..............",
                   ".........mmwww.........mm...", "..m......mmww........mmmw...", "..mmm....mwww......mmmww....",
                   "...mmmm.mmwwwwwwmmmmmww.....", "....mmwwwwcccccwwwmmw.......", "......wwwcwwwwwcwww.........",
                   ".....mmwwwcccccwwwm.........", "....mmmmmwwwwwwmmmmmm......", "...mmww.....wwww...mmmmmm...",
                   "..mww.......wwwm........mm..", "............wwmm............", "............wmm.............",
                   "............mm.............."});
    else
        pixel_map(c, x, y,
                  {"...mm.................mmm...", "....mmw.............mmw.....", ".....mmww..........mww......",
                   "......mmww........mmww......", ".......mwwww....wwwww.......", "........mwwwwwwwwwm.........",
                   ".........wwcccccwwm.........", "........wwcwwwwwcww.........", "........wwcwwwwwcwww........",
                   ".........mwcccccww..........", ".........mwwwwwwwwwm........", ".......wwwww....wwwwm.......",
                   "......wwmm........wwmm......", ".....wwm...........wwmm.....", "....wmm.............wmm.....",
                   "...mmm................mm...."});
    // In both maps these two pixels fall inside the cyan ring, so the core keeps its place while
    // the blades turn around it.
    c.set(x + 13, y + 8, kMagenta);
    c.set(x + 14, y + 8, kMagenta);
}

}  // namespace

// Draws one look (0..2) in one of its two pictures (0 or 1) into a 32 x 16 cell, of which the left
// 28 columns are the picture. Any other look leaves the cell black.
void target_picture(Canvas& c, int x, int y, int look, int picture) {
    // The drawing functions set just their own pixels, so old contents would otherwise show
    // through, and target_mask would count them as part of the shape.
    c.fill_rect(x, y, 32, 16, Paint::solid(kBlack));
    if (look == 0) ringed_drone(c, x, y, picture);
    if (look == 1) panel_probe(c, x, y, picture);
    if (look == 2) raider(c, x, y, picture);
    // Clears the cell's last four columns, 28..31, of anything a drawing put past the picture's
    // width.
    c.fill_rect(x + 28, y, 4, 16, Paint::solid(kBlack));
}

// Builds one mask to serve all three looks in both pictures: black wherever at least one of the
// six has a colour, white elsewhere. A change to any look therefore changes the mask, and a narrow
// look gets a black margin where a wider one reaches further.
void target_mask(Canvas& c, int x, int y) {
    Canvas looks;
    for (int look = 0; look < 3; ++look)
        for (int picture = 0; picture < 2; ++picture) {
            // Each picture is drawn on its own canvas because target_picture blacks out its cell
            // first; drawn straight onto looks, it would erase the shapes gathered so far.
            Canvas one;
            target_picture(one, 0, 0, look, picture);
            looks.blit_transparent(one, 0, 0, 32, 16, 0, 0);
        }
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 32; ++column)
            c.set(x + column, y + row, looks.get(column, row) ? kBlack : kWhite);
}

// Frames 0..2 are the flash, the fireball and the ring, and any higher number gives the sparks.
// The generator is seeded from the frame number, so a frame comes out the same however many others
// were drawn before it.
void explosion(Canvas& c, int x, int y, int frame) {
    c.fill_rect(x, y, 32, 16, Paint::solid(kBlack));
    // The centre of the 28 x 16 picture, not of the 32-column cell that is cleared.
    const int cx = x + 14, cy = y + 8;
    Random random(0xB00Au + uint32_t(frame));
    switch (frame) {
        case 0:
            // The flash: a white core with long rays.
            c.fill_ellipse(cx, cy, 4, 3, Paint::solid(kWhite));
            // Thirteen columns each way reach x + 1 and x + 27, which is as far as the ray can go
            // to the right without entering the blank columns.
            c.hline(cx - 13, cx + 13, cy, kWhite);
            c.vline(cx, cy - 7, cy + 7, kWhite);
            c.line(cx - 6, cy - 5, cx + 6, cy + 5, kCyan);
            c.line(cx - 6, cy + 5, cx + 6, cy - 5, kCyan);
            break;
        case 1:
            // The fireball.
            c.fill_ellipse(cx, cy, 13, 7, Paint::dither(kMagenta, kWhite, 6));
            // The ellipses go from largest to smallest; in another order the larger ones would
            // hide the hot centre.
            c.fill_ellipse(cx, cy, 9, 5, Paint::dither(kCyan, kWhite, 10));
            c.fill_ellipse(cx, cy, 4, 2, Paint::solid(kWhite));
            break;
        case 2: {
            // The shock ring with debris inside.
            for (int ring = 0; ring < 2; ++ring) {
                // The ring is made on a scratch canvas by cutting a black ellipse out of a white
                // one, and then just its coloured pixels are copied, so the hole does not erase
                // what lies on the target canvas.
                Canvas outline;
                // Ring 0 has radii 13 and 7 with a hole of 11 and 5; ring 1 is one pixel smaller
                // throughout and is copied second, so magenta covers the inner part of the white.
                // The centre at 20 keeps both rings inside the 40 x 40 area scanned below.
                outline.fill_ellipse(20, 20, 13 - ring, 7 - ring, Paint::solid(kWhite));
                outline.fill_ellipse(20, 20, 11 - ring, 5 - ring, Paint::solid(kBlack));
                for (int py = 0; py < 40; ++py)
                    for (int px = 0; px < 40; ++px)
                        if (outline.get(px, py)) c.set(cx - 20 + px, cy - 20 + py, ring ? kMagenta : kWhite);
            }
            c.fill_ellipse(cx, cy, 7, 3, Paint::dither(kBlack, kMagenta, 8));
            for (int i = 0; i < 14; ++i) c.set(cx + random.between(-9, 9), cy + random.between(-4, 4), kCyan);
            break;
        }
        default:
            // Sparks drifting apart.
            for (int i = 0; i < 24; ++i) {
                // The ranges keep the sparks within the 28 x 16 picture. The two variables are
                // initialised in order, so the column is drawn from the generator before the row.
                const int px = x + random.between(0, 27), py = y + random.between(0, 15);
                c.set(px, py, i % 3 == 0 ? kWhite : i % 3 == 1 ? kCyan : kMagenta);
            }
            c.fill_ellipse(cx, cy, 4, 2, Paint::dither(kBlack, kMagenta, 5));
            break;
    }
    c.fill_rect(x + 28, y, 4, 16, Paint::solid(kBlack));
}

// Four level bars; frame picks a row of kLevels and must be 0 or 1.
void gauge_low(Canvas& c, int x, int y, int frame) {
    c.fill_rect(x, y, 24, 16, Paint::solid(kBlack));
    static constexpr int kLevels[2][4] = {{9, 5, 11, 7}, {6, 11, 8, 10}};
    for (int bar = 0; bar < 4; ++bar) {
        const int bx = x + 2 + bar * 5, level = kLevels[frame][bar];
        // Each bar has six possible rows, two apart, from y + 13 up to y + 3. A level of 5 lights
        // steps 0, 2 and 4.
        for (int step = 0; step < 12; step += 2) {
            const int by = y + 13 - step;
            // White marks the top step, 10, which takes a level of 11.
            const uint8_t colour = step < level ? (step >= 10 ? kWhite : kCyan) : kMagenta;
            // Unlit steps are thinned out to every other one: above a level of 5, step 8 is drawn
            // in magenta while 6 and 10 stay black.
            if (step < level || step % 4 == 0) c.hline(bx, bx + 3, by, step < level ? colour : kMagenta);
        }
    }
    c.hline(x + 1, x + 22, y + 15, kMagenta);
}

// One function serves two instruments: right chooses the trace instead of the segmented bar, and
// frame, 0 or 1, chooses the state within it.
void gauge_mid(Canvas& c, int x, int y, int frame, bool right) {
    c.fill_rect(x, y, 36, 16, Paint::solid(kBlack));
    if (!right) {
        // A segmented bar: nine segments, five or seven of them lit.
        const int lit = frame ? 5 : 7;
        for (int s = 0; s < 9; ++s) {
            // Segments are three pixels wide with one between them; the last covers x + 33..x +
            // 35, the end of the 36-pixel sprite.
            const int sx = x + 1 + s * 4;
            // The warm end starts at segment 6, so with seven lit the last is white, and with five
            // lit none is.
            const uint8_t colour = s < lit ? (s >= 6 ? kWhite : kCyan) : kMagenta;
            if (s < lit)
                c.fill_rect(sx, y + 4, 3, 6, Paint::solid(colour));
            else
                c.frame_rect(sx, y + 4, 3, 6, kMagenta);
        }
        // Ticks sit under the middle column of each segment, hence the offset of 2 against the
        // segments' 1.
        for (int t = 0; t < 9; ++t) c.set(x + 2 + t * 4, y + 12, t % 2 ? kMagenta : kCyan);
        c.hline(x + 1, x + 35, y + 13, kMagenta);
    } else {
        // An oscilloscope trace on a dotted grid; the wave changes between the frames.
        for (int gx = 0; gx < 36; gx += 6)
            for (int gy = 1; gy < 16; gy += 2) c.set(x + gx + 2, y + gy, kMagenta);
        c.hline(x, x + 35, y + 8, kMagenta);
        // Heights above the zero line at y + 8, positive upward: 5 lands on row y + 3 and -5 on
        // row y + 13, both inside the 16 rows.
        static constexpr int kWave[2][12] = {{0, 3, 5, 3, 0, -3, -5, -3, 0, 2, 3, 2},
                                             {0, 5, 1, -4, -2, 4, 3, -5, -1, 4, 0, -3}};
        // Twelve points need eleven strokes, since each one reads point i + 1. At three columns
        // per stroke the last ends at x + 34.
        for (int i = 0; i < 11; ++i)
            c.line(x + 1 + i * 3, y + 8 - kWave[frame][i], x + 4 + i * 3, y + 8 - kWave[frame][i + 1], kCyan);
        c.set(x + 1, y + 8 - kWave[frame][0], kWhite);
    }
}

// Both states clear and fill the same 16 x 8 cell, so either can be copied over the other without
// leftovers.
void blink_light(Canvas& c, int x, int y, bool on) {
    c.fill_rect(x, y, 16, 8, Paint::solid(kBlack));
    c.fill_ellipse(x + 8, y + 4, 6, 3, Paint::solid(on ? kCyan : kMagenta));
    if (on) {
        c.fill_ellipse(x + 8, y + 4, 3, 1, Paint::solid(kWhite));
        c.set(x + 1, y + 4, kCyan);
        c.set(x + 14, y + 4, kCyan);
    } else {
        c.fill_ellipse(x + 8, y + 4, 4, 1, Paint::dither(kBlack, kMagenta, 8));
    }
}

// Does not clear its area, unlike the gauges: pixels beside the beams keep what the canvas held.
// The beams span the 92 x 33 pixels of kLaserSprite.
void laser_beams(Canvas& c, int x, int y) {
    // Two beams from the lower corners meet at the sight, just above the middle of the view.
    const int apex_x = x + 45, apex_y = y + 2;
    for (int side = 0; side < 2; ++side) {
        // With t from -1 to 1 the feet cover x..x + 2 and x + 89..x + 91, the two lower corners of
        // the sprite.
        const int sx = side ? x + 90 : x + 1;
        // The quotient t / 2 is 0 for all three values of t, so a beam is three pixels wide at its
        // foot and narrows to one point at the apex.
        for (int t = -1; t <= 1; ++t) c.line(sx + t, y + 32, apex_x + t / 2, apex_y, t ? kCyan : kWhite);
    }
    // Drawn over the beams to cover the place where their lines run together.
    c.fill_ellipse(apex_x, apex_y, 3, 2, Paint::solid(kWhite));
    c.hline(apex_x - 6, apex_x + 6, apex_y, kWhite);
}

// The maps hold just the arrow, so the black fill supplies the ground. A direction without a case
// would leave the cell empty apart from the base line.
void steering(Canvas& c, int x, int y, Steering direction) {
    c.fill_rect(x, y, 20, 12, Paint::solid(kBlack));
    switch (direction) {
        case kSteerVertical:
            pixel_map(c, x, y,
                      {"..........w.........", ".........www........", "........wwwww.......", ".......ccwwwcc......",
                       "..........w.........", "..........w.........", "..........w.........", "..........w.........",
                       ".......ccwwwcc......", "........wwwww.......", ".........www........", "..........w........."});
            break;
        case kSteerToLeft:
            pixel_map(c, x, y,
                      {"....................", "......c.............", ".....wc.............", "....wwc.............",
                       "...wwwwwwwwwwwwww...", "..wwwwwwwwwwwwwww...", "...wwwwwwwwwwwwww...", "....wwc.............",
                       ".....wc.............", "......c.............", "....................", "...................."});
            break;
        case kSteerToRight:
            pixel_map(c, x, y,
                      {"....................", ".............c......", ".............cw.....", ".............cww....",
                       "...wwwwwwwwwwwwww...", "...wwwwwwwwwwwwwww..", "...wwwwwwwwwwwwww...", ".............cww....",
                       ".............cw.....", ".............c......", "....................", "...................."});
            break;
    }
    // Comes last and takes over row 11, including the lowest pixel of the vertical arrow.
    c.hline(x + 2, x + 17, y + 11, kMagenta);
}

void type_panel(Canvas& c, int x, int y, PanelKind kind) {
    c.fill_rect(x, y, 72, 11, Paint::solid(kBlack));
    // The idle panel uses these starting values; the other kinds replace both word and colour.
    const char* word = "STANDBY";
    uint8_t colour = kMagenta;
    switch (kind) {
        case kPanelStandardTarget:
            word = "STANDARD";
            colour = kCyan;
            break;
        case kPanelAggressiveTarget:
            word = "AGGRESSOR";
            colour = kWhite;
            break;
        case kPanelLandingGrid:
            word = "LANDING";
            colour = kWhite;
            break;
        case kPanelIdle: break;
    }
    const int w = text_width(word) - 1;  // the last glyph's spacing column stays dark anyway
    c.text(x + (72 - w) / 2, y + 2, word, colour);
    // The aggressor panel gets solid lines where the others have a dot in every third column. Both
    // use rows 0 and 10, clear of the lettering that starts at row 2.
    if (kind == kPanelAggressiveTarget) {
        c.hline(x, x + 71, y, kMagenta);
        c.hline(x, x + 71, y + 10, kMagenta);
    } else {
        for (int i = 0; i < 72; i += 3) {
            c.set(x + i, y, kCyan);
            c.set(x + i, y + 10, kCyan);
        }
    }
}

// Level is the number of lit segments, 0 to 4, counted from the bottom; at 0 a cross is added.
void shield_gauge(Canvas& c, int x, int y, int level) {
    c.fill_rect(x, y, 28, 32, Paint::solid(kBlack));
    c.frame_rect(x, y, 28, 32, kCyan);
    for (int s = 0; s < 4; ++s) {
        // Segments are seven rows apart and five high, so they start at y + 25, y + 18, y + 11 and
        // y + 4, with two dark rows between them.
        const int sy = y + 25 - s * 7;  // segment 0 at the bottom
        if (s < level) {
            // Segment 3 is lit at level 4, so white at the top means a full gauge.
            c.fill_rect(x + 4, sy, 20, 5, Paint::solid(s == 3 ? kWhite : kCyan));
            c.hline(x + 4, x + 23, sy, kWhite);
        } else {
            c.fill_rect(x + 4, sy, 20, 5, Paint::dither(kBlack, kMagenta, 4));
            // Follows the fill, so the dither cannot break the outline of an empty segment.
            c.frame_rect(x + 4, sy, 20, 5, kMagenta);
        }
    }
    c.set(x + 2, y + 2, kWhite);
    c.set(x + 25, y + 2, kWhite);
    if (level == 0) {
        // Empty: a warning cross over the dark segments.
        c.line(x + 5, y + 5, x + 22, y + 28, kWhite);
        c.line(x + 22, y + 5, x + 5, y + 28, kWhite);
    }
}

// Needs no clearing beforehand because both states give every pixel of the 4 x 54 strip a colour.
void warning_bar(Canvas& c, int x, int y, bool on) {
    for (int row = 0; row < 54; ++row)
        for (int column = 0; column < 4; ++column) {
            uint8_t colour;
            // Adding row and column makes the bands slant. Sums 0..2 are magenta, 3..5 white, and
            // so on, which repeats every six rows: nine whole repeats in 54. When off, just two
            // dots remain in each of those six rows.
            if (on)
                colour = ((row + column) / 3) % 2 ? kWhite : kMagenta;
            else
                colour = (row % 6 == 0 && column > 0 && column < 3) ? kMagenta : kBlack;
            c.set(x + column, y + row, colour);
        }
}

// The scope strip is shared by all states and drawn first; search and contact add their marks over
// it and a word below, while any other state is shown as neutral.
void monitor(Canvas& c, int x, int y, MonitorState state) {
    c.fill_rect(x, y, 52, 20, Paint::solid(kBlack));
    // The scope strip: a dotted horizon and range marks.
    for (int i = 0; i < 52; i += 2) c.set(x + i, y + 5, kMagenta);
    // The marks stand at columns 2, 10, .. 50 and cross the horizon on row y + 5.
    for (int i = 2; i < 52; i += 8) c.vline(x + i, y + 3, y + 7, kMagenta);
    if (state == kMonitorSearchState) {
        // Two lines leave the same point and part towards the top, which makes a narrow sweep; the
        // white pixel then marks the end of the first.
        c.line(x + 26, y + 10, x + 44, y + 1, kCyan);
        c.line(x + 26, y + 10, x + 41, y + 0, kCyan);
        c.set(x + 44, y + 1, kWhite);
        c.text(x + 2, y + 12, "SEARCH", kCyan);
    } else if (state == kMonitorContactState) {
        c.fill_rect(x + 24, y + 3, 5, 5, Paint::solid(kWhite));
        // Pixel (26, 5) is the middle of the 5 x 5 block, and the neutral state puts its single
        // cyan dot on the same spot.
        c.set(x + 26, y + 5, kMagenta);
        corner_brackets(c, {x + 24, y + 3, 5, 5}, 2, 2, kCyan);
        c.text(x + 2, y + 12, "TARGET", kWhite);
    } else {
        c.set(x + 26, y + 5, kCyan);
        for (int i = 4; i < 48; i += 4) c.set(x + 2 + i, y + 15, kMagenta);
    }
}

// A 28 x 24 map drawn without clearing, so its gaps and corners show whatever the canvas already
// holds.
void terminated_sign(Canvas& c, int x, int y) {
    pixel_map(c, x, y,
              {"..........wwwwwwww..........", ".......wwwwwwwwwwwwww.......", ".....wwwwwwwwwwwwwwwwww.....",
               "....wwwwwwwwwwwwwwwwwwww....", "...wwwwwwwwwwwwwwwwwwwwww...", "..wwwwwwwwwwwwwwwwwwwwwwww..",
               "..wwwwwwwwwwwwwwwwwwwwwwww..", "..wwww.......ww.......wwww..", "..www........ww........www..",
               "..www....m...ww...m....www..", "..www.......wwww.......www..", "..wwww.....wwwwww.....wwww..",
               "...wwwwwwwwwww..wwwwwwwww...", "...wwwwwwwwww....wwwwwwww...", "....wwwwwwwwww..wwwwwwww....",
               ".....wwwwwwwwwwwwwwwwwww....", "......wwwwwwwwwwwwwwwww.....", "......ww.w.ww.ww.ww.w.w.....",
               "......ww.w.ww.ww.ww.w.w.....", "......wwwwwwwwwwwwwwwww.....", ".......wwwwwwwwwwwwwww......",
               "........wwwwwwwwwwwww.......", "...c....................c...", "..cc....................cc.."});
}

void autolander_grid(Canvas& c, int x, int y) {
    // Clears four columns more than the 36-pixel grid uses, which leaves a black margin at its
    // right.
    c.fill_rect(x, y, 40, 25, Paint::solid(kBlack));
    // Dotted lines at columns 12 and 24, with those at rows 8 and 16 below, divide the frame into
    // three by three fields.
    for (int gx = 12; gx < 36; gx += 12)
        for (int gy = 1; gy < 24; gy += 2) c.set(x + gx, y + gy, kCyan);
    for (int gy = 8; gy < 24; gy += 8)
        for (int gx = 1; gx < 35; gx += 2) c.set(x + gx, y + gy, kCyan);
    c.frame_rect(x, y, 36, 25, kCyan);
    // The second set of brackets lies one pixel further in and has a smaller last argument. Both
    // come after the cyan frame and start inside it, so the outline stays whole.
    corner_brackets(c, {x + 1, y + 1, 34, 23}, 1, 6, kWhite);
    corner_brackets(c, {x + 2, y + 2, 32, 21}, 1, 4, kWhite);
    // The cross is centred on (18, 12): columns 13..23 and rows 8..16 reach equally far on both
    // sides.
    c.hline(x + 13, x + 23, y + 12, kWhite);
    c.vline(x + 18, y + 8, y + 16, kWhite);
}

}  // namespace vorth::art
