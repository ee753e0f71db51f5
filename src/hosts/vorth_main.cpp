// vorth_main.cpp: the vorth executable (a first stand-in: runs the program once on a bare machine).
#include <cstdio>
#include <cstring>

#include "platform/machine.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    int count = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) count = argc - i - 1;
    vorth::Machine machine(vorth::MachineConfig{}, nullptr);
    return machine.run([&] { return vorth::main(count); });
}
