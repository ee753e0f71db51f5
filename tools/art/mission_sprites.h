// mission_sprites.h: the training mission's sprites and instruments, each drawn at a given top-left corner
// so that the sprite sheet and the cockpit (which shows every instrument at rest) share one drawing.
#pragma once

#include "canvas.h"

namespace vorth::art {

// Target looks: 0 and 1 standard (a ringed drone, a probe with panels), 2 aggressive (a raider); each has
// two pictures that alternate. 28 x 16, and nothing in the four columns after them.
void target_picture(Canvas& c, int x, int y, int look, int picture);
// The mask for every target look: colour 0 wherever any look has a pixel, colour 3 elsewhere,
// over 32 x 16 pixels (the AND covers one byte more than the sprite).
void target_mask(Canvas& c, int x, int y);
// Explosion frames 0..3 in the order they are shown, XORed into the scenery; 28 x 16.
void explosion(Canvas& c, int x, int y, int frame);

void gauge_low(Canvas& c, int x, int y, int frame);              // 24 x 16, two frames
void gauge_mid(Canvas& c, int x, int y, int frame, bool right);  // 36 x 16, two frames
void blink_light(Canvas& c, int x, int y, bool on);              // 16 x 8
void laser_beams(Canvas& c, int x, int y);                       // 92 x 33, XORed over the view
enum Steering { kSteerVertical, kSteerToLeft, kSteerToRight };
void steering(Canvas& c, int x, int y, Steering direction);  // 20 x 12
enum PanelKind { kPanelStandardTarget, kPanelAggressiveTarget, kPanelLandingGrid, kPanelIdle };
void type_panel(Canvas& c, int x, int y, PanelKind kind);  // 72 x 11
void shield_gauge(Canvas& c, int x, int y, int level);     // 28 x 32, level 0..4
void warning_bar(Canvas& c, int x, int y, bool on);        // 4 x 54
enum MonitorState { kMonitorNeutralState, kMonitorSearchState, kMonitorContactState };
void monitor(Canvas& c, int x, int y, MonitorState state);  // 52 x 20
void terminated_sign(Canvas& c, int x, int y);              // 28 x 24, XORed on the screen
void autolander_grid(Canvas& c, int x, int y);              // 36 x 25, XORed into the base

}  // namespace vorth::art
