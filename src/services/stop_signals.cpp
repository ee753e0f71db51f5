// stop_signals.cpp: the stop signals' handler, and how the process ends, on POSIX systems (the state and
// the watchdog that bounds a session's end are stop_signals_shared.cpp's).
#include "services/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/replacing_file.h"
#include "services/stop_signals_shared.h"

namespace vorth {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal that is to end the process once the run being kept is written.
std::atomic<int> g_waiting_signal{0};

// Async-signal-safe: atomics, unlinkat(), signal() and raise() only.
void on_stop_signal(int signal) {
    int none = 0;
    if (g_stop.signal.compare_exchange_strong(none, signal) && !g_stop.ending.load()) return;
    // The run is being kept: it ends the process once that is done.
    if (g_stop.keeping.load() > 0) {
        g_waiting_signal = signal;
        return;
    }
    // Ended at once: a file being written is not finished, and its temporary file goes with the process.
    remove_temporary_files_now();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void install_stop_signals() {
    for (const int signal : kStopSignals) {
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

void end_late_session(int status) {
    (void)!::write(STDERR_FILENO, kLateEndMessage, sizeof kLateEndMessage - 1);
    remove_temporary_files_now();
    _exit(status);
}

KeepingRun::~KeepingRun() {
    if (--g_stop.keeping > 0) return;
    if (const int signal = g_waiting_signal.exchange(0)) {
        remove_temporary_files_now();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

void end_by_stop_signal() {
    const int signal = stop_signal();
    if (signal == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace vorth
