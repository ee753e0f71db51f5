// buffers.cpp: the shared picture buffers, the dissolve order and the loading of a picture into them.
#include "buffers/buffers.h"

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "platform/pc.h"

uint8_t* picture_a;
uint8_t* picture_b;
uint8_t* picture_c;
uint8_t* picture_d;
int16_t* dissolve_order;

void allocate_shared_buffers() {
    // The allocations are not tested by the program itself; the machine's far heap is the host's memory,
    // which does not run out for 80 KB.
    picture_a = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
    picture_b = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
    picture_c = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
    picture_d = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
    dissolve_order = static_cast<int16_t*>(pc_farcalloc(8000 * sizeof(int16_t)));
}

void release_shared_buffers() {
    pc_farfree(picture_a);
    pc_farfree(picture_b);
    pc_farfree(picture_c);
    pc_farfree(picture_d);
    pc_farfree(dissolve_order);
    reset_buffers_state();
}

void load_picture_kept(const char* name, uint8_t** file, uint8_t* image) {
    load_file(name, file);
    uncompress(*file, image);
}

void load_picture(const char* name, uint8_t* image) {
    uint8_t* file = nullptr;
    load_picture_kept(name, &file, image);
    pc_farfree(file);
}

void reset_buffers_state() {
    picture_a = picture_b = picture_c = picture_d = nullptr;
    dissolve_order = nullptr;
}
