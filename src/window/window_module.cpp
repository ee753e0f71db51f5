// window_module.cpp: the window session, the entry of the window module that the vorth command loads
// when it opens a window.
#include <cstdio>

#include "services/batch_loop.h"
#include "services/stop_signals.h"
#include "window/window_host.h"
#include "window/window_sdl.h"

#ifndef VORTH_VERSION
#define VORTH_VERSION "unknown"
#endif

// On Windows the window host is linked into vorth.exe, and these are ordinary symbols.
#ifdef _WIN32
#define VORTH_MODULE_ENTRY
#else
#define VORTH_MODULE_ENTRY __attribute__((visibility("default")))
#endif

extern "C" VORTH_MODULE_ENTRY const vorth::WindowModuleStamp vorth_window_module_stamp = {VORTH_VERSION,
                                                                                          sizeof(vorth::WindowOptions)};

namespace {

// A window comes down in milliseconds; one that takes longer waits on a display that is gone.
constexpr double kTeardownSeconds = 3;

}  // namespace

extern "C" VORTH_MODULE_ENTRY int vorth_window_session(vorth::WindowOptions& options, bool batch, int argument_count,
                                                       int (*program)(int), const vorth::WindowPrepare& prepare) {
    std::string error;
    vorth::window::set_lost_display_status(batch ? 0 : vorth::kExitSessionClosed);
    auto host = vorth::WindowHost::open(options, error);
    if (!host) {
        std::fprintf(stderr, "vorth: %s\n", error.c_str());
        return -1;
    }
    int status = -1;
    // The window is open: now the directory may be filled and the run a closed window left be read.
    if (!prepare || prepare(options)) {
        host->set_resume_point(options.resume_point);
        status = 0;
        if (batch) {
            // A batch loop taken up from the resume file enters at the run it names.
            vorth::BatchRun first = vorth::BatchRun::title;
            if (options.resume_point)
                for (const vorth::BatchRun run : {vorth::BatchRun::menu, vorth::BatchRun::notice})
                    if (options.resume_point->command == vorth::batch_run_name(int(run))) first = run;
            status = vorth::run_batch_loop(
                [&](const std::function<int()>& run, vorth::BatchRun which) {
                    return host->run(run, vorth::batch_run_name(int(which)));
                },
                program, first);
        } else {
            status = host->run([program, argument_count] { return program(argument_count); },
                               vorth::single_run_name(argument_count));
        }
        if (host->failed()) status = vorth::kExitHostError;
    }
    // Taking the window down waits on its display, which may be gone by now (the whole X session ended):
    // the session's end is bounded, and a stop signal from now on ends the process at once.
    vorth::end_session_within(kTeardownSeconds, status < 0 ? vorth::kExitHostError : status);
    host.reset();
    vorth::session_ended_in_time();
    return status;
}
