// report.cpp: the file-error report that ends the process, and the two keyboard helpers with key lists.
#include "graphics/graphics.h"
#include "picture/picture.h"
#include "sound/sound.h"

void report_file_error(const char* name) {
    // The tick handler may be installed (introduction, training mission): it goes first, and the speaker
    // falls silent, so that nothing plays on while the report waits for its key.
    remove_tick_handler();
    tone_off();
    set_video_mode(3);
    pc_printf("Error in accessing file %s\n", name);
    pc_printf("Check if %s is in current directory and undamaged\n", name);
    pc_print("Hit any key...\n");
    pc_read_key();
    flush_keyboard();
    quit_to_text_mode();
}

void quit_to_text_mode() {
    set_video_mode(3);
    pc_exit(0);
}

int16_t poll_key_choice(const char* keys) {
    if (!pc_input_status()) return -1;
    uint8_t key = pc_read_char();
    if (key == 0)
        key = pc_read_char();  // an extended key: its scan code follows
    else if (key >= 'A' && key <= 'Z')
        key = uint8_t(key + 0x20);
    int16_t result = -1;
    for (int16_t i = 0; keys[i] != 0; ++i) {
        if (uint8_t(keys[i]) == key) {
            result = i;
            break;
        }
    }
    if (pc_input_status()) flush_keyboard();
    return result;
}

void flush_keyboard() { pc_flush_keyboard(); }

uint8_t wait_for_key_in(const char* keys) {
    for (;;) {
        // The BIOS read waits for the key itself (the machine idles meanwhile).
        uint8_t key = uint8_t(pc_read_key() & 0xFF);
        if (key >= 'a' && key <= 'z') key = uint8_t(key - 0x20);
        for (const char* k = keys; *k != 0; ++k)
            if (uint8_t(*k) == key) return key;
    }
}
