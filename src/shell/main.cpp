// main.cpp: the program entry: start-up, the branch on the argument count, the training run mode, release.
#include "graphics/graphics.h"
#include "intro/intro.h"
#include "mission/mission.h"
#include "picture/picture.h"
#include "platform/pc.h"
#include "shell/shell.h"
#include "sound/sound.h"

uint8_t* picture_a;
uint8_t* picture_b;
uint8_t* picture_c;
uint8_t* picture_d;
int16_t* dissolve_order;

namespace {

// Every subsystem's tables and words back to their start values, as the loader of a DOS program sets up
// its data segment.
void reset_all_state() {
    reset_shell_state();
    reset_graphics_state();
    reset_sound_state();
    reset_picture_state();
    reset_mission_state();
    reset_intro_state();
}

void allocate_shared_buffers() {
    // The allocations are not tested by the program itself; the machine's far heap is the host's memory,
    // which does not run out for 80 KB.
    picture_a = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
    picture_b = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
    picture_c = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
    picture_d = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
    dissolve_order = static_cast<int16_t*>(pc_farcalloc(8000 * sizeof(int16_t)));
}

void release_shared_buffers() {
    pc_farfree(picture_a);
    pc_farfree(picture_b);
    pc_farfree(picture_c);
    pc_farfree(picture_d);
    pc_farfree(dissolve_order);
    picture_a = picture_b = picture_c = picture_d = nullptr;
    dissolve_order = nullptr;
}

[[noreturn]] void training_run_mode() {
    set_cursor(24, 0);
    pc_print("TRAINING MISSION: Loading...");
    const int result = training_mission();
    if (result != -1) pc_exit(1);
    set_video_mode(3);
    pc_print("Sorry, But You Are Not Qualified To Pilot. Try Again!\n");
    pc_exit(2);
}

}  // namespace

void load_picture(const char* name, uint8_t* image) {
    uint8_t* file = nullptr;
    load_file(name, &file);
    uncompress(file, image);
    pc_farfree(file);
}

void reset_shell_state() {
    reset_title_state();
    picture_a = picture_b = picture_c = picture_d = nullptr;
    dissolve_order = nullptr;
}

namespace vorth {

int main(int argument_count) {
    reset_all_state();
    allocate_shared_buffers();
    build_screen_tables();
    switch (argument_count) {
        case 0:
            title_sequence();
            break;
        case 1:
            main_menu();
        case 2:
            introduction();
            break;
        default:
            training_run_mode();
    }
    release_shared_buffers();
    return kReturnedFromMain;
}

}  // namespace vorth
