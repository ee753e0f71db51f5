// common_art.cpp: shared motifs of the game's pictures.
#include "common_art.h"

#include <algorithm>
#include <vector>

namespace vorth::art {

// Outlined lettering needs room between letters for the rings.
int chrome_gap(int scale, int gap) { return gap >= 0 ? gap : scale == 1 ? 4 : 3; }

// The two extra pixels are the outline's one on each side; chrome_title returns the width without
// them.
int chrome_title_width(std::string_view text, int scale, int gap) {
    return big_text_width(text, chrome_gap(scale, gap)) * scale + 2;
}
int chrome_title_height(int scale) { return big_text_height() * scale + 2; }

// Draws the text once at 1x into a scratch canvas and uses that as a stencil, so the shadow,
// outline and face all come from one shape at any scale. The order matters: the outline goes over
// the shadow, and the face is painted last.
int chrome_title(Canvas& canvas, int centre_x, int y, std::string_view text, int scale, int gap) {
    Canvas mask;
    gap = chrome_gap(scale, gap);
    mask.big_text(0, 0, text, kWhite, 0, gap);
    const int w = big_text_width(text, gap), h = big_text_height();
    const int width = w * scale, height = h * scale;
    const int x0 = centre_x - width / 2;
    auto inside = [&](int px, int py) {
        // The bounds test must come before the division, which truncates towards zero: at scale 3,
        // px = -1 would give mask column 0 and count as lettering. Within bounds, px = 7 reads
        // mask column 2.
        if (px < 0 || py < 0 || px >= width || py >= height) return false;
        return mask.get(px / scale, py / scale) != 0;
    };
    // Shadow first, two pixels down and right, in dithered magenta.
    for (int py = 0; py < height + 2; ++py)
        for (int px = 0; px < width + 2; ++px)
            if (inside(px - 2, py - 2) && !inside(px, py))
                canvas.paint(x0 + px, y + py, Paint::dither(kBlack, kMagenta, 10));
    // Outline: every pixel next to the lettering.
    for (int py = -1; py <= height; ++py)
        for (int px = -1; px <= width; ++px) {
            // Pixels of the lettering itself are left to the face pass below.
            if (inside(px, py)) continue;
            bool near = false;
            // Both loops stop once near is set; otherwise the next neighbour's result would
            // overwrite a hit.
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = inside(px + dx, py + dy);
            if (near) canvas.set(x0 + px, y + py, kMagenta);
        }
    // The face: white above the chrome line, a cyan band below it and cyan-white dither at the foot.
    const int line = height * 9 / 20;
    // With a height of 20, line is 9: rows 0 to 7 are white, 8 and 9 magenta, 10 to 14 cyan, and
    // 15 to 19 dithered.
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            if (!inside(px, py)) continue;
            uint8_t c;
            if (py < line - 1)
                c = kWhite;
            else if (py < line + 1)
                c = kMagenta;
            else if (py < height * 3 / 4)
                c = kCyan;
            else
                c = Paint::dither(kCyan, kWhite, 6).at(x0 + px, y + py);
            canvas.set(x0 + px, y + py, c);
        }
    return width;
}

// Paints from back to front: wings, black disc, rings, dithered centre, star. Every size derives
// from r by integer division, so small radii lose detail first.
void academy_crest(Canvas& canvas, int cx, int cy, int r) {
    // Swept wings behind the ring.
    for (int side = -1; side <= 1; side += 2) {
        // Each wing has four feathers, mirrored by side. With r = 30 they reach 45, 55, 65 and 75
        // pixels from the centre, and their tips sit at -10, -3, 4 and 11 rows from cy.
        for (int f = 0; f < 4; ++f) {
            const int reach = r + r / 2 + f * r / 3;
            const int tip_y = cy - r / 3 + f * (r / 4);
            canvas.fill_polygon({{cx + side * (r - 2), cy - r / 3 + f * r / 5},
                                 {cx + side * reach, tip_y},
                                 {cx + side * (reach - r / 3), tip_y + r / 5},
                                 {cx + side * (r - 2), cy + f * r / 5 + r / 5}},
                                f % 2 ? Paint::solid(kCyan) : Paint::dither(kCyan, kWhite, 8));
        }
    }
    // The feathers start at r - 2, inside the ring, so this disc has to come after them to hide
    // their roots.
    canvas.fill_circle(cx, cy, r, Paint::solid(kBlack));
    canvas.circle(cx, cy, r, kWhite);
    canvas.circle(cx, cy, r - 1, kCyan);
    canvas.circle(cx, cy, r - 3, kMagenta);
    canvas.fill_circle(cx, cy, r - 4, Paint::dither(kBlack, kMagenta, 5));
    // A four-pointed star.
    const int s = r - 5, t = std::max(2, r / 5);
    canvas.fill_polygon({{cx, cy - s},
                         {cx + t, cy - t},
                         {cx + s, cy},
                         {cx + t, cy + t},
                         {cx, cy + s},
                         {cx - t, cy + t},
                         {cx - s, cy},
                         {cx - t, cy - t}},
                        Paint::solid(kWhite));
    // These two facets lie over the white star and turn the lower half of its right point and the
    // left half of its bottom point cyan.
    canvas.fill_polygon({{cx, cy}, {cx + t, cy + t}, {cx + s, cy}}, Paint::solid(kCyan));
    canvas.fill_polygon({{cx, cy}, {cx - t, cy + t}, {cx, cy + s}}, Paint::solid(kCyan));
}

void raised_panel(Canvas& canvas, Rect r, const Paint& fill) {
    canvas.fill_rect(r.x, r.y, r.w, r.h, fill);
    canvas.hline(r.x, r.x + r.w - 1, r.y, kWhite);
    canvas.vline(r.x, r.y, r.y + r.h - 1, kWhite);
    canvas.hline(r.x + 1, r.x + r.w - 2, r.y + 1, kCyan);
    canvas.vline(r.x + 1, r.y + 1, r.y + r.h - 2, kCyan);
    // The magenta edges start one pixel in, so the bottom left and top right corners stay white.
    canvas.hline(r.x + 1, r.x + r.w - 1, r.y + r.h - 1, kMagenta);
    canvas.vline(r.x + r.w - 1, r.y + 1, r.y + r.h - 1, kMagenta);
}

// The bezel lies one pixel outside r, unlike raised_panel, whose edges are inside it, so the
// caller must leave that margin free. Cyan is drawn last and takes the two corners that both
// colours share.
void sunken_well(Canvas& canvas, Rect r) {
    canvas.fill_rect(r.x, r.y, r.w, r.h, Paint::solid(kBlack));
    canvas.hline(r.x - 1, r.x + r.w, r.y - 1, kMagenta);
    canvas.vline(r.x - 1, r.y - 1, r.y + r.h, kMagenta);
    canvas.hline(r.x - 1, r.x + r.w, r.y + r.h, kCyan);
    canvas.vline(r.x + r.w, r.y - 1, r.y + r.h, kCyan);
}

void corner_brackets(Canvas& canvas, Rect r, int gap, int arm, uint8_t colour) {
    // rt and b are the last column and row, not one past them. For x = 10, w = 20 and gap = 2, l
    // is 8 and rt is 31. Each arm covers arm + 1 pixels, since both ends are drawn.
    const int l = r.x - gap, t = r.y - gap, rt = r.x + r.w - 1 + gap, b = r.y + r.h - 1 + gap;
    canvas.hline(l, l + arm, t, colour);
    canvas.vline(l, t, t + arm, colour);
    canvas.hline(rt - arm, rt, t, colour);
    canvas.vline(rt, t, t + arm, colour);
    canvas.hline(l, l + arm, b, colour);
    canvas.vline(l, b - arm, b, colour);
    canvas.hline(rt - arm, rt, b, colour);
    canvas.vline(rt, b - arm, b, colour);
}

void rivet(Canvas& canvas, int x, int y) {
    canvas.set(x, y, kWhite);
    canvas.set(x + 1, y + 1, kMagenta);
}

void side_fighter(Canvas& canvas, int x, int y) {
    static const char* const kRows[] = {
        "....ww..........",  //
        "...wcw..........",  //
        "..wccc.ww.......",  //
        ".mcccccwwcw.....",  //
        "wcccccccccccw...",  //
        "mmcccccccccccww.",  //
        ".mmmmmmmmmmcc...",  //
        "....m.....m.....",  //
        "...mmm...mmm....",  //
    };
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 16; ++column) {
            // A dot matches none of the three tests, so the canvas shows through there. The loop
            // limits must match the size of kRows.
            const char c = kRows[row][column];
            if (c == 'w') canvas.set(x + column, y + row, kWhite);
            if (c == 'c') canvas.set(x + column, y + row, kCyan);
            if (c == 'm') canvas.set(x + column, y + row, kMagenta);
        }
}

void big_fighter(Canvas& c, int x, int y) {
    // Shapes are given relative to the craft's corner. The points are taken by value, so shifting
    // them changes only this copy. Direct calls on c bypass this and must add x and y themselves.
    auto poly = [&](std::vector<std::array<int, 2>> points, const Paint& paint) {
        for (auto& p : points) {
            p[0] += x;
            p[1] += y;
        }
        c.fill_polygon(points, paint);
    };
    // Exhaust flame behind the engines.
    poly({{0, 14}, {12, 11}, {12, 21}}, Paint::dither(kBlack, kCyan, 10));
    poly({{5, 15}, {12, 13}, {12, 19}}, Paint::solid(kWhite));
    // Far wing, in shadow.
    poly({{40, 18}, {78, 18}, {56, 33}, {36, 33}}, Paint::dither(kBlack, kMagenta, 10));
    // Tail fin.
    poly({{14, 12}, {24, 1}, {36, 1}, {34, 12}}, Paint::solid(kCyan));
    poly({{24, 1}, {36, 1}, {35, 3}, {23, 3}}, Paint::solid(kWhite));
    // Fuselage: cyan body, white spine, magenta belly.
    poly({{12, 11}, {70, 8}, {104, 12}, {120, 17}, {104, 22}, {70, 25}, {12, 22}}, Paint::solid(kCyan));
    // The spine and the belly reuse the fuselage's upper and lower edges and close two or three
    // pixels inside them, so a change to the hull's outline must be repeated in both.
    poly({{12, 11}, {70, 8}, {104, 12}, {104, 14}, {70, 11}, {12, 13}}, Paint::solid(kWhite));
    poly({{12, 20}, {70, 22}, {104, 20}, {120, 17}, {104, 22}, {70, 25}, {12, 22}}, Paint::solid(kMagenta));
    // Canopy.
    poly({{72, 9}, {80, 3}, {92, 4}, {102, 11}}, Paint::dither(kCyan, kWhite, 8));
    c.line(x + 80, y + 4, x + 92, y + 5, kWhite);
    // Near wing over the body.
    poly({{44, 16}, {84, 16}, {62, 31}, {40, 31}}, Paint::solid(kCyan));
    poly({{44, 16}, {84, 16}, {80, 18}, {43, 18}}, Paint::solid(kWhite));
    c.line(x + 62, y + 31, x + 40, y + 31, kMagenta);
    // Panel lines, nose stripe and a laser pod under the wing.
    c.vline(x + 30, y + 12, y + 21, kMagenta);
    c.vline(x + 96, y + 12, y + 21, kMagenta);
    poly({{56, 26}, {96, 26}, {98, 28}, {56, 28}}, Paint::solid(kWhite));
    c.set(x + 99, y + 27, kCyan);
    c.set(x + 60, y + 21, kWhite);
    c.set(x + 64, y + 21, kWhite);
}

// Shades each pixel by its squared distance from a point up and left of the centre. r must be at
// least 1, because reach is a divisor.
void lit_planet(Canvas& canvas, int cx, int cy, int r, bool bands) {
    const int lx = cx - r / 2, ly = cy - r / 2;
    const int64_t reach = int64_t(r) * r * 9 / 4;  // (1.5 r)^2: the far, dark side
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            const int64_t dx = x - cx, dy = y - cy;
            // The extra r / 2 rounds the rim: for r = 40 the limit is 1620, so the pixel at (40,
            // 4), with 1616, is still in.
            if (dx * dx + dy * dy > int64_t(r) * r + r / 2) continue;
            const int64_t ex = x - lx, ey = y - ly;
            int t = int((ex * ex + ey * ey) * 64 / reach);  // 0 at the lit point, about 64 at the far rim
            // Darkens one strip in three. Adding 4 r keeps the dividend positive above the centre,
            // so strips there are as tall as the others. For r = 40 a strip is 8 rows, and rows
            // -32 to -25 form the first dark one.
            if (bands && ((y - cy + r * 4) / std::max(2, r / 5)) % 3 == 1) t += 7;
            uint8_t c;
            if (t < 6)
                c = kWhite;
            else if (t < 14)
                c = Paint::dither(kCyan, kWhite, 16 - (t - 6) * 2).at(x, y);
            else if (t < 22)
                c = Paint::dither(kMagenta, kCyan, 16 - (t - 14) * 2).at(x, y);
            else if (t < 36)
                c = kMagenta;
            else if (t < 60)
                c = Paint::dither(kBlack, kMagenta, 16 - (t - 36) * 16 / 24).at(x, y);
            else
                c = Paint::dither(kBlack, kMagenta, 1).at(x, y);
            canvas.set(x, y, c);
        }
}

WrappedNoise::WrappedNoise(uint32_t seed) {
    Random random(seed);
    // Each octave is filled completely, but lattice reaches only the first 8 x 5 entries of the
    // coarsest and 16 x 10 of the middle one.
    for (auto& octave : values_)
        for (auto& v : octave) v = uint8_t(random.below(256));
}

int WrappedNoise::lattice(int octave, int i, int j) const {
    const int columns = kWidth / (40 >> octave), rows = kHeight / (40 >> octave);
    // The second remainder handles negative indices. In the coarsest octave column 8 becomes 0, so
    // the right edge blends into the left one without a seam.
    i = ((i % columns) + columns) % columns;
    j = ((j % rows) + rows) % rows;
    return values_[octave][j * columns + i];
}

int WrappedNoise::at(int x, int y) const {
    x = ((x % kWidth) + kWidth) % kWidth;
    y = ((y % kHeight) + kHeight) % kHeight;
    int sum = 0;
    static constexpr int kWeights[3] = {4, 2, 1};
    for (int octave = 0; octave < 3; ++octave) {
        const int step = 40 >> octave;
        const int i = x / step, j = y / step, fx = x % step, fy = y % step;
        // Bilinear blend with a smoothstep-like weight in integers: w(t) = t^2 (3 step - 2 t) / step^2.
        auto smooth = [step](int t) { return t * t * (3 * step - 2 * t) / (step * step); };
        // The weights run from 0 to step and flatten near the lattice points: with step 40, an
        // offset of 10 gives 6, and 20 gives 20.
        const int wx = smooth(fx), wy = smooth(fy);
        const int top = lattice(octave, i, j) * (step - wx) + lattice(octave, i + 1, j) * wx;
        const int bottom = lattice(octave, i, j + 1) * (step - wx) + lattice(octave, i + 1, j + 1) * wx;
        // top and bottom carry a factor of step and the vertical blend adds another, hence the
        // division by its square, which brings the value back to 0..255.
        sum += kWeights[octave] * ((top * (step - wy) + bottom * wy) / (step * step));
    }
    // Seven is the sum of the weights, so the result stays within 0..255.
    return sum / 7;
}

void dashed_rule(Canvas& canvas, int x0, int x1, int y) {
    // Dashes follow the canvas column, not x0, so rules on different rows line up: columns 0 to 3
    // are cyan, 4 to 7 black.
    for (int x = x0; x <= x1; ++x) canvas.set(x, y, (x / 4) % 2 ? kBlack : kCyan);
    canvas.hline(x0, x0 + 3, y, kMagenta);
    canvas.hline(x1 - 3, x1, y, kMagenta);
}

}  // namespace vorth::art
