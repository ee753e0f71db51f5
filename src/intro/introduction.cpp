// introduction.cpp: the introduction: loading banner, machine-speed calibration, the background's wipe and
// the six animation steps that build the title scene from the sheet of pieces, then the skip poll.
#include "buffers/buffers.h"
#include "graphics/graphics.h"
#include "intro/intro.h"
#include "picture/picture.h"
#include "platform/pc.h"
#include "sound/sound.h"

int16_t machine_speed;
int16_t intro_delay_factor;

namespace {

constexpr int16_t kEsc = 27;
constexpr int16_t kSpace = 32;

// The laser of step 2: colour 2 along row 71 from column 110 to 232.
constexpr int16_t kBeamRow = 71;
constexpr int16_t kBeamFrom = 110;
constexpr int16_t kBeamTo = 232;

// A wait of n: intro_delay_factor x n empty loop iterations.
void intro_wait(int16_t n) { pc_charge_loop_iterations(uint32_t(uint16_t(intro_delay_factor)) * uint32_t(n)); }

// A piece of the sheet in picture_d onto the screen.
void piece(int16_t sx, int16_t sy, int16_t tx, int16_t ty, int16_t width, int16_t height) {
    blit_rect(picture_d, nullptr, sx, sy, tx, ty, width, height, 0);
}

// Step 1: the banner opens outward from the launcher slot, 4 pixels a repeat each way.
void open_banner() {
    for (int16_t i = 1; i <= 27; ++i) {
        piece(0, 1, int16_t(206 - 4 * i), 110, i, 32);
        piece(int16_t(214 - 4 * i), 1, 202, 110, i, 32);
        intro_wait(20);
    }
}

// Step 2: the laser, point by point.
void fire_beam() {
    for (int16_t x = kBeamFrom; x <= kBeamTo; ++x) plot_pixel(2, x, kBeamRow);
}

// Step 3: the nine frames of the hit; the first one's line in colour 0 takes the beam away.
void play_hit() {
    for (int16_t k = 0; k <= 8; ++k) {
        piece(int16_t(24 * k), 34, 228, 61, 5, 22);
        if (k == 0) draw_line(0, kBeamFrom, kBeamRow, kBeamTo, kBeamRow);
        intro_wait(5);
    }
    intro_wait(50);
}

// Step 4: one panel rises out of row 110 while another unrolls downward from row 142.
void raise_panels() {
    for (int16_t i = 1; i <= 16; ++i) {
        piece(0, 55, 106, int16_t(110 - i), 52, i);
        if (i <= 11) piece(0, 72, 98, 142, 52, i);
        intro_wait(10);
    }
}

// Step 5: six captions in turn, each followed by another shot and hit.
void show_captions() {
    for (int16_t o = 1; o <= 46; o = int16_t(o + 9)) {
        piece(212, o, 130, 68, 26, 9);
        intro_wait(70);
        fire_beam();
        play_hit();
    }
}

// Step 6: a full-width strip rises out of the bottom edge.
void raise_strip() {
    for (int16_t i = 1; i <= 8; ++i) piece(0, 83, 0, int16_t(200 - i), 80, i);
}

}  // namespace

int16_t machine_speed_from_count(uint16_t count) { return int16_t((uint32_t(count) * 100 + 50) / 1878); }

int16_t delay_factor_for_speed(int16_t speed) { return int16_t(510 * (speed > 158 ? speed / 158 : 1)); }

uint16_t count_polls_in_one_tick() {
    // Start on a tick boundary: the read that first sees the new tick is where the count begins.
    const uint16_t first = pc_tick_counter();
    uint16_t start = first;
    while (start == first) start = pc_tick_counter();
    uint16_t count = 0;
    while (pc_tick_counter() == start) ++count;
    return count;
}

int16_t measure_machine_speed() { return machine_speed_from_count(count_polls_in_one_tick()); }

int16_t poll_skip_key() {
    if (pc_key_waiting() == 0) return 0;
    const uint16_t code = pc_read_key();
    const int16_t key = (code & 0xFF) ? int16_t(code & 0xFF) : int16_t(code >> 8);
    if (key == 's' || key == 'S') {
        if (sound_on == 1) {
            tone_off();
            sound_on = 0;
        } else {
            sound_on = 1;
        }
    }
    if (key == kEsc || key == kSpace) return -1;
    return 0;
}

void introduction() {
    lights_position = 18;
    lights_frame = 0;
    build_screen_tables();
    load_intro_tune(32, -1);
    install_tick_handler();
    set_video_mode(3);
    pc_print("VEDIVAR VORTH INTRODUCTION: Loading...\n");
    uint8_t* background = nullptr;
    load_picture_kept("teskvrth.cpr", &background, picture_c);
    uint8_t* sheet = nullptr;
    load_picture_kept("vorthin.cpr", &sheet, picture_d);
    set_video_mode(4);
    select_palette(1);
    machine_speed = measure_machine_speed();
    intro_delay_factor = delay_factor_for_speed(machine_speed);
    wipe_blinds(picture_c);

    open_banner();
    fire_beam();
    play_hit();
    raise_panels();
    show_captions();
    raise_strip();

    pc_farfree(background);
    pc_farfree(sheet);
    if (poll_skip_key() == -1) {
        set_video_mode(3);
        remove_tick_handler();
        tone_off();
        return;
    }
    scroll_intro_text();
    remove_tick_handler();
    tone_off();
    set_video_mode(3);
}

void reset_intro_state() {
    machine_speed = 0;
    intro_delay_factor = 0;
    lights_position = 0;
    lights_frame = 0;
}
