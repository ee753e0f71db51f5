// intro_art.cpp: the introduction: the academy's laser range (teskvrth) and the sheet of pieces the
// animation builds the title scene from (vorthin).
//
// The scene: the range station at the left fires its laser along row 71 at a training drone on the right,
// which bursts and rebuilds itself after every shot. The "VEDIVAR VORTH" banner slides out both ways from
// a launcher slot, a plate rises above it and a scroll unrolls below it, the range captions change in the
// laser's path, and a line of hints rises from the bottom edge. Every piece is drawn over the part of the
// background it finally covers, so the finished scene has no seams.
#include "common_art.h"
#include "layout.h"
#include "pictures.h"

namespace vorth::art {

namespace {

constexpr int kDroneCx = 239, kDroneCy = 71;

// The captions shown in turn in the laser's path; each is followed by a shot.
constexpr const char* kCaptions[6] = {"RANGE READY", "TARGET UP", "LOCK ON", "FIRE!", "AGAIN!", "WELL DONE"};

void station(Canvas& c) {
    // Solar wings above and below the hub.
    for (int wing = 0; wing < 2; ++wing) {
        const int y = wing ? 92 : 14;
        c.vline(40, wing ? 82 : 30, wing ? 92 : 38, kCyan);
        for (int p = 0; p < 3; ++p) {
            const Rect r = {14 + p * 18, y, 16, 10};
            c.fill_rect(r.x, r.y, r.w, r.h, Paint::solid(kMagenta));
            for (int gx = 1; gx < r.w; gx += 3)
                for (int gy = 1; gy < r.h; gy += 3) c.set(r.x + gx, r.y + gy, kCyan);
            c.frame_rect(r.x, r.y, r.w, r.h, kCyan);
        }
    }
    // The hub: a ring module with windows round a core.
    c.fill_circle(40, 60, 24, Paint::dither(kBlack, kCyan, 6));
    c.circle(40, 60, 24, kWhite);
    c.circle(40, 60, 23, kCyan);
    c.fill_circle(40, 60, 14, Paint::solid(kBlack));
    c.circle(40, 60, 14, kCyan);
    c.fill_circle(40, 60, 8, Paint::dither(kCyan, kWhite, 8));
    c.circle(40, 60, 8, kWhite);
    for (int i = 0; i < 12; ++i) {
        static constexpr int kWindows[12][2] = {{0, -19}, {10, -16}, {16, -10}, {19, 0},  {16, 10},   {10, 16},
                                                {0, 19},  {-10, 16}, {-16, 10}, {-19, 0}, {-16, -10}, {-10, -16}};
        c.set(40 + kWindows[i][0], 60 + kWindows[i][1], i % 3 ? kWhite : kMagenta);
    }
    // The gun arm: a truss out to the emitter, whose muzzle is where the beam starts.
    c.fill_rect(62, 67, 34, 9, Paint::solid(kBlack));
    c.hline(62, 95, 67, kCyan);
    c.hline(62, 95, 75, kCyan);
    for (int x = 62; x < 95; x += 6) {
        c.line(x, 67, x + 6, 75, kMagenta);
        c.line(x, 75, x + 6, 67, kMagenta);
    }
    c.fill_polygon({{94, 64}, {104, 66}, {104, 76}, {94, 78}}, Paint::solid(kCyan));
    c.fill_polygon({{94, 64}, {104, 66}, {104, 68}, {94, 67}}, Paint::solid(kWhite));
    c.fill_rect(104, 69, 5, 5, Paint::solid(kWhite));
    c.set(kIntroBeamFrom - 1, kIntroBeamRow, kMagenta);
}

// The training drone: a sphere with a magenta eye turned to the station, and stabiliser fins.
void drone(Canvas& c, int cx, int cy, bool wireframe) {
    if (wireframe) {
        c.circle(cx, cy, 7, kCyan);
        c.hline(cx - 7, cx + 7, cy, kMagenta);
        c.vline(cx, cy - 7, cy + 7, kMagenta);
        c.circle(cx, cy, 3, kMagenta);
        for (int f = -1; f <= 1; f += 2) c.line(cx + 2, cy + f * 7, cx + 6, cy + f * 10, kCyan);
        return;
    }
    for (int f = -1; f <= 1; f += 2) {
        c.fill_triangle(cx - 2, cy + f * 5, cx + 7, cy + f * 10, cx + 4, cy + f * 4, Paint::solid(kMagenta));
        c.line(cx - 2, cy + f * 5, cx + 7, cy + f * 10, kCyan);
    }
    c.fill_circle(cx, cy, 7, Paint::solid(kCyan));
    c.fill_circle(cx + 1, cy + 1, 5, Paint::dither(kCyan, kMagenta, 4));
    c.fill_circle(cx - 2, cy - 3, 2, Paint::solid(kWhite));
    c.fill_ellipse(cx - 5, cy, 1, 2, Paint::solid(kMagenta));
    c.set(cx - 6, cy, kWhite);
}

// The launcher slot from which the banner slides out both ways.
void launcher(Canvas& c) {
    c.fill_rect(199, 104, 10, 44, Paint::solid(kBlack));
    c.frame_rect(199, 104, 10, 44, kCyan);
    c.vline(203, 106, 145, kMagenta);
    c.vline(204, 106, 145, kMagenta);
    for (int y = 108; y < 146; y += 6) {
        c.set(200, y, kWhite);
        c.set(207, y, kWhite);
    }
}

// Flash frame k (0..8) over the drone's place: the hit, the burst, the embers, and the drone rebuilding.
void flash_frame(Canvas& c, int k) {
    const int cx = kDroneCx, cy = kDroneCy;
    Random random(0xF1A5u + uint32_t(k));
    switch (k) {
        case 0:
            drone(c, cx, cy, false);
            c.fill_ellipse(cx - 7, cy, 3, 5, Paint::solid(kWhite));
            for (int d = 4; d <= 8; ++d) {
                c.set(cx - 7 + d, cy - d / 2, kWhite);
                c.set(cx - 7 + d, cy + d / 2, kWhite);
            }
            break;
        case 1:
            c.fill_ellipse(cx, cy, 8, 9, Paint::solid(kWhite));
            c.fill_ellipse(cx, cy, 4, 5, Paint::solid(kCyan));
            break;
        case 2:
            c.fill_ellipse(cx, cy, 10, 10, Paint::dither(kMagenta, kWhite, 8));
            c.fill_ellipse(cx, cy, 5, 5, Paint::solid(kWhite));
            break;
        case 3:
        case 4:
        case 5: {
            const int r = 4 + (k - 3) * 2;
            c.fill_ellipse(cx, cy, r, r, Paint::dither(kBlack, kMagenta, 10 - (k - 3) * 3));
            for (int i = 0; i < 26 - (k - 3) * 6; ++i) {
                const int px = cx + random.between(-9, 9), py = cy + random.between(-10, 10);
                c.set(px, py, i % 3 == 0 ? kWhite : i % 3 == 1 ? kCyan : kMagenta);
            }
            break;
        }
        case 6:
            for (int i = 0; i < 6; ++i) c.set(cx + random.between(-8, 8), cy + random.between(-9, 9), kMagenta);
            break;
        case 7: drone(c, cx, cy, true); break;
        default: drone(c, cx, cy, false); break;
    }
}

Canvas background() {
    Canvas c;
    Random random(0x7E5C0001u);
    c.starfield(random, 0, 0, kWidth, kHeight, 150);
    lit_planet(c, 262, 262, 108, true);
    // A distant moon over the range.
    c.fill_circle(286, 22, 9, Paint::dither(kBlack, kCyan, 8));
    c.fill_circle(283, 19, 5, Paint::dither(kCyan, kWhite, 5));
    station(c);
    launcher(c);
    // The drone's place is kept clear of stars so that its frames match the picture round them.
    c.fill_rect(kIntroFlashScreen.x, kIntroFlashScreen.y, kIntroFlashW, kIntroFlashH, Paint::solid(kBlack));
    drone(c, kDroneCx, kDroneCy, false);
    // The captions' place in the laser's path, kept dark.
    c.fill_rect(kIntroCaptionScreen.x, kIntroCaptionScreen.y, kIntroCaptionW, kIntroCaptionH, Paint::solid(kBlack));
    return c;
}

// The 8 x 8 face split by one empty pixel row after its third row, so that the laser runs through the gap.
void split_caption(Canvas& c, int x, int y, const char* text) {
    Canvas glyphs;
    glyphs.text(0, 0, text, kWhite);
    const int w = text_width(text);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < w; ++column)
            if (glyphs.get(column, row)) c.set(x + column, y + (row < 3 ? row : row + 1), row < 3 ? kWhite : kCyan);
}

}  // namespace

Canvas draw_intro_background(const PictureSet&) { return background(); }

Canvas draw_intro_sheet(const PictureSet& done) {
    const Canvas& scene = done.get("teskvrth");
    Canvas c;
    // Rows 1..32: the banner, as it stands once open at (98, 110).
    {
        Canvas final_scene = scene;
        const Rect b = {kIntroBandScreen.x, kIntroBandScreen.y, kIntroBand.w, kIntroBand.h};
        final_scene.fill_rect(b.x, b.y, b.w, b.h, Paint::solid(kBlack));
        final_scene.hline(b.x, b.x + b.w - 1, b.y + 1, kCyan);
        final_scene.hline(b.x, b.x + b.w - 1, b.y + b.h - 2, kCyan);
        dashed_rule(final_scene, b.x + 2, b.x + b.w - 3, b.y + 3);
        dashed_rule(final_scene, b.x + 2, b.x + b.w - 3, b.y + b.h - 4);
        chrome_title(final_scene, b.x + b.w / 2, b.y + 7, "VEDIVAR VORTH", 1, 3);
        c.blit(final_scene, b.x, b.y, b.w, b.h, kIntroBand.x, kIntroBand.y);
    }
    // Rows 34..55: the nine flash frames over the drone.
    for (int k = 0; k < 9; ++k) {
        Canvas frame = scene;
        frame.fill_rect(kIntroFlashScreen.x, kIntroFlashScreen.y, kIntroFlashW, kIntroFlashH, Paint::solid(kBlack));
        flash_frame(frame, k);
        frame.fill_rect(kIntroFlashScreen.x, kIntroFlashScreen.y + kIntroFlashH - 1, kIntroFlashW, 1,
                        Paint::solid(kBlack));
        c.blit(frame, kIntroFlashScreen.x, kIntroFlashScreen.y, kIntroFlashW, kIntroFlashH, k * kIntroFlashPitch,
               kIntroFlashRow);
    }
    // Rows 55..70: the plate that rises above the banner (its top row, shared with the frames, is dark).
    {
        Canvas plate;
        const Rect p = {kIntroRisingScreen.x, kIntroRisingScreen.y, kIntroRising.w, kIntroRising.h};
        plate.blit(scene, p.x, p.y, p.w, p.h, p.x, p.y);
        plate.fill_rect(p.x + 8, p.y + 2, p.w - 16, p.h - 2, Paint::solid(kBlack));
        plate.frame_rect(p.x + 8, p.y + 2, p.w - 16, p.h - 2, kMagenta);
        plate.text_centred(p.x + p.w / 2, p.y + 6, "SPACE PILOT ACADEMY", kWhite);
        plate.hline(p.x, p.x + p.w - 1, p.y, kBlack);
        c.blit(plate, p.x, p.y, p.w, p.h, kIntroRising.x, kIntroRising.y);
    }
    // Rows 72..82: the scroll that unrolls below the banner.
    {
        Canvas scroll = scene;
        const Rect s = {kIntroUnrollingScreen.x, kIntroUnrollingScreen.y, kIntroUnrolling.w, kIntroUnrolling.h};
        scroll.fill_rect(s.x + 12, s.y, s.w - 24, s.h - 1, Paint::solid(kBlack));
        scroll.hline(s.x + 12, s.x + s.w - 13, s.y + s.h - 2, kCyan);
        scroll.vline(s.x + 12, s.y, s.y + s.h - 2, kCyan);
        scroll.vline(s.x + s.w - 13, s.y, s.y + s.h - 2, kCyan);
        scroll.text_centred(s.x + s.w / 2, s.y + 1, "CADET TRAINING WING", kCyan);
        c.blit(scroll, s.x, s.y, s.w, s.h, kIntroUnrolling.x, kIntroUnrolling.y);
    }
    // Rows 83..90: the hints that rise from the bottom edge.
    {
        Canvas strip = scene;
        strip.fill_rect(0, 192, kWidth, 8, Paint::solid(kBlack));
        strip.hline(0, kWidth - 1, 192, kMagenta);
        strip.text_centred(160, 193, "S: SOUND ON/OFF   SPACE: SKIP", kWhite);
        c.blit(strip, 0, 192, kWidth, 8, kIntroStrip.x, kIntroStrip.y);
    }
    // Columns 212..315, rows 1..54: the six captions, split for the laser.
    for (int i = 0; i < 6; ++i) {
        const int y = 1 + i * kIntroCaptionH;
        c.fill_rect(kIntroCaptionX, y, kIntroCaptionW, kIntroCaptionH, Paint::solid(kBlack));
        const int w = text_width(kCaptions[i]);
        split_caption(c, kIntroCaptionX + (98 - w) / 2, y, kCaptions[i]);
    }
    return c;
}

}  // namespace vorth::art
