// stop_signals_windows.cpp: the stop signals on Windows, where they come as console events. Ctrl+C and
// Ctrl+Break stand for SIGINT; the console closed, the user logging off and the system shutting down stand
// for SIGTERM. Windows calls the handler on a thread of its own, and for the last three ends the process
// as soon as the handler returns: there it waits, so that the session finishes its files first (the
// record, the resume file), within the few seconds Windows grants.
#include <windows.h>

#include <csignal>
#include <cstdio>

#include "platform/replacing_file.h"
#include "services/stop_signals.h"
#include "services/stop_signals_shared.h"

namespace vorth {
namespace {

// What a console program ends with when Ctrl+C ends it (the system's default handler's status).
constexpr UINT kStoppedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// Windows ends the process some 5 seconds after a close event: the session has a little less.
constexpr DWORD kCloseWaitMilliseconds = 4500;

BOOL WINAPI on_console_event(DWORD event) {
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    const int signal = interrupt ? SIGINT : SIGTERM;
    int none = 0;
    if (!g_stop.signal.compare_exchange_strong(none, signal) || g_stop.ending.load()) {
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

void end_late_session(int status) {
    std::fputs(kLateEndMessage, stderr);
    std::fflush(stderr);
    remove_temporary_files_now();
    TerminateProcess(GetCurrentProcess(), UINT(status));
}

KeepingRun::~KeepingRun() { --g_stop.keeping; }

void end_by_stop_signal() {
    if (stop_signal() == 0) return;
    std::fflush(nullptr);
    ExitProcess(kStoppedStatus);
}

}  // namespace vorth
