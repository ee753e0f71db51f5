// session.h: an interactive session around the run record: the runs of a front-end played live, rewound
// while the rewind control is held, kept when the front-end may be closed, and taken up again, paused at
// their moment, at the next start.
//
// The window and the web hosts each keep one Session for their machine, beside its pacer, and give it what
// only they can do through SessionFrontEnd. The rules:
// - A run: the first run whose name is the kept run's goes through that run again up to its moment, with
//   the keys it had received, and waits there, paused, until a key (which goes no further). A replay that
//   does not come to the kept screen (another build, other data), or whose program ends before its moment,
//   sets the resume file aside with a warning and the run starts afresh from the session's start.
// - Rewind: the rewind control (Backspace, a gamepad's button) pressed during a live run stops it at its
//   next service; while the control is held the run goes back a step every kRewindStepSeconds of wall
//   time, as far as the hold's distance has come (services/rewind_course.h: at the speed of play for the
//   first second, then faster), showing the kept screen nearest before that moment (or going through the
//   run to see it). It stops at the first landmark on its way (the start of the mission, its speed question
//   answered, the start of the introduction), which a hold begun soon after that stop passes. Let go, the
//   run is gone through again up to the moment shown and plays on from there.
// - Keeping: a run with a name is kept in the directory's resume file when the session is closed in the
//   middle of it (at the moment shown, when a rewind shows its steps), or when the front-end says it may be
//   closed without another word (a hidden tab: the run is kept at its next service and plays on), and, for a
//   front-end that asks for it (SessionConfig::keep_every_seconds), every so often while it is played
//   live; a run that ends removes the resume file.
// - While a run is gone through again, the record delivers its keys and the pacer rests: the clock runs
//   free to the moment, where the pacer takes over again from wall time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "services/pacer.h"
#include "services/pc_keyboard.h"
#include "services/resume_file.h"
#include "services/rewind_course.h"
#include "services/run_marks.h"
#include "services/run_record.h"

namespace vorth {

// A rewind shows a step this often while its control is held.
constexpr double kRewindStepSeconds = 0.05;
// While a run taken up is gone through again, the front-end's events are served this often (in wall time):
// closing and the stop signals are answered within a refresh or two, and the page's worker answers its
// messages.
constexpr double kReplayServiceSeconds = 0.015;
// A run taken up from a resume file that takes longer than this (in wall time) to go through again is set
// aside: a day of virtual time, the longest a resume file holds, takes some seconds.
constexpr double kMostResumeSeconds = 45;

// What a front-end does for its session (besides what it does for its pacer).
class SessionFrontEnd {
public:
    virtual ~SessionFrontEnd() = default;
    // Wall time in seconds, as PacedFrontEnd::wall_seconds.
    virtual double wall_seconds() = 0;
    // Waits for an event for at most `ms` milliseconds, as PacedFrontEnd::sleep.
    virtual bool sleep(int ms) = 0;
    // Takes the events that arrived: keys and controls go to the session (key, rewind_key, close,
    // may_close); throws nothing.
    virtual void poll_events() = 0;
    // Shows the machine's display now, changed or not (a rewind's step, the moment of a pause).
    virtual void show_now() = 0;
    // Shows the display again if the front-end needs it (its window was uncovered), while the session
    // waits between a rewind's steps or in a pause.
    virtual void refresh() {}
    // Shows the session's mark: rewinding, paused, or none.
    virtual void show_mark(RunMark mark) = 0;
    // Tells the player a warning (a resume file set aside, a file of the moment that could not be restored).
    virtual void say(std::string_view message) = 0;
    // The run's resume file has been written, or could not be (`error` says why): the front-end keeps it
    // where it must (the page's storage) and tells a failure its own way.
    virtual void run_file_written(bool written, const std::string& error) = 0;
    // The clock was put elsewhere (a rewind begins, a replay reached its moment): the sound starts again
    // from it.
    virtual void restart_sound() = 0;
    // Nothing is known of what the front-end shows: the next picture is drawn whole.
    virtual void redraw() = 0;
};

struct SessionConfig {
    // A run with a name may be kept in the resume file (false: one is only removed when a run ends).
    bool keep_runs = true;
    // The program's version, kept in a resume file.
    std::string build;
    // A run played live is also kept this often, in wall seconds (0: never), for a front-end that may end
    // without a word (a browser killed, a tab closed that said nothing): what it played up to then comes
    // back, and a run played on replaces what was kept before.
    double keep_every_seconds = 0;
};

// For tests: a rewind of the session, from the moment the control stopped the run to the moment it played
// on from, with the screen it showed there.
struct SessionRewind {
    uint64_t from = 0;
    uint64_t to = 0;
    DisplayState screen;
};

class Session {
public:
    // `machine`, `pacer`, `keyboard` and `front` outlive the session; the machine is as the session
    // starts (a run that is not brought back starts afresh from it).
    Session(Machine& machine, Pacer& pacer, PcKeyboard& keyboard, SessionFrontEnd& front, SessionConfig config);

    // The run the first run() of that name goes back to, paused at its moment until a key.
    void take_up(std::optional<ResumePoint> point) { resume_point_ = std::move(point); }

    // Runs one program and returns its exit code, or kExitSessionClosed once the session has been closed
    // (at once, for every run after that). `name` is its name in the resume file (empty: not kept, nor
    // removed). What it leaves on the screen is shown.
    int run(const std::function<int()>& program, const std::string& name);

    // From the front-end's MachineHost::clock_advanced and wait_for_input: a replay's keys, or the pacer.
    void clock_advanced() {
        record_.observe(machine_);
        if (record_.replaying()) {
            if (record_.advance(machine_))
                reached_moment();
            else if (++replay_steps_ % kReplayStepsBetweenLooks == 0)
                serve_replay();
            return;
        }
        if (config_.keep_every_seconds > 0 && machine_.now_units() >= next_keep_look_) keep_as_it_goes();
        pacer_.clock_advanced();
    }
    void wait_for_input() {
        if (record_.replaying()) {
            if (record_.wait(machine_))
                reached_moment();
            else if (++replay_steps_ % kReplayStepsBetweenLooks == 0)
                serve_replay();
            return;
        }
        // The mission waits for a key after its p: it is paused, which the mark shows.
        if (pause_key_read_ && !game_paused_ && machine_.buffered_keys() == 0) {
            game_paused_ = true;
            show_mark();
        }
        pacer_.wait_for_input();
    }

    // From the front-end's MachineHost::trace and file_opened: what the program does, where the rewind's
    // landmarks come from.
    void trace(std::string_view event);
    void file_opened(std::string_view name) { landmarks_.file_opened(machine_.now_units(), name); }

    // From the front-end's PacedFrontEnd::take_events, after it polled its events: ends the run when the
    // session was closed or the rewind control pressed, and keeps the run when the front-end said it may
    // be closed.
    void events_taken();

    // ---- What the front-end's events tell the session ----
    // (The rewind control is the host key of HostAction::rewind: Backspace, a gamepad's left shoulder.)

    // A key of the program going down or up. True when the session takes it: the key that ends a pause goes
    // no further.
    bool key(bool down);
    // The rewind control (Backspace, or a control standing for it) down or up.
    void rewind_key(bool down);
    // The player ended the session (the window closed, a stop signal): the run stops and is kept.
    void close() { closed_ = true; }
    bool closed() const { return closed_; }
    // The front-end may be closed without another word (a hidden tab): the run up to now is kept at its next
    // service (during a rewind, once it plays on again); a rewind held ends where it is.
    void may_close() {
        keep_wanted_ = true;
        rewind_held_ = false;
    }

    const std::vector<SessionRewind>& rewinds() const { return rewinds_; }
    // The moment the screen shows: in a rewind, the one it has gone back to; else the machine's clock.
    uint64_t shown_units() const { return rewinding_ ? rewind_position_ : machine_.now_units(); }
    // For tests: the moments where a rewind stops.
    const std::set<uint64_t>& landmarks() const { return landmarks_.landmarks(); }
    // For tests: the screen a run taken up came back to (none before one has).
    const std::optional<DisplayState>& resumed_screen() const { return resumed_screen_; }

private:
    void reached_moment();
    void pause();
    uint64_t hold_rewind(const std::function<int()>& program);
    void step_back(const std::function<int()>& program, uint64_t from, double held_seconds);
    void see_moment(const std::function<int()>& program, uint64_t moment);
    void keep_run(uint64_t moment);
    void keep_as_it_goes();
    void start_afresh(const std::string& reason);
    void show_mark();
    void serve_replay();

    // A replay looks at the wall clock once in so many of its steps (a step is a charged call: some
    // hundred nanoseconds).
    static constexpr unsigned kReplayStepsBetweenLooks = 256;

    Machine& machine_;
    Pacer& pacer_;
    PcKeyboard& keyboard_;
    SessionFrontEnd& front_;
    SessionConfig config_;
    RunRecord record_;
    RewindLandmarks landmarks_;
    MachineStart fresh_start_;  // the machine as the session started, for a run taken up that does not fit
    uint32_t fresh_start_clock_ = 0;
    std::optional<ResumePoint> resume_point_;

    std::string run_name_;          // the running run's name in the resume file (empty: not kept)
    bool closed_ = false;           // the player ended the session
    bool in_run_ = false;           // a run is going on (the rewind control stops it)
    bool rewind_held_ = false;      // the rewind control is down
    bool rewind_wanted_ = false;    // pressed during the run: it stops at the next service to rewind
    bool rewinding_ = false;        // the steps are shown
    uint64_t rewind_position_ = 0;  // the moment the rewind shows
    bool rewind_stopped_ = false;   // the hold came to a landmark, where it stays
    bool stop_at_moment_ = false;   // a run gone through only to see its moment stops there
    bool pause_at_moment_ = false;  // a run taken up waits at its moment for a key
    bool paused_ = false;
    bool keep_wanted_ = false;     // the front-end may be closed: the run is kept at the next service
    double next_keep_ = 0;         // the wall time the run is next kept at, when it is kept as it goes (0: unset)
    uint64_t next_keep_look_ = 0;  // the moment that wall time is next looked at
    bool resuming_ = false;        // the run taken up is being gone through to its moment
    double resume_began_ = 0;      // when, in wall time
    double next_service_ = 0;      // the next service of the front-end's events during a replay
    unsigned replay_steps_ = 0;
    bool pause_key_read_ = false;  // the mission read its pause key, p, last
    bool game_paused_ = false;     // ... and waits for the key that ends its pause

    std::vector<SessionRewind> rewinds_;
    std::optional<DisplayState> resumed_screen_;
};

}  // namespace vorth
