// window_module.cpp: the window session, the entry of the window module that the vorth command loads
// when it opens a window.
#include <cstdio>

#include "services/batch_loop.h"
#include "window/window_host.h"

extern "C" __attribute__((visibility("default"))) int vorth_window_session(vorth::WindowOptions& options, bool batch,
                                                                           int argument_count, int (*program)(int)) {
    std::string error;
    auto host = vorth::WindowHost::open(options, error);
    if (!host) {
        std::fprintf(stderr, "vorth: %s\n", error.c_str());
        return -1;
    }
    if (batch)
        return vorth::run_batch_loop([&](const std::function<int()>& run) { return host->run(run); }, program);
    return host->run([program, argument_count] { return program(argument_count); });
}
