// mission.cpp: the training mission's start-up, its combat loop with the key dispatch, the view and the pace.
#include "mission/mission.h"

#include "buffers/buffers.h"
#include "graphics/graphics.h"
#include "picture/picture.h"
#include "platform/pc.h"
#include "sound/sound.h"

// Runs the mission from start values to result: training_mission loads the pictures, asks for the
// speed, opens the cockpit and repeats combat_frame until it returns 1. Methods pass almost
// nothing to each other; they work through the one state record and the global image pointers. The
// last movement key stays in current_key and keeps steering, which is why other keys usually put
// previous_key back. The landing loop shares poll_key, steer_view, show_view and wait_frame, so a
// change to these affects both phases.
MissionState mission_state;

uint8_t* cockpit_image;
uint8_t* sprite_sheet;
uint8_t* background_a;
uint8_t* background_b;
// The six file copies are owned here and freed by free_mission_resources; the four image pointers
// above merely point at the shared picture buffers and are not freed.
uint8_t* cockpit_file;
uint8_t* sheet_file;
uint8_t* background_a_file;
uint8_t* background_b_file;
uint8_t* base_a_file;
uint8_t* base_b_file;

int16_t view_shape_a;
int16_t view_shape_b;

namespace {

MissionState& s = mission_state;

constexpr int16_t kKeyEsc = 27, kKeySpace = 32, kKeyCtrlE = 5;
// The steering indicator's place on the cockpit.
constexpr int16_t kSteerX = 148, kSteerY = 89;

// The state record's values at the start of a mission.
void set_start_values() {
    // Clears every field not set below, including full_speed, so this has to run before ask_speed.
    s = MissionState{};
    s.current_key = '8';
    s.view_x = 80;
    s.view_y = 80;
    s.enemy_fire_chance = 5;
    s.target_chase_chance = 10;
    s.shield_level = 4;
}

// The movement keys go on acting: the key that did something else gives way to the one before it.
void restore_key() { s.current_key = s.previous_key; }

// Needs the four image pointers set. The two base files are only loaded here; set_up_landing
// decodes them over the backgrounds later.
void load_mission_pictures() {
    load_picture_kept("spacein.cpr", &cockpit_file, cockpit_image);
    load_picture_kept("shps.cpr", &sheet_file, sprite_sheet);
    load_picture_kept("bkg.cpr", &background_a_file, background_a);
    load_picture_kept("bkg2.cpr", &background_b_file, background_b);
    load_file("vrtbase.cpr", &base_a_file);
    load_file("vb2.cpr", &base_b_file);
}

// The speed question of the text screen: F or S in either case; every other character is ignored unseen.
void ask_speed() {
    set_video_mode(3);
    pc_print("Would you like to play at (F)ull speed or (S)tandard? ");
    uint8_t answer = 0;
    do {
        answer = pc_read_char();
        if (answer >= 'a' && answer <= 'z') answer = uint8_t(answer - 'a' + 'A');
    } while (answer != 'F' && answer != 'S');
    s.full_speed = answer == 'F' ? 1 : 0;
}

// The cockpit, the four flashes of the view window with their beeps, the first target, the first view.
void open_cockpit() {
    set_video_mode(4);
    select_palette(1);
    register_mission_sprites();
    s.view_x = 80;
    s.view_y = 80;
    view_shape_a = register_shape(background_a, 80, 80, kViewBytes, kViewRows);
    view_shape_b = register_shape(background_b, 80, 80, kViewBytes, kViewRows);
    show_picture(cockpit_image);
    // An even number of XOR flashes leaves the window as it was.
    for (int i = 0; i < 4; ++i) {
        xor_bar(255, kViewBytes, kViewRows, kViewScreenX, kViewScreenY);
        busy_delay(2000);
        play_note(4, 5, 50);
    }
    busy_delay(4000);
    spawn_target();
    install_tick_handler();
    draw_shape(view_shape_a, kViewScreenX, kViewScreenY, 1);
    draw_shape(view_shape_b, kViewScreenX, kViewScreenY, 1);
}

// The key of this frame: 1 when it ended the mission.
int16_t combat_key() {
    const int16_t key = s.current_key;
    if (steer_view(key)) return 0;
    switch (key) {
        case kKeySpace:
            fire_lasers();
            // This runs before the frame's move_target and track_target, so the lock tested is the
            // one left by the frame before.
            if (s.target_locked != 0) destroy_target();
            // destroy_target may have played the whole landing, which sets mission_over; the frame
            // must then stop, as the mission's memory is already released.
            if (s.mission_over == 1) return 1;
            restore_key();
            return 0;
        case kKeyEsc:
            // abandon_mission does not remove the tick handler, so it has to happen here.
            remove_tick_handler();
            tone_off();
            abandon_mission();
            return 1;
        case 's':
        case 'S':
            toggle_sound();
            restore_key();
            return 0;
        case 'p':
            pc_read_char();
            restore_key();
            return 0;
        // k and j are not replaced by the previous key, so steering stops until another movement
        // key. Keys typed between them do not reset the state, and once it is 2 Ctrl-E works
        // repeatedly, with no lock needed.
        case 'k': s.hidden_sequence_state = 1; return 0;
        case 'j':
            if (s.hidden_sequence_state == 1) s.hidden_sequence_state = 2;
            return 0;
        case kKeyCtrlE:
            if (s.hidden_sequence_state == 2) {
                fire_lasers();
                destroy_target();
                if (s.mission_over == 1) return 1;
            }
            restore_key();
            return 0;
        default:
            restore_key();
            play_note(4, 5, 50);
            return 0;
    }
}

}  // namespace

void toggle_sound() {
    if (sound_on == 1) {
        sound_on = 0;
        tone_off();
    } else {
        sound_on = 1;
    }
}

void poll_key() {
    if (pc_key_waiting() != 0) {
        s.previous_key = s.current_key;
        s.current_key = int16_t(pc_read_key());
    }
    // The word 0x4800 has a zero low byte and folds to 72, while 0x1E61 folds to 0x61, 'a'.
    // Folding a folded code changes nothing, so a key kept over many frames survives this line.
    const uint16_t word = uint16_t(s.current_key);
    s.current_key = int16_t((word & 0xFF) != 0 ? (word & 0xFF) : (word >> 8));
}

int16_t steer_view(int16_t code) {
    int16_t dx = 0, dy = 0;
    switch (code) {
        case '8':
        case 72: dy = -4; break;
        case '2':
        case 80: dy = 4; break;
        case '4':
        case 75: dx = -4; break;
        case '6':
        case 77: dx = 4; break;
        case '7':
        case 71:
            dx = -4;
            dy = -4;
            break;
        case '9':
        case 73:
            dx = 4;
            dy = -4;
            break;
        case '1':
        case 79:
            dx = -4;
            dy = 4;
            break;
        case '3':
        case 81:
            dx = 4;
            dy = 4;
            break;
        default: return 0;
    }
    // The result may lie outside the image, e.g. row 0 - 4 = -4; the caller must wrap or clamp it
    // before using it as a shape source.
    s.view_x = int16_t(s.view_x + dx);
    s.view_y = int16_t(s.view_y + dy);
    const int16_t indicator = dx == 0 ? steer_up_down : dx < 0 ? steer_left : steer_right;
    draw_shape(indicator, kSteerX, kSteerY, 1);
    return 1;
}

void wrap_view() {
    if (s.view_y > 199) s.view_y = int16_t(s.view_y - 200);
    if (s.view_y < 0) s.view_y = int16_t(s.view_y + 200);
    if (s.view_x > 316) s.view_x = 0;
    if (s.view_x < 0) s.view_x = int16_t(s.view_x + 320);
}

void show_view() {
    // Consecutive views come from different images, so whatever is to be seen steadily must be
    // drawn into both. Parity survives the counter's wrap from 32767 to -32768.
    draw_shape((s.frame_counter & 1) != 0 ? view_shape_b : view_shape_a, kViewScreenX, kViewScreenY, 0);
    s.frame_counter = int16_t(s.frame_counter + 1);
}

void wait_frame() {
    // A tick that came while the frame was being worked out ends the wait at once.
    if (s.full_speed == 0) {
        while (tick_flag == 0) pc_wait_for_tick();
    }
    tick_flag = 0;
}

void fire_lasers() {
    draw_shape_xor(laser_shape, 114, 38, 1);
    sweep_tone(100, 6666, 30, 3);
    draw_shape_xor(laser_shape, 114, 38, 1);
}

int16_t combat_frame() {
    poll_key();
    if (combat_key()) return 1;
    wrap_view();
    set_shape_source(background_a, view_shape_a, s.view_x, s.view_y);
    set_shape_source(background_b, view_shape_b, s.view_x, s.view_y);
    move_target();
    animate_cockpit();
    if (s.enemy_fires != 0) player_hit();
    // The target is in the images only while the view is shown; erasing it afterwards leaves plain
    // scenery for the next frame's move.
    draw_target_into_backgrounds();
    track_target();
    show_view();
    erase_target_from_backgrounds();
    wait_frame();
    return 0;
}

int training_mission() {
    set_start_values();
    s.mission_passed = 0;
    s.mission_over = 0;
    sound_on = 0;
    seed_random_from_clock();
    load_flight_tune(5, -1);
    build_screen_tables();
    s.target_in_view = 0;
    s.target_locked = 0;
    s.enemy_fires = 0;
    s.enemy_fire_chance = 5;
    s.target_chase_chance = 10;
    cockpit_image = picture_a;
    sprite_sheet = picture_b;
    background_a = picture_c;
    background_b = picture_d;
    load_mission_pictures();
    ask_speed();
    open_cockpit();
    // With no key pressed the first frame already steers up, from row 80 to 76.
    s.current_key = '8';
    s.frame_counter = 0;
    tick_flag = 0;
    while (combat_frame() == 0) {}
    // Only passing and abandoning get here, since the terminated ending exits the process.
    return s.mission_passed == 1 ? 1 : -1;
}

void reset_mission_state() {
    set_start_values();
    // The pointers are dropped without freeing, so free_mission_resources must have run first if
    // files are loaded.
    cockpit_image = sprite_sheet = background_a = background_b = nullptr;
    cockpit_file = sheet_file = background_a_file = background_b_file = base_a_file = base_b_file = nullptr;
    view_shape_a = view_shape_b = 0;
    reset_mission_shapes();
}
