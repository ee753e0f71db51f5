// pc.cpp: the pc_* services of the game's interface, each a BIOS, DOS or hardware call on the running machine.
#include "platform/pc.h"

#include <cstdarg>
#include <cstdio>

#include "platform/costs.h"
#include "platform/machine.h"

using vorth::current_machine;

// The cost is charged before the mode changes, as in most services here. That charge moves the
// clock, so a due tick and its handler can run while the old mode is still set.
void pc_set_video_mode(uint8_t mode) {
    current_machine().service_cost();
    current_machine().set_video_mode(mode);
}

uint8_t pc_get_active_page() {
    current_machine().service_cost();
    return 0;
}

void pc_set_cursor_position(uint8_t page, uint8_t row, uint8_t column) {
    current_machine().service_cost();
    // Page 0 is the one page there is, as pc_get_active_page reports. A request for another page
    // costs its time but leaves the cursor alone.
    if (page == 0) current_machine().set_cursor(row, column);
}

void pc_set_colour_palette(uint8_t id, uint8_t value) {
    current_machine().service_cost();
    current_machine().set_colour_palette(id, value);
}

void pc_print(const char* text) { current_machine().console_write(text); }

void pc_printf(const char* format, ...) {
    char buffer[513];
    va_list arguments;
    va_start(arguments, format);
    // The buffer holds 512 characters and the terminating zero. Longer output is cut there without
    // notice, since the returned length is not looked at.
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    current_machine().console_write(buffer);
}

uint8_t* pc_screen_memory() { return current_machine().screen_memory(); }

uint16_t pc_key_waiting() {
    current_machine().service_cost();
    // The charge above lets the host deliver a key that has just come due, so a loop that polls
    // this call makes progress.
    return current_machine().peek_key();
}

uint16_t pc_read_key() {
    auto& machine = current_machine();
    machine.service_cost();
    machine.wait_for_key();
    return machine.take_key();
}

uint8_t pc_read_char() {
    current_machine().service_cost();
    return current_machine().read_char();
}

bool pc_input_status() {
    current_machine().service_cost();
    // This is also true when only the scan code of a half-read extended key is left, while
    // pc_key_waiting, which looks at the buffer alone, gives 0.
    return current_machine().input_status();
}

void pc_flush_keyboard() {
    current_machine().service_cost();
    current_machine().flush_keys();
}

PcTimeOfDay pc_time_of_day() {
    current_machine().service_cost();
    return current_machine().time_of_day();
}

uint16_t pc_tick_counter() {
    current_machine().service_cost();
    // The cast keeps the low 16 bits: tick 0x10000 reads as 0, and at midnight the value drops
    // from 0x00AF (tick 0x1800AF) to 0.
    return uint16_t(current_machine().ticks_since_midnight());
}

PcInterruptHandler pc_get_tick_vector() {
    current_machine().service_cost();
    return current_machine().tick_vector();
}

void pc_set_tick_vector(PcInterruptHandler handler) {
    // The vector is written with interrupts off: no tick can fall inside.
    current_machine().set_tick_vector(handler);
    // Charged last, so a tick that this cost crosses already calls the new handler.
    current_machine().service_cost();
}

void pc_outp(uint16_t port, uint8_t value) { current_machine().port_out(port, value); }
uint8_t pc_inp(uint16_t port) { return current_machine().port_in(port); }

PcFile* pc_fopen(const char* name, const char* mode) {
    current_machine().service_cost();
    return current_machine().open_file(name, mode);
}

size_t pc_fread(void* buffer, size_t size, size_t count, PcFile* file) {
    current_machine().service_cost();
    return current_machine().read_file(buffer, size, count, file);
}

size_t pc_fwrite(const void* buffer, size_t size, size_t count, PcFile* file) {
    current_machine().service_cost();
    return current_machine().write_file(buffer, size, count, file);
}

void pc_fclose(PcFile* file) {
    current_machine().service_cost();
    current_machine().close_file(file);
}

long pc_filelength(PcFile* file) {
    current_machine().service_cost();
    return current_machine().file_length(file);
}

void* pc_farcalloc(size_t bytes) { return current_machine().allocate(bytes); }
void pc_farfree(void* block) { current_machine().release(block); }

void pc_srand(uint16_t seed) { current_machine().seed_random(seed); }
int pc_rand() { return current_machine().next_random(); }

// The run ends by a ProcessEnded exception thrown through the game code, so a catch-all there
// would keep it from ending.
void pc_exit(int code) { current_machine().end_process(code); }

void pc_charge_loop_iterations(uint32_t iterations) {
    // Widened first, so that a large iteration count is multiplied in 64 bits and does not wrap at
    // 32.
    current_machine().advance_units(uint64_t(iterations) * vorth::costs::kLoopIteration);
}

void pc_charge_draw_call() { current_machine().advance_units(vorth::costs::kDrawCall); }

void pc_charge_block_bytes(uint32_t bytes) {
    current_machine().advance_units(uint64_t(bytes) * vorth::costs::kBlockByte);
}

void pc_charge_cell_bytes(uint32_t bytes) {
    current_machine().advance_units(uint64_t(bytes) * vorth::costs::kCellByte);
}

void pc_wait_for_tick() {
    auto& machine = current_machine();
    machine.advance_to_units(machine.next_tick_units());
}
