// sound_stub.cpp: stand-ins until the speaker subsystem is built.
#include "sound/sound.h"

#include "platform/pc.h"

void tone_off() { pc_outp(0x61, uint8_t(pc_inp(0x61) & ~0x03)); }
void remove_tick_handler() {}
void reset_sound_state() {}
