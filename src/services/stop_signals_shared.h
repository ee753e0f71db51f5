// stop_signals_shared.h: what the POSIX and the Windows forms of the stop signals share (stop_signals.cpp,
// stop_signals_windows.cpp): the state their handlers and the session look at, the wait for a run being
// kept and the watchdog that bounds a session's end. Each form keeps its system's handler and its way of
// ending the process.
#pragma once

#include <atomic>

namespace vorth {

struct StopState {
    std::atomic<int> signal{0};  // the signal that asked the session to stop, or 0
    std::atomic<bool> ending{false};
    std::atomic<int> end_status{0};
    // Each call of end_session_within starts a watchdog; only the latest one's bound counts.
    std::atomic<unsigned> watch_generation{0};
    std::atomic<int> keeping{0};  // runs being kept (KeepingRun)
};
extern StopState g_stop;

// What the watchdog says as it ends a session that did not end in time.
inline constexpr char kLateEndMessage[] = "vorth: the session did not end in time (its display is gone?): ending it\n";

// Waits (up to kMostKeepingSeconds) while a run is being kept.
void wait_for_kept_run();
// The watchdog's end of the process, with `status`: says kLateEndMessage and removes the temporary files
// being written. Each system's form defines it.
void end_late_session(int status);

}  // namespace vorth
