// menu.cpp: the main menu run mode (not built yet).
#include "platform/pc.h"
#include "shell/shell.h"

void main_menu() {
    pc_print("not built yet\n");
    pc_exit(99);
}
