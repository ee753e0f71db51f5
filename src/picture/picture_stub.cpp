// picture_stub.cpp: stand-in until the picture subsystem is built.
#include "picture/picture.h"

void reset_picture_state() {}
