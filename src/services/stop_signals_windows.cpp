// stop_signals_windows.cpp: the stop signals on Windows, where they come as console events. Ctrl+C and
// Ctrl+Break stand for SIGINT; the console closed, the user logging off and the system shutting down stand
// for SIGTERM. Windows calls the handler on a thread of its own, and for the last three ends the process
// as soon as the handler returns: there it waits, so that the session finishes its files first (the
// record, the resume file), within the few seconds Windows grants.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/replacing_file.h"
#include "services/stop_signals.h"

namespace vorth {
namespace {

std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_ending{false};
std::atomic<int> g_end_status{0};
std::atomic<unsigned> g_watch_generation{0};
// A run being kept (KeepingRun): an end at once waits for it.
std::atomic<int> g_keeping{0};

// What a console program ends with when Ctrl+C ends it (the system's default handler's status).
constexpr UINT kStoppedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// Windows ends the process some 5 seconds after a close event: the session has a little less.
constexpr DWORD kCloseWaitMilliseconds = 4500;

// Waits (up to its bound) while a run is being kept.
void wait_for_kept_run() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kMostKeepingSeconds);
    while (g_keeping.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

BOOL WINAPI on_console_event(DWORD event) {
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    const int signal = interrupt ? SIGINT : SIGTERM;
    int none = 0;
    if (!g_stop_signal.compare_exchange_strong(none, signal) || g_ending.load()) {
        // A second one, or one while the session ends, ends the process at once (a run being kept is
        // written first); a file being written goes unfinished.
        wait_for_kept_run();
        remove_temporary_files_now();
        TerminateProcess(GetCurrentProcess(), kStoppedStatus);
    }
    if (interrupt) return TRUE;  // the session stops at its next look
    // The process ends when this returns: the session's own end (main returning) comes first.
    Sleep(kCloseWaitMilliseconds);
    return TRUE;
}

}  // namespace

void install_stop_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

int stop_signal() { return g_stop_signal.load(std::memory_order_relaxed); }

void bound_session_end(double seconds, int status) {
    g_end_status = status;
    const unsigned generation = ++g_watch_generation;
    std::thread([seconds, generation] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        // A run being kept finishes first, within its own bound.
        wait_for_kept_run();
        if (g_watch_generation.load() != generation) return;
        std::fputs("vorth: the session did not end in time (its display is gone?): ending it\n", stderr);
        std::fflush(stderr);
        remove_temporary_files_now();
        TerminateProcess(GetCurrentProcess(), UINT(g_end_status.load()));
    }).detach();
}

void end_session_within(double seconds, int status) {
    g_ending = true;
    bound_session_end(seconds, status);
}

void session_ended_in_time() { ++g_watch_generation; }

KeepingRun::KeepingRun() { ++g_keeping; }

KeepingRun::~KeepingRun() { --g_keeping; }

void end_by_stop_signal() {
    if (stop_signal() == 0) return;
    std::fflush(nullptr);
    ExitProcess(kStoppedStatus);
}

}  // namespace vorth
