// stop_signals.cpp: the stop signals' handler and the watchdog that bounds a session's end.
#include "services/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/replacing_file.h"

namespace vorth {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_ending{false};
std::atomic<int> g_end_status{0};
// Each call of end_session_within starts a watchdog; only the latest one's bound counts.
std::atomic<unsigned> g_watch_generation{0};
// A run being kept (KeepingRun), and a signal that is to end the process once it is.
std::atomic<int> g_keeping{0};
std::atomic<int> g_waiting_signal{0};

// Async-signal-safe: atomics, unlinkat(), signal() and raise() only.
void on_stop_signal(int signal) {
    int none = 0;
    if (g_stop_signal.compare_exchange_strong(none, signal) && !g_ending.load()) return;
    // The run is being kept: it ends the process once that is done.
    if (g_keeping.load() > 0) {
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

int stop_signal() { return g_stop_signal.load(std::memory_order_relaxed); }

void bound_session_end(double seconds, int status) {
    g_end_status = status;
    const unsigned generation = ++g_watch_generation;
    // Detached and touching nothing but atomics: the process may end normally while it sleeps.
    std::thread([seconds, generation] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        // A run being kept finishes first, within its own bound.
        const auto keeping_until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kMostKeepingSeconds);
        while (g_keeping.load() > 0 && std::chrono::steady_clock::now() < keeping_until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (g_watch_generation.load() != generation) return;
        static const char message[] = "vorth: the session did not end in time (its display is gone?): ending it\n";
        (void)!::write(STDERR_FILENO, message, sizeof message - 1);
        remove_temporary_files_now();
        _exit(g_end_status.load());
    }).detach();
}

void end_session_within(double seconds, int status) {
    g_ending = true;
    bound_session_end(seconds, status);
}

void session_ended_in_time() { ++g_watch_generation; }

KeepingRun::KeepingRun() { ++g_keeping; }

KeepingRun::~KeepingRun() {
    if (--g_keeping > 0) return;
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
