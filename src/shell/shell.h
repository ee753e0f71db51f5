// shell.h: the program entry, its run modes and exit codes, the shared buffers and the main menu.
#pragma once

#include <cstdint>

// The four shared PictureBuffers (16392 bytes each, zero-filled) and the shared DissolveOrder table (8000
// words), allocated by vorth::main in this order and held for the whole process.
extern uint8_t* picture_a;
extern uint8_t* picture_b;
extern uint8_t* picture_c;
extern uint8_t* picture_d;
extern int16_t* dissolve_order;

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

// The menu run mode; never returns.
[[noreturn]] void main_menu();
// The title sequence of the no-argument run mode, up to and including the introduction.
void title_sequence();

// Puts every table and word of the program shell back to its start value.
void reset_shell_state();
