// shell.h: the program entry, its run modes and exit codes, the title sequence and the main menu.
#pragma once

#include <cstdint>

// The shared picture buffers and the dissolve order, which vorth::main allocates, and load_picture.
#include "buffers/buffers.h"

// The exit status of the title and introduction run modes, which return from main without a code of
// their own: 3, which the batch loop reads, as after the menu's introduction entry, as "show the menu".
constexpr int kReturnedFromMain = 3;

namespace vorth {
// The program: the number of command-line arguments chooses the run mode (0 title and introduction, 1 menu,
// 2 introduction, 3 or more training mission). Returns only from the title and introduction modes; the
// others end the process with their exit code. Every table and word of the game starts from its start
// value, as in a fresh DOS process.
int main(int argument_count);
}  // namespace vorth

// ---- Main menu ----

// Top row and width in bytes of the highlight bar of each of the five entries (all from pixel column 48,
// 13 rows high).
extern const int16_t menu_bar_rows[5];
extern const int16_t menu_bar_widths[5];
// The menu run mode: the menu pictures, the blinking highlight, and each entry's action and exit code.
// Never returns.
[[noreturn]] void main_menu();
// 1 when the qualification file "RUZ.001" (written by a passed training mission) can be opened, else 0.
int16_t qualification_file_exists();

// ---- Title sequence ----

// One animated sprite of the title: its frame 0..79 (sprite k uses frames 4k .. 4k + 3) and its screen
// position.
struct TitleSprite {
    int16_t frame;
    int16_t x;
    int16_t y;
};
extern TitleSprite title_sprites[20];
// One frame of the title animation: every sprite steps to its next frame and is drawn at its place.
void title_frame();
// The title sequence of the no-argument run mode: the reveal of the first title picture, the dissolve of
// the second, 50 animation frames, then the introduction.
void title_sequence();
void reset_title_state();

// Puts every table and word of the program shell back to its start value.
void reset_shell_state();
