// cockpit_art.cpp: the training craft's cockpit (spacein): the view window in its bezel, the canopy, and
// the console with every instrument at rest in the well the mission draws it into.
#include "common_art.h"
#include "layout.h"
#include "mission_sprites.h"
#include "pictures.h"

namespace vorth::art {

namespace {

const Paint kHull = Paint::dither(kBlack, kCyan, 2);
const Paint kConsole = Paint::dither(kBlack, kMagenta, 1);

// The canopy glass beside the bezel: dark, with two reflection streaks.
void canopy_side(Canvas& c, bool right) {
    auto mx = [&](int x) { return right ? kWidth - 1 - x : x; };
    for (int y = 0; y < 100; ++y) {
        const int edge = 67 - y * 67 / 100;  // the console's slope below the glass
        for (int x = 0; x <= 66; ++x) {
            if (y > 77 && x > edge) continue;
            c.set(mx(x), y, kBlack);
        }
    }
    for (int t = 0; t < 3; ++t) {
        c.line(mx(8 + t), 70, mx(44 + t), 4, t == 1 ? kCyan : kMagenta);
        c.line(mx(22 + t), 74, mx(54 + t), 16, kMagenta);
    }
    // The canopy frame: a strut from the bezel's corner down to the console.
    c.line(mx(67), 0, mx(67), 78, kWhite);
    c.line(mx(66), 0, mx(66), 78, kCyan);
    c.line(mx(0), 100, mx(66), 78, kWhite);
    c.hline(mx(0), mx(66), 0, kCyan);
}

void bezel(Canvas& c) {
    const Rect v = kViewWindow;
    raised_panel(c, {68, 0, 176, 78}, kHull);
    // The window's inner rim and the dark window itself (it shows the view once the mission flies).
    c.frame_rect(v.x - 1, v.y - 1, v.w + 2, v.h + 2, kCyan);
    c.frame_rect(v.x - 2, v.y - 2, v.w + 4, v.h + 4, kMagenta);
    c.fill_rect(v.x, v.y, v.w, v.h, Paint::solid(kBlack));
    // Warning bars at rest, in their slots beside the window.
    for (const Place p : {kWarningLeft, kWarningRight}) {
        c.frame_rect(p.x - 1, p.y - 1, 6, 56, kMagenta);
        warning_bar(c, p.x, p.y, false);
    }
    // Sight marks on the rim, level with the gun sight.
    const int sight_x = v.x + 76, sight_y = v.y + 34;
    c.hline(v.x - 3, v.x - 2, sight_y, kWhite);
    c.hline(v.x + v.w + 1, v.x + v.w + 2, sight_y, kWhite);
    c.vline(sight_x, v.y - 5, v.y - 3, kWhite);
    c.vline(sight_x, v.y + v.h + 2, v.y + v.h + 4, kWhite);
    for (int x : {70, 241})
        for (int y : {3, 74}) rivet(c, x, y);
    // The screen is off before the flight: a faint grid and a test caption.
    for (int y = v.y + 5; y < v.y + v.h; y += 10)
        for (int x = v.x + 4; x < v.x + v.w; x += 4) c.set(x, y, kMagenta);
    for (int x = v.x + 12; x < v.x + v.w; x += 16)
        for (int y = v.y + 2; y < v.y + v.h; y += 2) c.set(x, y, kMagenta);
    c.backed_text_centred(v.x + v.w / 2, v.y + 22, "VIEW SCREEN", kCyan);
    c.backed_text_centred(v.x + v.w / 2, v.y + 36, "SYSTEMS CHECK", kWhite);
}

void well(Canvas& c, Rect r) { sunken_well(c, r); }

void label(Canvas& c, int centre_x, int y, const char* text) { c.backed_text_centred(centre_x, y, text, kCyan); }

void console(Canvas& c) {
    // The console body below the canopy, sloping up to the bezel.
    c.fill_polygon({{0, 100}, {67, 78}, {252, 78}, {319, 100}, {319, 199}, {0, 199}}, kConsole);
    c.line(0, 100, 67, 78, kWhite);
    c.line(252, 78, 319, 100, kWhite);
    c.hline(67, 252, 78, kWhite);
    // The central column that carries the steering, target and scanner instruments, and the side decks.
    raised_panel(c, {100, 102, 120, 98}, kHull);
    raised_panel(c, {8, 110, 88, 46}, kHull);
    raised_panel(c, {224, 110, 88, 46}, kHull);
    raised_panel(c, {32, 160, 40, 34}, kHull);
    raised_panel(c, {248, 160, 40, 34}, kHull);
    // Vents low on either side of the scanner.
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 4; ++i) {
            const int x = side ? 196 : 100;
            c.hline(x, x + 23, 180 + i * 4, kBlack);
            c.hline(x, x + 23, 181 + i * 4, kMagenta);
        }
}

void instruments(Canvas& c) {
    // Middle gauges, either side of the steering indicator.
    well(c, {kGaugeMidLeft.x, kGaugeMidLeft.y, 36, 16});
    gauge_mid(c, kGaugeMidLeft.x, kGaugeMidLeft.y, 0, false);
    label(c, kGaugeMidLeft.x - 20, 87, "FUEL");
    well(c, {kGaugeMidRight.x, kGaugeMidRight.y, 36, 16});
    gauge_mid(c, kGaugeMidRight.x, kGaugeMidRight.y, 0, true);
    label(c, kGaugeMidRight.x + 36 + 24, 87, "POWER");
    well(c, {kSteering.x, kSteering.y, 20, 12});
    steering(c, kSteering.x, kSteering.y, kSteerVertical);
    // The target-type panel inside the area that flashes while a target is in view.
    const Rect f = kFlashArea;
    c.fill_rect(f.x, f.y, f.w, f.h, Paint::solid(kBlack));
    c.frame_rect(f.x - 1, f.y - 1, f.w + 2, f.h + 2, kCyan);
    c.frame_rect(f.x - 2, f.y - 2, f.w + 4, f.h + 4, kMagenta);
    type_panel(c, kTypePanel.x, kTypePanel.y, kPanelIdle);
    // Shield gauge, full before the first hit; a laser charge gauge across from it.
    well(c, {kShieldGauge.x, kShieldGauge.y, 28, 32});
    shield_gauge(c, kShieldGauge.x, kShieldGauge.y, 4);
    label(c, kShieldGauge.x - 30, 126, "SHIELD");
    label(c, kShieldGauge.x - 30, 136, "LEVEL");
    const int laser_x = kWidth - kShieldGauge.x - 28;
    well(c, {laser_x, kShieldGauge.y, 28, 32});
    c.fill_rect(laser_x, kShieldGauge.y, 28, 32, Paint::solid(kBlack));
    c.frame_rect(laser_x, kShieldGauge.y, 28, 32, kCyan);
    for (int s = 0; s < 7; ++s)
        c.fill_rect(laser_x + 5, kShieldGauge.y + 4 + s * 4, 18 - s * 2, 2, Paint::solid(s < 2 ? kWhite : kMagenta));
    label(c, laser_x + 28 + 28, 126, "LASER");
    label(c, laser_x + 28 + 28, 136, "READY");
    // The two blinking status lights, on little brackets of their own.
    raised_panel(c, {kBlinkLeft.x - 4, kBlinkLeft.y - 4, 24, 16}, kHull);
    raised_panel(c, {kBlinkRight.x - 4, kBlinkRight.y - 4, 24, 16}, kHull);
    for (const Place p : {kBlinkLeft, kBlinkRight}) {
        well(c, {p.x, p.y, 16, 8});
        blink_light(c, p.x, p.y, false);
    }
    // The scanner.
    well(c, {kMonitor.x, kMonitor.y, 52, 20});
    monitor(c, kMonitor.x, kMonitor.y, kMonitorNeutralState);
    label(c, kMonitor.x + 26, 178, "SCANNER");
    // The life-support gauge at the lower left, and an altimeter at the lower right.
    well(c, {kGaugeLowLeft.x, kGaugeLowLeft.y, 24, 16});
    gauge_low(c, kGaugeLowLeft.x, kGaugeLowLeft.y, 0);
    label(c, kGaugeLowLeft.x + 12, 164, "LIFE");
    const int alt_x = kWidth - kGaugeLowLeft.x - 24;
    well(c, {alt_x, kGaugeLowLeft.y, 24, 16});
    c.fill_rect(alt_x, kGaugeLowLeft.y, 24, 16, Paint::solid(kBlack));
    c.text(alt_x + 0, kGaugeLowLeft.y + 4, "000", kMagenta);
    label(c, alt_x + 12, 164, "ALT");
    c.backed_text_centred(160, 189, "VT-1 CADET", kMagenta);
}

}  // namespace

Canvas draw_cockpit(const PictureSet&) {
    Canvas c;
    c.fill(kHull);
    canopy_side(c, false);
    canopy_side(c, true);
    console(c);
    bezel(c);
    instruments(c);
    return c;
}

}  // namespace vorth::art
