// main.cpp: the program entry: start-up, the branch on the argument count, the training run mode, release.
#include "buffers/buffers.h"
#include "graphics/graphics.h"
#include "intro/intro.h"
#include "mission/mission.h"
#include "picture/picture.h"
#include "platform/pc.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace {

// Every subsystem's tables and words back to their start values, as the loader of a DOS program sets up
// its data segment.
void reset_all_state() {
    reset_buffers_state();
    reset_shell_state();
    reset_graphics_state();
    reset_sound_state();
    reset_picture_state();
    reset_mission_state();
    reset_intro_state();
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

void reset_shell_state() { reset_title_state(); }

namespace vorth {

int main(int argument_count) {
    reset_all_state();
    allocate_shared_buffers();
    build_screen_tables();
    switch (argument_count) {
        case 0: title_sequence(); break;
        case 1: main_menu();
        case 2: introduction(); break;
        default: training_run_mode();
    }
    release_shared_buffers();
    return kReturnedFromMain;
}

}  // namespace vorth
