// intro_stub.cpp: the introduction and the instructions are not built yet: each says so and returns.
#include "intro/intro.h"

#include "platform/pc.h"

void introduction() { pc_print("not built yet\n"); }

void instructions() { pc_print("not built yet\n"); }

void reset_intro_state() {}
