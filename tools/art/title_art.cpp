// title_art.cpp: the title pictures: the academy's launch gate with its chasing lamps and the parked
// training squadron (kq_scr), and the opening card with the sprite tiles (kq_shp).
#include <cstdlib>

#include "common_art.h"
#include "pictures.h"

namespace vorth::art {

namespace {

constexpr int kGateCx = 160, kGateCy = 95, kOuterRx = 141, kInnerRx = 108, kOuterRy = 93, kInnerRy = 83;
constexpr int kDeckY = 118;
constexpr int kFirstArchSprite = 9;

// (dx / rx)^2 + (dy / ry)^2 compared with 1, scaled by rx^2 ry^2.
bool in_ellipse(int x, int y, int cx, int cy, int rx, int ry) {
    const int64_t dx = x - cx, dy = y - cy, rx2 = int64_t(rx) * rx, ry2 = int64_t(ry) * ry;
    return dx * dx * ry2 + dy * dy * rx2 <= rx2 * ry2;
}

int horizon(int x) { return kDeckY + 6 + (x - 160) * (x - 160) / 900; }

void draw_planet_below(Canvas& c) {
    Random random(0x71A9E7u);
    for (int x = 0; x < kWidth; ++x) {
        const int top = horizon(x);
        for (int y = top; y < kHeight; ++y) {
            const int depth = y - top;
            uint8_t colour;
            if (depth == 0)
                colour = kWhite;
            else if (depth < 3)
                colour = kCyan;
            else if (depth < 8)
                colour = Paint::dither(kMagenta, kCyan, 8 - depth).at(x, y);
            else if (depth < 30)
                colour = Paint::dither(kBlack, kMagenta, 14 - (depth - 8) / 2).at(x, y);
            else
                colour = Paint::dither(kBlack, kMagenta, 3).at(x, y);
            c.set(x, y, colour);
        }
    }
    // Cloud bands that follow the curve of the surface.
    for (int i = 0; i < 7; ++i) {
        const int cx = random.between(20, 300), depth = random.between(14, 60), half = random.between(24, 60);
        for (int dx = -half; dx <= half; ++dx) {
            const int x = cx + dx, thickness = 2 + (half - std::abs(dx)) / 12;
            for (int t = 0; t < thickness; ++t) {
                const int y = horizon(x) + depth + t;
                if (x >= 0 && x < kWidth && y < kHeight)
                    c.set(x, y, Paint::dither(c.get(x, y), kCyan, 5 + 2 * (thickness - t)).at(x, y));
            }
        }
    }
}

void draw_gate(Canvas& c) {
    for (int y = 0; y < kDeckY; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool outer = in_ellipse(x, y, kGateCx, kGateCy, kOuterRx, kOuterRy);
            const bool inner = in_ellipse(x, y, kGateCx, kGateCy, kInnerRx, kInnerRy);
            if (!outer || inner) continue;
            const bool outer_edge = !in_ellipse(x, y - 1, kGateCx, kGateCy, kOuterRx, kOuterRy) ||
                                    !in_ellipse(x - 1, y, kGateCx, kGateCy, kOuterRx, kOuterRy) ||
                                    !in_ellipse(x + 1, y, kGateCx, kGateCy, kOuterRx, kOuterRy);
            const bool inner_edge = in_ellipse(x, y + 1, kGateCx, kGateCy, kInnerRx, kInnerRy) ||
                                    in_ellipse(x - 1, y, kGateCx, kGateCy, kInnerRx, kInnerRy) ||
                                    in_ellipse(x + 1, y, kGateCx, kGateCy, kInnerRx, kInnerRy);
            if (outer_edge)
                c.set(x, y, kWhite);
            else if (inner_edge)
                c.set(x, y, kCyan);
            else
                c.set(x, y, Paint::dither(kBlack, kCyan, 5).at(x, y));
        }
    // Ribs across the band, one every 12 degrees or so: lines from the inner to the outer rail.
    static constexpr int kRibs[][2] = {{-100, 60}, {-80, 80}, {-60, 100}, {-30, 120},
                                       {30, 120},  {60, 100}, {80, 80},   {100, 60}};
    for (const auto& rib : kRibs) {
        // Direction (dx, dy) from the gate centre; walk outward and mark band pixels.
        for (int s = 40; s < 160; ++s) {
            const int x = kGateCx + rib[0] * s / 100, y = kGateCy - rib[1] * s / 100;
            if (y >= kDeckY) continue;
            if (in_ellipse(x, y, kGateCx, kGateCy, kOuterRx - 2, kOuterRy - 2) &&
                !in_ellipse(x, y, kGateCx, kGateCy, kInnerRx + 1, kInnerRy + 1))
                c.set(x, y, kMagenta);
        }
    }
}

void draw_deck(Canvas& c) {
    c.hline(0, kWidth - 1, kDeckY, kWhite);
    c.hline(0, kWidth - 1, kDeckY + 1, kCyan);
    c.fill_rect(0, kDeckY + 2, kWidth, 3, Paint::dither(kBlack, kMagenta, 8));
    for (int x = 6; x < kWidth; x += 20) {
        c.vline(x, kDeckY + 2, kDeckY + 4, kCyan);
        c.set(x + 1, kDeckY + 3, kMagenta);
    }
}

// The background of the title picture: everything but the twenty animated places.
Canvas title_background() {
    Canvas c;
    Random random(0x5EED0001u);
    c.starfield(random, 0, 0, kWidth, kDeckY, 90);
    draw_planet_below(c);
    draw_gate(c);
    draw_deck(c);
    const int title_y = 34;
    chrome_title(c, 160, title_y, "VORTH", 2);
    c.text_centred(160, title_y + chrome_title_height(2) + 8, "SPACE PILOT ACADEMY", kWhite);
    c.text_centred(160, title_y + chrome_title_height(2) + 20, "CADET TRAINING WING", kCyan);
    return c;
}

// One frame of an arch lamp, in its 16 x 11 box: a housing with a core that brightens and dims in a loop
// of four, so that neighbours one phase apart make the light run along the arch.
void arch_lamp(Canvas& c, int x, int y, int phase) {
    const int cx = x + 8, cy = y + 5;
    c.fill_circle(cx, cy, 4, Paint::solid(kBlack));
    c.circle(cx, cy, 4, kMagenta);
    static constexpr uint8_t kCore[4] = {kBlack, kMagenta, kWhite, kCyan};
    static constexpr uint8_t kGlow[4] = {kMagenta, kCyan, kCyan, kMagenta};
    c.fill_circle(cx, cy, 2, Paint::solid(kCore[phase]));
    c.circle(cx, cy, 3, kGlow[phase]);
    if (phase == 0) c.set(cx, cy, kMagenta);
    if (phase == 2) {
        // Rays of the brightest phase.
        for (int d = 5; d <= 7; ++d) {
            c.set(cx - d, cy, d == 5 ? kWhite : kCyan);
            c.set(cx + d, cy, d == 5 ? kWhite : kCyan);
        }
        c.set(cx, cy - 5, kWhite);
        c.set(cx, cy + 5, kWhite);
        c.set(cx - 4, cy - 4, kCyan);
        c.set(cx + 4, cy - 4, kCyan);
        c.set(cx - 4, cy + 4, kCyan);
        c.set(cx + 4, cy + 4, kCyan);
    }
}

// One frame of a parked fighter in its 16 x 11 box: the craft with a beacon on its fin and an engine
// that glows up and down.
void parked_fighter(Canvas& c, int x, int y, int phase) {
    side_fighter(c, x, y + 2);
    static constexpr uint8_t kBeacon[4] = {kMagenta, kWhite, kCyan, kBlack};
    static constexpr uint8_t kEngine[4] = {kBlack, kMagenta, kCyan, kWhite};
    c.set(x + 4, y + 1, kBeacon[phase]);
    c.set(x + 5, y + 1, kBeacon[phase] == kWhite ? uint8_t(kCyan) : kBeacon[phase]);
    if (phase == 1) c.set(x + 4, y, kCyan);
    c.set(x, y + 6, kEngine[phase]);
    c.set(x, y + 7, kEngine[(phase + 3) % 4]);
}

void title_sprite(Canvas& c, int k, int phase) {
    const Place p = kTitleSpritePlaces[size_t(k)];
    if (k >= kFirstArchSprite)
        arch_lamp(c, p.x, p.y, phase);
    else
        parked_fighter(c, p.x, p.y, phase);
}

}  // namespace

Canvas draw_title_screen(const PictureSet&) {
    Canvas c = title_background();
    for (int k = 0; k < kTitleSprites; ++k) title_sprite(c, k, k % 4);
    return c;
}

Canvas draw_title_sheet(const PictureSet&) {
    Canvas c;
    // The opening card, revealed from the top before the title dissolves over it.
    Random random(0x5EED0002u);
    c.starfield(random, 0, 0, kWidth, kTitleRevealRows, 60);
    academy_crest(c, 160, 42, 22);
    c.backed_text_centred(160, 76, "THE VEDIVAR SPACE PILOT ACADEMY", kWhite);
    c.fill_rect(70, 87, 180, 3, Paint::solid(kBlack));
    dashed_rule(c, 72, 247, 88);
    c.backed_text_centred(160, 96, "PRESENTS", kCyan);
    c.fill_rect(0, kTitleRevealRows, kWidth, kHeight - kTitleRevealRows, Paint::solid(kBlack));
    // The tiles: each frame is its sprite drawn over the title picture at its own screen place.
    const Canvas background = title_background();
    for (int k = 0; k < kTitleSprites; ++k)
        for (int phase = 0; phase < 4; ++phase) {
            Canvas frame = background;
            title_sprite(frame, k, phase);
            const Place screen = kTitleSpritePlaces[size_t(k)];
            const Place tile = title_tile_place(4 * k + phase);
            c.blit(frame, screen.x, screen.y, kTitleTileW, kTitleTileH, tile.x, tile.y);
        }
    return c;
}

}  // namespace vorth::art
