// pc.h: the IBM PC as the game code sees it (BIOS, DOS and the hardware it touches), and nothing more.
//
// Every game subsystem reaches the machine only through these calls. They behave as the PC with a CGA card
// and a speaker under DOS does; behind them stands the emulated machine of this folder, driven by a host.
// Each call that the old PC spent time on also moves the one virtual clock, so a timer tick (and the
// user-tick handler) can fall inside any of them, exactly where an interrupt would.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Video BIOS (INT 10h) ------------------------------------------------------------------------------

// AH=00h: set the video mode. 4 = 320 x 200 four colours, screen memory cleared to colour 0 and the
// colour-select register set to 0x30; 3 = 80 x 25 colour text, cleared to blanks of attribute 0x07.
void pc_set_video_mode(uint8_t mode);
// AH=0Fh: the active display page (always 0 on this machine).
uint8_t pc_get_active_page();
// AH=02h: place the text cursor of a page at (row, column).
void pc_set_cursor_position(uint8_t page, uint8_t row, uint8_t column);
// AH=0Bh: colour-palette select. id 0 sets the background colour and intensity from the low five bits of
// value; id 1 selects palette (value bit 0) and keeps intensity.
void pc_set_colour_palette(uint8_t id, uint8_t value);

// ---- Console output (DOS standard output through the BIOS teletype) --------------------------------------

// Prints text at the cursor in the active mode, as a C program's console output: "\n" is CR LF, BEL beeps,
// BS steps left. In mode 4 the glyphs are drawn into screen memory in colour 3.
void pc_print(const char* text);
// The standard formatted print, at most 512 characters a call.
void pc_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- CGA screen memory (segment B800h) -------------------------------------------------------------------

constexpr int kScreenBytes = 16384;
// The 16384 bytes of screen memory, read and written directly, in the CGA bank layout.
uint8_t* pc_screen_memory();

// ---- Keyboard (BIOS INT 16h and DOS console input) ------------------------------------------------------

// INT 16h AH=01h: the next key word (scan code << 8 | ASCII), left in the buffer, or 0 when none waits.
uint16_t pc_key_waiting();
// INT 16h AH=00h: waits for a key and returns its word, removed from the buffer.
uint16_t pc_read_key();
// DOS 08h: waits for a character, without echo; an extended key gives 0, then its scan code.
uint8_t pc_read_char();
// DOS 0Bh: true when a character waits.
bool pc_input_status();
// DOS 0Ch: empties the type-ahead buffer.
void pc_flush_keyboard();

// ---- Time -------------------------------------------------------------------------------------------------

struct PcTimeOfDay {
    uint8_t hours, minutes, seconds, hundredths;
};
// DOS 2Ch: the time of day.
PcTimeOfDay pc_time_of_day();
// The low word of the BIOS tick counter at 0040:006C, incremented on every timer tick.
uint16_t pc_tick_counter();

// ---- The user timer tick (interrupt 1Ch) -------------------------------------------------------------------

// An interrupt handler. The machine calls the vector's handler once on every timer tick, on the game's own
// thread, inside whichever call moved the clock past the tick. A handler chains by calling the handler it
// found in the vector when it was installed.
using PcInterruptHandler = void (*)();
// DOS 35h / 25h for vector 1Ch. The vector starts at the BIOS's own handler, which does nothing.
PcInterruptHandler pc_get_tick_vector();
void pc_set_tick_vector(PcInterruptHandler handler);

// ---- I/O ports: PIT channel 2 (42h, 43h), speaker gate (61h), CGA colour select (3D9h) -----------------

void pc_outp(uint16_t port, uint8_t value);
uint8_t pc_inp(uint16_t port);

// ---- Files (DOS, by bare name in the current directory) ---------------------------------------------------

struct PcFile;
// Opens a file by bare name with mode "rb" or "wb"; null when it cannot be opened. Names with a directory
// part are refused: the program only ever reads and writes its own directory.
PcFile* pc_fopen(const char* name, const char* mode);
size_t pc_fread(void* buffer, size_t size, size_t count, PcFile* file);
size_t pc_fwrite(const void* buffer, size_t size, size_t count, PcFile* file);
void pc_fclose(PcFile* file);
// The file's length in bytes.
long pc_filelength(PcFile* file);

// ---- Memory -----------------------------------------------------------------------------------------------

// A zero-filled far block, or null when the size is 0 or no memory is left. Blocks still held when the
// process ends are reclaimed, as DOS does.
void* pc_farcalloc(size_t bytes);
void pc_farfree(void* block);

// ---- The C library's random generator ---------------------------------------------------------------------

void pc_srand(uint16_t seed);
// The next number 0..32767 of the fixed 15-bit generator.
int pc_rand();

// ---- The process ------------------------------------------------------------------------------------------

// Ends the program with an exit code 0..255: the user-tick vector goes back to the BIOS's, the speaker falls
// silent and the code reaches the host. Never returns.
[[noreturn]] void pc_exit(int code);

// ---- Time the old PC spent -------------------------------------------------------------------------------
// The game's busy waits are not run; their iterations are charged. Drawing charges its work as it writes,
// in pieces small enough that a long transition shows its progress.

// Empty-loop iterations of a busy wait.
void pc_charge_loop_iterations(uint32_t iterations);
// One drawing call (its set-up).
void pc_charge_draw_call();
// Bytes copied as rows or blocks (row copies, blits, decoding).
void pc_charge_block_bytes(uint32_t bytes);
// Bytes moved singly by the cell-wise transitions (dissolve, blinds, wipes).
void pc_charge_cell_bytes(uint32_t bytes);
// Idles until the next timer tick has happened (its handler has run). Used by loops that wait for a word
// the tick handler sets: the clock only moves through calls into the machine.
void pc_wait_for_tick();
