// instructions.cpp: the instructions page of the main menu, decoded straight onto the screen.
#include "graphics/graphics.h"
#include "intro/intro.h"
#include "picture/picture.h"
#include "platform/pc.h"

void instructions() {
    uint8_t* page = nullptr;
    load_file("inst.cpr", &page);
    set_video_mode(4);
    select_palette(1);
    uncompress(page, pc_screen_memory());
    busy_delay(1000);
    pc_read_char();
    pc_farfree(page);
}
