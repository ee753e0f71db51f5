// menu.cpp: the main menu run mode: the menu pictures, the blinking highlight, the keys and the exit codes.
#include "graphics/graphics.h"
#include "intro/intro.h"
#include "mission/mission.h"
#include "picture/picture.h"
#include "platform/pc.h"
#include "shell/shell.h"

// Top row and width in bytes of each entry's highlight bar; every bar starts at pixel column 48 and is 13
// rows high.
const int16_t menu_bar_rows[5] = {94, 114, 134, 154, 174};
const int16_t menu_bar_widths[5] = {30, 30, 51, 47, 24};

namespace {

constexpr int16_t kBarColumn = 48;
constexpr int16_t kBarHeight = 13;

// Carries out the chosen entry. Returns only for the main-mission entry without the qualification file.
void choose_entry(int16_t entry) {
    switch (entry) {
        case 0:
            set_video_mode(3);
            pc_print("Loading Introduction...");
            introduction();
            pc_exit(3);
        case 1:
            set_video_mode(3);
            pc_print("Loading Instructions...");
            instructions();
            pc_exit(3);
        case 2:
            set_video_mode(3);
            pc_print("Loading Training Mission...");
            training_mission();
            pc_exit(4);
        case 3:
            if (qualification_file_exists() == 1) pc_exit(2);
            return;
        default:
            set_video_mode(3);
            pc_print("Quitting Already!\n");
            pc_exit(1);
    }
}

}  // namespace

int16_t qualification_file_exists() {
    PcFile* file = pc_fopen("RUZ.001", "rb");
    if (!file) return 0;
    pc_fclose(file);
    return 1;
}

void main_menu() {
    load_picture("menu1.cpr", picture_a);
    load_picture("menu2.cpr", picture_b);
    load_dissolve_order(dissolve_order, kDissolveRnd2);
    set_video_mode(4);
    select_palette(1);
    show_picture(picture_a);
    busy_delay(1000);
    dissolve_copy(picture_b, dissolve_order, 0, 7999);

    int16_t entry = 0;
    for (;;) {
        xor_bar(0xFF, menu_bar_widths[entry], kBarHeight, kBarColumn, menu_bar_rows[entry]);
        busy_delay(100);
        xor_bar(0xFF, menu_bar_widths[entry], kBarHeight, kBarColumn, menu_bar_rows[entry]);
        busy_delay(300);
        if (pc_key_waiting() == 0) continue;
        const uint16_t code = pc_read_key();
        // The key folded to one number: its character, or its scan code for an extended key.
        const int16_t key = (code & 0xFF) ? int16_t(code & 0xFF) : int16_t(code >> 8);
        if (key == 72 || key == '8') {
            if (--entry < 0) entry = 4;
        }
        if (key == 80 || key == '2') {
            if (++entry > 4) entry = 0;
        }
        if (key == 13) choose_entry(entry);
    }
}
