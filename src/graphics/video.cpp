// video.cpp: the screen geometry tables and the small video services around drawing.
#include <cstring>

#include "graphics/graphics.h"
#include "graphics/rows.h"

int16_t RowOffsetTable[200];
uint8_t* RowPointerTable[200];
int16_t ColumnByteTable[320];

void build_screen_tables() {
    uint8_t* screen = pc_screen_memory();
    for (int y = 0; y < 200; ++y) {
        RowOffsetTable[y] = int16_t((y / 2) * 80 + (y % 2) * 8192);
        RowPointerTable[y] = screen + RowOffsetTable[y];
    }
    for (int b = 0; b < 80; ++b)
        for (int k = 0; k < 4; ++k) ColumnByteTable[4 * b + k] = int16_t(b);
}

void set_video_mode(uint8_t mode) { pc_set_video_mode(mode); }

void set_text_mode() { set_video_mode(3); }

void enter_graphics_mode() {
    set_video_mode(4);
    select_palette(0);
}

void select_palette(uint8_t palette) { pc_set_colour_palette(1, palette); }

void set_background_colour(uint8_t colour) { pc_set_colour_palette(0, colour); }

void set_cursor(uint8_t row, uint8_t column) {
    const uint8_t page = pc_get_active_page();
    pc_set_cursor_position(page, row, column);
}

void show_picture(const uint8_t* image) {
    pc_charge_draw_call();
    std::memcpy(pc_screen_memory(), image, kImageBytes);
    pc_charge_block_bytes(kImageBytes);
}

void busy_delay(int16_t count) {
    // 50 outer rounds, each counting from 0 while the counter is <= count.
    const uint32_t inner = count >= 0 ? uint32_t(count) + 1 : 0;
    pc_charge_loop_iterations(50 * inner);
}

void seed_random_from_clock() {
    const PcTimeOfDay now = pc_time_of_day();
    pc_srand(uint16_t(now.hundredths * 100));
}

int16_t random_in_range(int16_t low, int16_t high) { return int16_t(low + pc_rand() % (high - low)); }

void reset_graphics_state() {
    std::memset(RowOffsetTable, 0, sizeof RowOffsetTable);
    std::memset(RowPointerTable, 0, sizeof RowPointerTable);
    std::memset(ColumnByteTable, 0, sizeof ColumnByteTable);
    // The row arrays of the shapes were far blocks of the previous run, which the machine has reclaimed.
    graphics_rows::reset_shape_tables();
}
