// landing.cpp: the landing phase: the autolander grid on its fixed path over the base, the zone, touchdown.
#include "graphics/graphics.h"
#include "mission/mission.h"
#include "picture/picture.h"
#include "platform/pc.h"
#include "sound/sound.h"

// Plays the landing as one loop in landing_phase, once set_up_landing has decoded the base into
// both background images and drawn the grid there. A pass takes a key, drifts the view, moves the
// grid on every other pass and shows one view. The player steers only the view; the grid follows
// the fixed path letters. The letter E hands over to finish_landing, which ends in termination or
// touchdown.
const char autolander_path[41] = "RRRRRRRRRRDDDDDRRRRRRRDDDDDDLLLLLLLLUUUE";
int16_t grid_shape_a, grid_shape_b, landing_frames[5];

namespace {

MissionState& s = mission_state;

constexpr int16_t kGridStep = 8;
// The zone: the grid's corner within these columns and rows of the view window.
constexpr int16_t kZoneRight = kViewWidth - 35, kZoneBottom = kViewHeight - 20;
// Highest top row of the view over the base: 134 + 66 rows end at the image's last row.
constexpr int16_t kLandingViewBottom = 134;

// Toggles the grid in both images, since show_view alternates between them; a second call with
// grid_x and grid_y unchanged takes it out again.
void xor_grid() {
    xor_shape_to_wrapped_image(background_a, grid_shape_a, s.grid_x, s.grid_y, 1);
    xor_shape_to_wrapped_image(background_b, grid_shape_b, s.grid_x, s.grid_y, 1);
}

void set_up_landing() {
    s.target_in_view = 0;
    restore_type_panel();
    for (int16_t k = 0; k < 5; ++k) landing_frames[k] = register_shape(sprite_sheet, int16_t(160 + 32 * k), 16, 6, 12);
    grid_shape_a = register_shape(sprite_sheet, 160, 80, 9, 25);
    grid_shape_b = register_shape(sprite_sheet, 160, 80, 9, 25);
    erase_target_from_backgrounds();
    draw_shape(type_panel_landing, 124, 110, 1);
    busy_delay(1000);
    clear_bar(kViewBytes, kViewRows, kViewScreenX, kViewScreenY);
    set_cursor(4, 11);
    pc_print("Center Autolander");
    set_cursor(5, 18);
    pc_print("Grid");
    remove_tick_handler();
    load_autolander_tune(8, -1);
    install_tick_handler();
    uncompress(base_a_file, background_a);
    uncompress(base_b_file, background_b);
    s.view_x = 3;
    s.view_y = 0;
    s.grid_x = 60;
    s.grid_y = 33;
    s.current_key = '8';
    s.frame_counter = 0;
    xor_grid();
    tick_flag = 0;
}

// The key of a landing frame: 1 when Esc abandoned the mission.
int16_t landing_key() {
    const int16_t key = s.current_key;
    if (steer_view(key)) return 0;
    switch (key) {
        case 32: fire_lasers(); break;
        case 's':
        case 'S': toggle_sound(); break;
        case 'p': pc_read_char(); break;
        case 27:
            remove_tick_handler();
            tone_off();
            abandon_mission();
            return 1;
        default: play_note(4, 5, 50); break;
    }
    // Movement keys returned above and stay current, steering again next pass; a key that gets
    // here acts once.
    s.current_key = s.previous_key;
    return 0;
}

// The view drifts by random steps and stays over the base: rows 0..134, columns wrapping.
void drift_view() {
    // Steering has already moved the view in this pass, so the limits below catch both moves: row
    // 132 + 4 + 4 = 140 becomes 134.
    int16_t dx = 0, dy = 0;
    if (pc_rand() % 100 < 50) dx = int16_t((pc_rand() % 3 - 1) * 4);
    if (pc_rand() % 100 < 50) dy = int16_t(pc_rand() % 9 - 4);
    s.view_y = int16_t(s.view_y + dy);
    s.view_x = int16_t(s.view_x + dx);
    if (s.view_y >= kLandingViewBottom) s.view_y = kLandingViewBottom;
    if (s.view_y < 0) s.view_y = 0;
    if (s.view_x > 316) s.view_x = 0;
    if (s.view_x < 0) s.view_x = int16_t(s.view_x + 320);
}

}  // namespace

void landing_phase() {
    set_up_landing();
    int16_t path_index = 0;
    int16_t half_rate = 0;
    while (s.mission_over == 0) {
        poll_key();
        if (landing_key()) return;
        drift_view();
        set_shape_source(background_a, view_shape_a, s.view_x, s.view_y);
        set_shape_source(background_b, view_shape_b, s.view_x, s.view_y);
        // The grid moves on even passes: its 39 moves take passes 0 to 76 and E comes on pass 78,
        // with the grid at x 60 + 9 * 8 = 132, y 33 + 8 * 8 = 97.
        const bool step = half_rate % 2 == 0;
        half_rate = int16_t(half_rate + 1);
        if (step) {
            xor_grid();
            // E takes the default branch while the grid is XORed out, so touchdown starts on the
            // bare base; returning there also keeps path_index inside the string.
            switch (autolander_path[path_index++]) {
                case 'R': s.grid_x = int16_t(s.grid_x + kGridStep); break;
                case 'L': s.grid_x = int16_t(s.grid_x - kGridStep); break;
                case 'D': s.grid_y = int16_t(s.grid_y + kGridStep); break;
                case 'U': s.grid_y = int16_t(s.grid_y - kGridStep); break;
                default: finish_landing(); return;
            }
            xor_grid();
        }
        animate_cockpit();
        show_view();
        track_grid();
        if (s.target_in_view == 0) play_note(9, 5, 10);
        wait_frame();
    }
}

void track_grid() {
    relative_position(s.grid_x, s.grid_y);
    s.target_in_view =
        (s.relative_x >= 0 && s.relative_x <= kZoneRight && s.relative_y >= 0 && s.relative_y <= kZoneBottom) ? 1 : 0;
}

void finish_landing() {
    // The view has moved since the loop last called track_grid, so the zone is tested afresh.
    track_grid();
    // terminated_ending does not return: everything below belongs to a landing inside the zone.
    if (s.target_in_view == 0) terminated_ending();
    for (const int16_t frame : landing_frames) {
        copy_shape_to_wrapped_image(background_a, frame, 140, 108, 1);
        copy_shape_to_wrapped_image(background_b, frame, 140, 108, 1);
        for (int i = 0; i < 3; ++i) show_view();
    }
    for (int i = 0; i < 5; ++i) show_view();
    pass_mission();
}
