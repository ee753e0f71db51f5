// stop_signals_shared.cpp: the stop signals' state, the wait for a run being kept and the watchdog that
// bounds a session's end, on every system.
#include "services/stop_signals_shared.h"

#include <chrono>
#include <thread>

#include "services/stop_signals.h"

namespace vorth {

StopState g_stop;

void wait_for_kept_run() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kMostKeepingSeconds);
    while (g_stop.keeping.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int stop_signal() { return g_stop.signal.load(std::memory_order_relaxed); }

void bound_session_end(double seconds, int status) {
    g_stop.end_status = status;
    const unsigned generation = ++g_stop.watch_generation;
    // Detached and touching nothing but atomics: the process may end normally while it sleeps.
    std::thread([seconds, generation] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        // A run being kept finishes first, within its own bound.
        wait_for_kept_run();
        if (g_stop.watch_generation.load() != generation) return;
        end_late_session(g_stop.end_status.load());
    }).detach();
}

void end_session_within(double seconds, int status) {
    g_stop.ending = true;
    bound_session_end(seconds, status);
}

void session_ended_in_time() { ++g_stop.watch_generation; }

KeepingRun::KeepingRun() { ++g_stop.keeping; }

}  // namespace vorth
