// cockpit.cpp: the mission's sprite sheet map, the cockpit instruments' animation and the player being hit.
#include "graphics/graphics.h"
#include "mission/mission.h"
#include "sound/sound.h"

// Claims the cockpit's sprites from one sheet and animates the instruments drawn with them. One
// table ties sheet rectangles to the global shape ids, and both registration and reset walk it.
// The ids must be registered before the animation or the hit effect draws. Two-frame instruments
// keep no frame counter: their ids swap places in the array after a draw. The tick, flash and
// shield values live in the shared mission state, where the parity of the flash count records
// whether the type panel is inverted.
int16_t gauge_low_left[2], gauge_mid_left[2], gauge_mid_right[2], blink_lights[2];
int16_t laser_shape, steer_up_down, steer_left, steer_right;
int16_t save_under_a, save_under_b, target_mask;
int16_t explosion_frames[4];
int16_t shield_gauge[4];
int16_t warning_bar_left[2], warning_bar_right[2];
int16_t monitor_contact, monitor_neutral, monitor_search;
int16_t type_panel_landing, type_panel_aggressive, type_panel_standard;
int16_t terminated_shape;

namespace {

MissionState& s = mission_state;

// One sprite of the sheet: where its ShapeId goes, its sheet place (pixels) and size (bytes x rows).
struct SheetSprite {
    int16_t* id;
    int16_t x, y, width, height;
};

// The sheet map, in the order the shapes are claimed.
const SheetSprite kSheetSprites[34] = {
    {&gauge_low_left[0], 32, 32, 6, 16},     {&gauge_low_left[1], 0, 32, 6, 16},
    {&gauge_mid_left[0], 48, 48, 9, 16},     {&gauge_mid_left[1], 0, 48, 9, 16},
    {&gauge_mid_right[0], 48, 64, 9, 16},    {&gauge_mid_right[1], 0, 64, 9, 16},
    {&blink_lights[0], 16, 80, 4, 8},        {&blink_lights[1], 0, 80, 4, 8},
    {&laser_shape, 0, 96, 23, 33},           {&steer_up_down, 64, 32, 5, 12},
    {&steer_left, 128, 32, 5, 12},           {&steer_right, 96, 32, 5, 12},
    {&save_under_a, 0, 16, 7, 16},           {&save_under_b, 32, 16, 7, 16},
    {&target_mask, 128, 0, 7, 16},           {&explosion_frames[0], 224, 144, 7, 16},
    {&explosion_frames[1], 160, 144, 7, 16}, {&explosion_frames[2], 96, 144, 7, 16},
    {&explosion_frames[3], 32, 144, 7, 16},  {&shield_gauge[0], 192, 48, 7, 32},
    {&shield_gauge[1], 160, 48, 7, 32},      {&shield_gauge[2], 128, 48, 7, 32},
    {&shield_gauge[3], 96, 48, 7, 32},       {&warning_bar_left[0], 224, 48, 1, 54},
    {&warning_bar_left[1], 240, 48, 1, 54},  {&warning_bar_right[0], 256, 48, 1, 54},
    {&warning_bar_right[1], 272, 48, 1, 54}, {&monitor_contact, 96, 80, 13, 20},
    {&monitor_neutral, 0, 179, 13, 20},      {&monitor_search, 64, 179, 13, 20},
    {&type_panel_landing, 96, 112, 18, 11},  {&type_panel_aggressive, 176, 112, 18, 11},
    {&type_panel_standard, 160, 32, 18, 11}, {&terminated_shape, 288, 48, 7, 24},
};

constexpr int16_t kMonitorX = 132, kMonitorY = 155;
// 20 bytes are 80 pixels, so the flash covers columns 120 to 199 and rows 109 to 123.
constexpr int16_t kPanelFlashX = 120, kPanelFlashY = 109, kPanelFlashBytes = 20, kPanelFlashRows = 15;

// Draws a two-frame sprite's current frame and makes the other one current.
void draw_pair(int16_t pair[2], int16_t x, int16_t y) {
    draw_shape(pair[0], x, y, 1);
    const int16_t first = pair[0];
    pair[0] = pair[1];
    pair[1] = first;
}

// The flash over the target-type panel: 255 turns colour c into 3 - c, 170 (aggressive) flips the high bit.
void flash_type_panel() {
    // XOR undoes itself only with the same pattern, so target_kind has to stay the same between a
    // flash and its undoing: 255 followed by 170 would leave the low bit of each pixel flipped.
    xor_bar(s.target_kind == kTargetAggressive ? 170 : 255, kPanelFlashBytes, kPanelFlashRows, kPanelFlashX,
            kPanelFlashY);
}

}  // namespace

void register_mission_sprites() {
    for (const SheetSprite& sprite : kSheetSprites)
        *sprite.id = register_shape(sprite_sheet, sprite.x, sprite.y, sprite.width, sprite.height);
}

// An odd count means the panel is inverted. One more flash restores its colours and makes the
// count even, so further calls do nothing until the next flash.
void restore_type_panel() {
    if ((s.indicator_flash_count & 1) == 0) return;
    flash_type_panel();
    s.indicator_flash_count = int16_t(s.indicator_flash_count + 1);
    draw_shape(monitor_neutral, kMonitorX, kMonitorY, 1);
}

void animate_cockpit() {
    // A 16-bit counter that wraps; only whether a remainder is 0 matters.
    s.cockpit_tick = int16_t(uint16_t(s.cockpit_tick) + 1);
    const int n = s.cockpit_tick;
    // Ticks 1 and 2 draw and swap the frames, tick 3 holds them; the middle left gauge holds on
    // tick 4 instead.
    if (n % 3 != 0) draw_pair(gauge_low_left, 40, 174);
    if (n % 4 != 0) draw_pair(gauge_mid_left, 88, 82);
    if (n % 3 != 0) draw_pair(gauge_mid_right, 196, 82);
    // Compared with 0, not 1, because after the wrap an odd negative tick such as -32767 gives -1.
    const bool odd = n % 2 != 0;
    if (odd) {
        if (s.target_in_view != 0) {
            // From 0 the count becomes 1, which inverts the panel and shows monitor_contact; two
            // ticks later it becomes 2, which undoes the inversion and shows monitor_neutral.
            s.indicator_flash_count = int16_t(s.indicator_flash_count + 1);
            flash_type_panel();
            draw_shape((s.indicator_flash_count & 1) != 0 ? monitor_contact : monitor_neutral, kMonitorX, kMonitorY, 1);
        } else {
            draw_shape((s.monitor_idle_count & 1) == 0 ? monitor_search : monitor_neutral, kMonitorX, kMonitorY, 1);
            s.monitor_idle_count = int16_t(s.monitor_idle_count + 1);
        }
        // Both lights are drawn before the ids are exchanged, so the two places show opposite
        // frames and trade them on the next odd tick.
        draw_shape(blink_lights[0], 100, 133, 1);
        draw_shape(blink_lights[1], 204, 133, 1);
        const int16_t first = blink_lights[0];
        blink_lights[0] = blink_lights[1];
        blink_lights[1] = first;
        if (s.shield_level == 0) {
            draw_pair(warning_bar_left, 72, 12);
            draw_pair(warning_bar_right, 236, 12);
            play_note(9, 5, 10);
        }
    }
    // The target may have gone out of view while the panel was still inverted.
    if (s.target_in_view == 0) restore_type_panel();
}

void player_hit() {
    const int16_t pattern = s.target_kind == kTargetAggressive ? 85 : 170;
    xor_bar(pattern, kViewBytes, kViewRows, kViewScreenX, kViewScreenY);
    sweep_tone(100, 6000, 20, 5);
    // The same pattern a second time brings the view back, so nothing may redraw it between the
    // two calls.
    xor_bar(pattern, kViewBytes, kViewRows, kViewScreenX, kViewScreenY);
    s.shield_level = int16_t(s.shield_level - 1);
    if (s.shield_level < 0) terminated_ending();
    // The level after the hit picks the gauge: a hit at level 3 draws shield_gauge[2].
    draw_shape(shield_gauge[s.shield_level], 64, 118, 1);
}

void reset_mission_shapes() {
    for (const SheetSprite& sprite : kSheetSprites) *sprite.id = 0;
    view_shape_a = view_shape_b = target_picture_a = target_picture_b = 0;
    grid_shape_a = grid_shape_b = 0;
    for (int16_t& frame : landing_frames) frame = 0;
}
