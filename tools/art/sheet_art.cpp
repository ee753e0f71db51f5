// sheet_art.cpp: the training mission's sprite sheet (shps): every sprite at its place in the sheet map.
//
// The scenery blitters move one byte (four pixels) more than a sprite's width, so every sprite that is
// ORed, XORed or copied into the scenery is drawn with four more columns of its own: colour 0 after the
// targets, the explosions and the grid (no change), colour 3 after the mask (the background stays), and
// the landing pad itself after the touchdown frames, which are copied whole. The two save-under areas
// are left empty: the mission writes them while it runs.
#include "common_art.h"
#include "layout.h"
#include "mission_sprites.h"
#include "pictures.h"

namespace vorth::art {

namespace {

// A small craft seen from above, nose up, scaled by `size` (1..5), centred on (cx, cy).
void craft_from_above(Canvas& c, int cx, int cy, int size, const Paint& paint) {
    const int w = 3 + size, h = 2 + size;
    c.fill_polygon({{cx, cy - h},
                    {cx + w, cy + h / 2 + 1},
                    {cx + 1, cy + h / 3},
                    {cx, cy + h / 2 + 1},
                    {cx - 1, cy + h / 3},
                    {cx - w, cy + h / 2 + 1}},
                   paint);
}

// Touchdown frame i: the craft comes down onto the pad, its shadow closing in, and the pad lights up.
void touchdown_frame(Canvas& c, int x, int y, int i, const Canvas& base) {
    c.blit(base, kTouchdown.x, kTouchdown.y, 28, 12, x, y);
    const int cx = x + 13, cy = y + 6;
    const int size = 4 - i / 2;
    const int shadow_dx = 5 - i, shadow_dy = 3 - (i + 1) / 2;
    craft_from_above(c, cx + shadow_dx, cy + shadow_dy, size, Paint::solid(kBlack));
    craft_from_above(c, cx, cy, size, Paint::solid(kCyan));
    c.line(cx, cy - 1 - size, cx, cy + 1, kWhite);
    c.set(cx, cy - 1, kWhite);
    if (i >= 1) c.set(cx, cy + 2 + size / 2, i % 2 ? kWhite : kMagenta);  // engine glow
    if (i >= 3) {
        for (int lx : {x + 1, x + 22})
            for (int ly : {y + 1, y + 10}) c.set(lx, ly, kWhite);
    }
    if (i == 4) c.hline(cx - 2, cx + 2, cy + 4, kWhite);
}

}  // namespace

Canvas draw_sprite_sheet(const PictureSet& done) {
    Canvas c;
    const Canvas& base = done.get("vrtbase");
    // Row 0: the target pictures (two a look) and the mask.
    for (int look = 0; look < 3; ++look)
        for (int picture = 0; picture < 2; ++picture) {
            const Rect r = kTargetLooks[look * 2 + picture];
            target_picture(c, r.x, r.y, look, picture);
        }
    target_mask(c, kTargetMask.x, kTargetMask.y);
    // Row 16: touchdown frames (the save-under areas at the left stay empty).
    for (int i = 0; i < 5; ++i) touchdown_frame(c, kTouchdownFrames[i].x, kTouchdownFrames[i].y, i, base);
    // Row 32: the low gauge, the steering indicators and the standard panel.
    for (int f = 0; f < 2; ++f) gauge_low(c, kGaugeLowFrames[f].x, kGaugeLowFrames[f].y, f);
    steering(c, kSteerUpDown.x, kSteerUpDown.y, kSteerVertical);
    steering(c, kSteerRight.x, kSteerRight.y, kSteerToRight);
    steering(c, kSteerLeft.x, kSteerLeft.y, kSteerToLeft);
    type_panel(c, kPanelStandard.x, kPanelStandard.y, kPanelStandardTarget);
    // Rows 48..79: the middle gauges, shield levels, warning bars and the terminated sign.
    for (int f = 0; f < 2; ++f) {
        gauge_mid(c, kGaugeMidLeftFrames[f].x, kGaugeMidLeftFrames[f].y, f, false);
        gauge_mid(c, kGaugeMidRightFrames[f].x, kGaugeMidRightFrames[f].y, f, true);
        warning_bar(c, kWarningLeftFrames[f].x, kWarningLeftFrames[f].y, f == 0);
        warning_bar(c, kWarningRightFrames[f].x, kWarningRightFrames[f].y, f == 0);
    }
    for (int level = 0; level < 4; ++level) shield_gauge(c, kShieldLevels[level].x, kShieldLevels[level].y, level);
    terminated_sign(c, kTerminated.x, kTerminated.y);
    // Row 80: lights, the contact monitor and the grid; then the laser and the panels.
    blink_light(c, kBlinkFrames[0].x, kBlinkFrames[0].y, true);
    blink_light(c, kBlinkFrames[1].x, kBlinkFrames[1].y, false);
    monitor(c, kMonitorContact.x, kMonitorContact.y, kMonitorContactState);
    autolander_grid(c, kGridSprite.x, kGridSprite.y);
    laser_beams(c, kLaserSprite.x, kLaserSprite.y);
    type_panel(c, kPanelLanding.x, kPanelLanding.y, kPanelLandingGrid);
    type_panel(c, kPanelAggressive.x, kPanelAggressive.y, kPanelAggressiveTarget);
    for (int f = 0; f < 4; ++f) explosion(c, kExplosionFrames[f].x, kExplosionFrames[f].y, f);
    monitor(c, kMonitorNeutral.x, kMonitorNeutral.y, kMonitorNeutralState);
    monitor(c, kMonitorSearch.x, kMonitorSearch.y, kMonitorSearchState);
    return c;
}

}  // namespace vorth::art
