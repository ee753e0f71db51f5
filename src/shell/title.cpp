// title.cpp: the title sequence (not built yet).
#include "platform/pc.h"
#include "shell/shell.h"

void title_sequence() {
    pc_print("not built yet\n");
    pc_exit(99);
}
