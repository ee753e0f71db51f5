// intro_stub.cpp: the introduction and the instructions are not built yet.
#include "intro/intro.h"

#include "platform/pc.h"

void introduction() {
    pc_print("not built yet\n");
    pc_exit(99);
}

void instructions() {
    pc_print("not built yet\n");
    pc_exit(99);
}

void reset_intro_state() {}
