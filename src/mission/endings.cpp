// endings.cpp: the three ends of the mission (terminated, passed, abandoned) and the release of its memory.
#include <initializer_list>

#include "graphics/graphics.h"
#include "mission/mission.h"
#include "platform/pc.h"
#include "sound/sound.h"

const char terminated_message[4][16] = {
    "               ",
    " You have Been ",
    "  Terminated!  ",
    "               ",
};

namespace {

MissionState& s = mission_state;

// The hum under the shaking picture: a random divisor 15000..22999 (about 52 to 80 Hz).
void hum() { tone_on(uint16_t(pc_rand() % 8000 + 15000)); }

}  // namespace

int16_t random_shake_step() { return int16_t((pc_rand() % 4 + 1) * 4); }

void shake_move(int16_t d, int16_t& x, int16_t& y) {
    switch (d) {
        case 0: y = int16_t(y - random_shake_step()); break;
        case 1:
            y = int16_t(y - random_shake_step());
            x = int16_t(x + random_shake_step());
            break;
        case 2: x = int16_t(x + random_shake_step()); break;
        case 3:
            x = int16_t(x + random_shake_step());
            y = int16_t(y + random_shake_step());
            break;
        case 4: y = int16_t(y + random_shake_step()); break;
        case 5:
            y = int16_t(y + random_shake_step());
            x = int16_t(x - random_shake_step());
            break;
        case 6: x = int16_t(x - random_shake_step()); break;
        default:
            x = int16_t(x - random_shake_step());
            y = int16_t(y - random_shake_step());
            break;
    }
}

void clamp_shake(int16_t& x, int16_t& y) {
    if (y < 0) y = 0;
    if (y > 176) y = 176;
    if (x < 0) x = 0;
    if (x > 291) x = 291;
}

void terminated_ending() {
    int16_t x = 156, y = 39;
    draw_shape_xor(terminated_shape, x, y, 1);
    remove_tick_handler();
    tone_on(uint16_t(pc_rand() % 15000 + 8000));
    for (int i = 0; i < 500; ++i) {
        hum();
        shake_move(int16_t(pc_rand() % 8), x, y);
        hum();
        clamp_shake(x, y);
        hum();
        // The copy drawn before stays: the shape leaves a trail of XOR copies.
        draw_shape_xor(terminated_shape, x, y, 1);
        hum();
    }
    tone_off();
    for (uint8_t i = 0; i < 4; ++i) {
        set_cursor(uint8_t(11 + i), 13);
        pc_print(terminated_message[i]);
    }
    busy_delay(1000);
    abandon_mission();
    set_video_mode(3);
    pc_exit(3);
}

void pass_mission() {
    free_mission_resources();
    remove_tick_handler();
    tone_off();
    // The qualification file: created empty. Whether it could be written is the machine's to report.
    PcFile* file = pc_fopen("RUZ.001", "wb");
    if (file) pc_fclose(file);
    clear_bar(kViewBytes, kViewRows, kViewScreenX, kViewScreenY);
    set_cursor(4, 11);
    pc_print(" Loading Menu...");
    s.mission_passed = 1;
    s.mission_over = 1;
}

void abandon_mission() {
    free_mission_resources();
    tone_off();
    s.mission_passed = 0;
    s.mission_over = 1;
}

void free_mission_resources() {
    for (uint8_t** file :
         {&cockpit_file, &sheet_file, &background_a_file, &background_b_file, &base_a_file, &base_b_file}) {
        pc_farfree(*file);
        *file = nullptr;
    }
    release_shapes();
}
