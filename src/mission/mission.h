// mission.h: the training mission: combat over a wrapping scenery, three targets, the landing, the endings.
#pragma once

#include <cstdint>

// ---- The mission's state record ------------------------------------------------------------------------

// Kinds of target: a standard one fires and homes less than an aggressive one.
enum TargetKind : int16_t { kTargetStandard = 0, kTargetAggressive = 1 };

// The one state record of the mission; every field a 16-bit word.
struct MissionState {
    int16_t mission_over;            // 1 once abandoned, passed or terminated
    int16_t mission_passed;          // 1 once the landing has succeeded
    int16_t full_speed;              // 1: frames back to back; 0: one frame a timer tick
    int16_t current_key;             // folded key code acting in this frame
    int16_t previous_key;            // current_key before the last key was read
    int16_t frame_counter;           // views shown; its parity chooses the background image
    int16_t hidden_sequence_state;   // 0, 1 after k, 2 after k then j
    int16_t view_x, view_y;          // view window's top-left corner in the background images
    int16_t target_x, target_y;      // target's top-left corner in the background images
    int16_t target_kind;             // a TargetKind
    int16_t enemy_fire_chance;       // near the sight the target fires when random 0..99 <= this
    int16_t target_chase_chance;     // the target homes when random 0..99 <= this
    int16_t relative_x, relative_y;  // target (landing: grid) relative to the view window
    int16_t target_in_view;          // combat: target overlaps the view; landing: grid inside the zone
    int16_t target_locked;           // the target lies in the gun sight
    int16_t enemy_fires;             // the target fires in the next frame
    int16_t targets_destroyed;       // 0..3
    int16_t shield_level;            // 4 down to -1; below 0 the player is terminated
    int16_t cockpit_tick;            // frame counter of the cockpit animations
    int16_t indicator_flash_count;   // XOR flashes of the target-type panel; odd = shown inverted
    int16_t monitor_idle_count;      // alternation of the monitor while no target is in view
    int16_t grid_x, grid_y;          // autolander grid's top-left corner in the base images
};
extern MissionState mission_state;

// The four images the mission draws with (the shell's PictureBuffers) and its six file copies.
extern uint8_t* cockpit_image;
extern uint8_t* sprite_sheet;
extern uint8_t* background_a;
extern uint8_t* background_b;
extern uint8_t* cockpit_file;
extern uint8_t* sheet_file;
extern uint8_t* background_a_file;
extern uint8_t* background_b_file;
extern uint8_t* base_a_file;
extern uint8_t* base_b_file;

// The view window on the screen: 38 bytes x 66 rows at pixel (80, 6).
constexpr int16_t kViewScreenX = 80, kViewScreenY = 6, kViewBytes = 38, kViewRows = 66;
// Its size in pixels for the relative positions.
constexpr int16_t kViewWidth = 152, kViewHeight = 66;

// ---- Start-up and main loop ------------------------------------------------------------------------------

// Plays the training mission: 1 when passed, -1 when the player abandoned it with Esc. The terminated
// ending ends the process itself with exit code 3. Leaves graphics mode, the tick handler removed.
int training_mission();
// Reads a waiting key into current_key (keeping the old one in previous_key) and folds it: the ASCII code,
// or the scan code when that is 0. Without a waiting key current_key keeps acting.
void poll_key();
// The eight movement keys (folded codes): moves the view by 4 and draws the steering indicator. Returns 1
// when the code was a movement key.
int16_t steer_view(int16_t code);
// The combat view's wrap: rows by 200, columns 316 + 4 -> 0 and 0 - 4 -> 316.
void wrap_view();
// Draws the view shape of the frame's background image into the view window; frame_counter += 1.
void show_view();
// Standard speed: waits for the next timer tick. Both speeds clear tick_flag.
void wait_frame();
// One frame of the combat loop: 1 when the mission ended in it (training_mission then returns).
int16_t combat_frame();
// S: the tune on, or off with the speaker silenced.
void toggle_sound();
// The laser effect of Space: beams drawn, the falling sweep, beams taken out.
void fire_lasers();

// ---- Sprites and cockpit instruments -------------------------------------------------------------------

// Shapes onto the sprite sheet, claimed by register_mission_sprites in this order (34 shapes). A pair is a
// two-frame sprite: drawing it draws the first and swaps the two.
extern int16_t gauge_low_left[2], gauge_mid_left[2], gauge_mid_right[2], blink_lights[2];
extern int16_t laser_shape, steer_up_down, steer_left, steer_right;
extern int16_t save_under_a, save_under_b, target_mask;
extern int16_t explosion_frames[4];
extern int16_t shield_gauge[4];
extern int16_t warning_bar_left[2], warning_bar_right[2];
extern int16_t monitor_contact, monitor_neutral, monitor_search;
extern int16_t type_panel_landing, type_panel_aggressive, type_panel_standard;
extern int16_t terminated_shape;
// The view shapes onto the two background images and the current target's two pictures.
extern int16_t view_shape_a, view_shape_b, target_picture_a, target_picture_b;

void register_mission_sprites();
// One step of the instruments: gauges, monitor, panel flash, blinking lights, shield warning.
void animate_cockpit();
// The target's shot lands: the window flashes, the shield goes down; below 0 the terminated ending.
void player_hit();
// The target-type panel back to normal when it is shown inverted (XOR, count + 1, neutral monitor).
void restore_type_panel();

// ---- Target ----------------------------------------------------------------------------------------------

void spawn_target();
void move_target();
void draw_target_into_backgrounds();
void erase_target_from_backgrounds();
void track_target();
// The relative position of (x, y) to the view window on the torus (used for the target and the grid).
void relative_position(int16_t x, int16_t y);
// The explosion and rumble; after the third target the whole landing phase.
void destroy_target();

// ---- Landing phase ---------------------------------------------------------------------------------------

// The grid's 40 path letters: R, L, D, U move it by 8, E ends the landing.
extern const char autolander_path[41];
extern int16_t grid_shape_a, grid_shape_b, landing_frames[5];
void landing_phase();
void track_grid();
void finish_landing();

// ---- Endings ---------------------------------------------------------------------------------------------

// The four lines of the terminated message, at character rows 11..14, column 13.
extern const char terminated_message[4][16];
// The shake trail and hum, the message, then the end of the process with exit code 3.
[[noreturn]] void terminated_ending();
void pass_mission();
void abandon_mission();
void free_mission_resources();
// 4, 8, 12 or 16.
int16_t random_shake_step();
// One move of the shake in direction d (0 up, then clockwise by eighths), each changed coordinate by its
// own random_shake_step.
void shake_move(int16_t d, int16_t& x, int16_t& y);
// Keeps the shake inside x 0..291 and y 0..176, so that the whole terminated shape stays on the screen.
void clamp_shake(int16_t& x, int16_t& y);

// Puts every table and word of the mission back to its start value.
void reset_mission_state();
// The ShapeIds of the sprites, the targets and the landing back to 0.
void reset_mission_shapes();
