// buffers.h: what the run modes share for the whole process: the four picture buffers, the dissolve
// order, and the loading of a picture file into one of them.
#pragma once

#include <cstdint>

// The four shared PictureBuffers (16392 bytes each, zero-filled) and the shared DissolveOrder table (8000
// words), allocated at the program's start in this order and held for the whole process.
extern uint8_t* picture_a;
extern uint8_t* picture_b;
extern uint8_t* picture_c;
extern uint8_t* picture_d;
extern int16_t* dissolve_order;

// Allocates the four picture buffers and the dissolve order, in that order, from the far heap.
void allocate_shared_buffers();
// Releases them again, in the same order.
void release_shared_buffers();

// Loads a picture file, decodes it into image and releases the loaded file (a missing file ends the
// process through the file-error report). Used by the title sequence and the menu.
void load_picture(const char* name, uint8_t* image);
// The same, but the loaded file is kept in *file for the caller to release with pc_farfree when it is done
// with the picture (the introduction, the crawl, the instructions page and the mission hold theirs).
void load_picture_kept(const char* name, uint8_t** file, uint8_t* image);

// Puts the buffer pointers back to their start values (none allocated).
void reset_buffers_state();
