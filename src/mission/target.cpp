// target.cpp: the combat target: placing, moving, painting it into the scenery, tracking and destroying it.
#include "graphics/graphics.h"
#include "mission/mission.h"
#include "platform/pc.h"
#include "sound/sound.h"

// Runs one combat target at a time over two background images of 320 by 200 pixels that wrap at
// their edges. spawn_target picks a kind and a place outside the view, move_target shifts the
// position, and the draw and erase functions put the target into both backgrounds and take it out
// again. track_target turns the position into view-relative flags for sight and enemy fire. All of
// them share mission_state, and an erase must run at the same target position as the draw before
// it.
int16_t target_picture_a;
int16_t target_picture_b;

namespace {

MissionState& s = mission_state;

constexpr int16_t kTargetBytes = 7, kTargetRows = 16;
// The gun sight, relative to the view window, and the point the target homes on.
constexpr int16_t kSightX = 59, kSightY = 26;
constexpr int16_t kHomeX = 77, kHomeY = 33;

// Gives 0..n-1; n must not be 0.
int16_t random_below(int16_t n) { return int16_t(pc_rand() % n); }

int16_t abs16(int16_t v) { return v < 0 ? int16_t(-v) : v; }

// -8, -4, 4 or 8: the target's jitter along one axis.
int16_t jitter_step() {
    // A zero draw is repeated, so the target never stands still on an axis.
    int16_t d = 0;
    while (d == 0) d = int16_t((random_below(5) - 2) * 4);
    return d;
}

// 4 or 8 toward `aim` along one axis; a target level with it moves the negative way.
int16_t homing_step(int16_t aim, int16_t position) {
    const int16_t step = int16_t(4 * (random_below(2) + 1));
    return aim > position ? step : int16_t(-step);
}

}  // namespace

void spawn_target() {
    int16_t column = 256;
    // Draws 26..99 give the standard kind, 74 in 100. Both chances are compared with <=, so 5
    // means 6 draws in 100 and 10 means 11.
    if (random_below(100) > 25) {
        column = (pc_rand() % 2 != 0) ? 0 : 64;
        s.enemy_fire_chance = 5;
        s.target_chase_chance = 10;
        s.target_kind = kTargetStandard;
        draw_shape(type_panel_standard, 124, 110, 1);
    } else {
        s.enemy_fire_chance = 10;
        s.target_chase_chance = 5;
        s.target_kind = kTargetAggressive;
        draw_shape(type_panel_aggressive, 124, 110, 1);
    }
    target_picture_a = register_shape(sprite_sheet, column, 0, kTargetBytes, kTargetRows);
    // The second picture lies 32 pixels right of the first, as 64 and 96; one goes into each
    // background, so alternating backgrounds animates the target.
    target_picture_b = register_shape(sprite_sheet, int16_t(column + 32), 0, kTargetBytes, kTargetRows);
    do {
        // At most x 284 and y 183, so the 28 by 16 pixel target starts without crossing an edge.
        s.target_x = int16_t(random_below(72) * 4);
        s.target_y = random_below(184);
        track_target();
    } while (s.target_in_view != 0);
}

void move_target() {
    int16_t dx = 0, dy = 0;
    if (random_below(100) <= s.target_chase_chance) {
        // The aim wraps with the view, but the step follows plain coordinates: aim 10 and position
        // 300 give a move to the left.
        dx = homing_step(int16_t((s.view_x + kHomeX) % 320), s.target_x);
        dy = homing_step(int16_t((s.view_y + kHomeY) % 200), s.target_y);
    } else {
        dx = jitter_step();
        dy = jitter_step();
    }
    // The target wraps by 319 columns and 199 rows, so after an edge its column leaves the multiples of 4.
    s.target_x = int16_t(s.target_x + dx);
    // For example 316 + 4 = 320 becomes 1, and -4 becomes 315.
    if (s.target_x > 319) s.target_x = int16_t(s.target_x - 319);
    if (s.target_x < 0) s.target_x = int16_t(s.target_x + 319);
    s.target_y = int16_t(s.target_y + dy);
    if (s.target_y > 199) s.target_y = int16_t(s.target_y - 199);
    if (s.target_y < 0) s.target_y = int16_t(s.target_y + 199);
    set_shape_target(background_a, target_picture_a, s.target_x, s.target_y);
    set_shape_target(background_a, save_under_a, s.target_x, s.target_y);
    set_shape_target(background_a, target_mask, s.target_x, s.target_y);
    set_shape_target(background_b, target_picture_b, s.target_x, s.target_y);
    set_shape_target(background_b, save_under_b, s.target_x, s.target_y);
}

void draw_target_into_backgrounds() {
    // The scenery must be saved before the mask and picture go in, or the erase would bring the
    // target back.
    grab_shape_from_wrapped_image(background_a, save_under_a, s.target_x, s.target_y, 0);
    grab_shape_from_wrapped_image(background_b, save_under_b, s.target_x, s.target_y, 0);
    set_shape_target(background_a, target_mask, s.target_x, s.target_y);
    and_shape_to_image(background_a, target_mask, s.target_x, s.target_y, 0);
    // Both backgrounds share one mask shape, so it is pointed at each before use.
    set_shape_target(background_b, target_mask, s.target_x, s.target_y);
    and_shape_to_image(background_b, target_mask, s.target_x, s.target_y, 0);
    or_shape_to_wrapped_image(background_a, target_picture_a, s.target_x, s.target_y, 0);
    or_shape_to_wrapped_image(background_b, target_picture_b, s.target_x, s.target_y, 0);
}

void erase_target_from_backgrounds() {
    copy_shape_to_wrapped_image(background_a, save_under_a, s.target_x, s.target_y, 0);
    copy_shape_to_wrapped_image(background_b, save_under_b, s.target_x, s.target_y, 0);
}

void relative_position(int16_t x, int16_t y) {
    const int16_t ex = int16_t((s.view_x + kViewWidth) % 320);
    const int16_t ey = int16_t((s.view_y + kViewHeight) % 200);
    // Unless the window crosses the edge, plain subtraction serves. With view_x 300, ex is 132,
    // and x 10 gives 152 - 122 = 30.
    if (ex > s.view_x || x >= s.view_x)
        s.relative_x = int16_t(x - s.view_x);
    else if (x <= ex)
        s.relative_x = int16_t(kViewWidth - (ex - x));
    else
        s.relative_x = int16_t(319 - s.view_x + x);
    if (ey > s.view_y || y >= s.view_y)
        s.relative_y = int16_t(y - s.view_y);
    else if (y <= ey)
        s.relative_y = int16_t(kViewHeight - (ey - y));
    else
        s.relative_y = int16_t(199 - s.view_y + y);
}

void track_target() {
    relative_position(s.target_x, s.target_y);
    s.target_in_view = (s.relative_x >= -28 && s.relative_x <= kViewWidth + 28 && s.relative_y >= -15 &&
                        s.relative_y <= kViewHeight + 15)
                           ? 1
                           : 0;
    const int16_t off_x = abs16(int16_t(s.relative_x - kSightX));
    const int16_t off_y = abs16(int16_t(s.relative_y - kSightY));
    s.target_locked = (off_x < 16 && off_y < 5) ? 1 : 0;
    // The zone is relative x 20..98 and y 2..50; outside it no random number is drawn.
    s.enemy_fires = (off_x < 40 && off_y < 25 && random_below(100) <= s.enemy_fire_chance) ? 1 : 0;
}

void destroy_target() {
    // Saves the scenery that each erase below restores, so the backgrounds must not hold the
    // target on entry.
    draw_target_into_backgrounds();
    remove_tick_handler();
    tone_off();
    for (const int16_t frame : explosion_frames) {
        erase_target_from_backgrounds();
        set_shape_target(background_b, frame, s.target_x, s.target_y);
        xor_shape_to_wrapped_image(background_b, frame, s.target_x, s.target_y, 0);
        set_shape_target(background_a, frame, s.target_x, s.target_y);
        xor_shape_to_wrapped_image(background_a, frame, s.target_x, s.target_y, 0);
        draw_shape(view_shape_a, kViewScreenX, kViewScreenY, 0);
    }
    erase_target_from_backgrounds();
    // The rumble: random low divisors with random short pauses.
    for (int i = 0; i < 200; ++i) {
        tone_on(uint16_t(pc_rand() % 15000 + 8000));
        busy_delay(random_below(50));
    }
    tone_off();
    // Must precede spawn_target, which draws a new panel.
    restore_type_panel();
    s.targets_destroyed = int16_t(s.targets_destroyed + 1);
    s.enemy_fires = 0;
    erase_target_from_backgrounds();
    install_tick_handler();
    if (s.targets_destroyed == 3)
        landing_phase();
    else
        spawn_target();
}
