// batch_loop.cpp: the batch loop of a `vorth` session.
#include "services/batch_loop.h"

#include "platform/machine.h"
#include "platform/pc.h"

namespace vorth {

int main_mission_notice() {
    pc_set_video_mode(3);
    pc_set_cursor_position(0, 10, 0);
    pc_print(
        "  You are qualified to pilot.\n"
        "\n"
        "  The main mission is a separate program and is not part of this one.\n"
        "\n"
        "  Press any key to end.");
    pc_read_key();
    return 0;
}

int run_batch_loop(const RunOnMachine& run, const std::function<int(int argument_count)>& program) {
    return run_batch_loop([&](const std::function<int()>& one, BatchRun) { return run(one); }, program);
}

int run_batch_loop(const RunBatchOnMachine& run, const std::function<int(int argument_count)>& program,
                   BatchRun first) {
    int status = first == BatchRun::menu ? 3 : 2;
    if (first == BatchRun::title) {
        status = run([&] { return program(0); }, BatchRun::title);
        // Whatever the title and introduction mode ends with, the menu comes next, unless a file was
        // missing or the player closed the window.
        if (status != 0 && status != kExitSessionClosed && status != kExitRunLimit) status = 3;
    }
    while (status == 3 || status == 4) status = run([&] { return program(1); }, BatchRun::menu);
    switch (status) {
        case 1: return 0;
        case 0: return 1;
        case 2: {
            const int notice = run(main_mission_notice, BatchRun::notice);
            return notice == kExitRunLimit ? notice : 0;
        }
        case kExitSessionClosed: return 0;
        default: return status;
    }
}

}  // namespace vorth
