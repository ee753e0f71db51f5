// stop_signals.h: SIGINT, SIGTERM and SIGHUP as a request to stop the session, and a bound on how long a
// session may take to end.
//
// The first such signal only sets a flag that the host looks at: the window host ends the run as if the
// window were closed, the headless host stops its run and finishes its outputs (the record, the WAV's
// header) before the process ends by that signal. A second one, or one that arrives once the session is
// ending, ends the process at once, except while the run is being kept (KeepingRun): that short, bounded
// write finishes first, and the signal ends the process as soon as it has.
#pragma once

namespace vorth {

// Installs the handlers (for the life of the process).
void install_stop_signals();
// The signal that asked the session to stop, or 0.
int stop_signal();
// The session is ending: from now on a stop signal ends the process at once, and whatever is still to do
// (taking down a window whose display may be gone) gets `seconds`, after which the process ends with
// `status`. Called again it moves the bound.
void end_session_within(double seconds, int status);
// The session ended within its bound: the watchdogs started so far stand down, so that the process's own
// exit (a sanitizer build's leak report, say) is never cut short.
void session_ended_in_time();
// Ends the process by the signal that asked it to stop, as its default action does (the parent sees the
// signal); returns when there was none.
void end_by_stop_signal();
// As end_session_within, but only the bound: a stop signal still only asks the session to stop (the
// display is gone, say, and the run is yet to be kept).
void bound_session_end(double seconds, int status);

// The longest a run being kept may hold off a stop signal or the session's bound.
inline constexpr double kMostKeepingSeconds = 10;

// While one lives, the run is being written to be kept: a stop signal that would end the process at once
// waits for it (up to kMostKeepingSeconds), and so does the bound of end_session_within. When it ends, a
// signal that waited ends the process.
class KeepingRun {
public:
    KeepingRun();
    ~KeepingRun();
    KeepingRun(const KeepingRun&) = delete;
    KeepingRun& operator=(const KeepingRun&) = delete;
};

}  // namespace vorth
