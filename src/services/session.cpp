// session.cpp: an interactive session around the run record: the run loop, rewind, resume and pause.
#include "services/session.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <utility>

#include "services/stop_signals.h"

namespace vorth {
namespace {

// The statuses of a run the session stopped: to rewind it, to show a rewind's step, and one taken up from
// a resume file whose replay did not come to the kept screen.
constexpr int kStoppedToRewind = -1;
constexpr int kStoppedAtStep = -2;
constexpr int kResumeUnfit = -3;
// A run taken up whose replay took longer than kMostResumeSeconds.
constexpr int kResumeTooLong = -4;

}  // namespace

Session::Session(Machine& machine, Pacer& pacer, PcKeyboard& keyboard, SessionFrontEnd& front, SessionConfig config)
    : machine_(machine),
      pacer_(pacer),
      keyboard_(keyboard),
      front_(front),
      config_(std::move(config)),
      fresh_start_(machine.start_state()),
      fresh_start_clock_(machine.config().start_hundredths) {}

int Session::run(const std::function<int()>& program, const std::string& name) {
    if (closed_) return kExitSessionClosed;
    run_name_ = name;
    // The first run goes back to the moment a closed session left, when it is that run.
    std::optional<ResumePoint> point = std::move(resume_point_);
    resume_point_.reset();
    landmarks_.clear();
    if (point && !name.empty() && point->command == name) {
        record_.replay_to(machine_, point->start, std::move(point->keys), point->moment);
        record_.expect_display(point->display_fingerprint);
        pause_at_moment_ = true;
        resuming_ = true;
        resume_began_ = front_.wall_seconds();
        next_service_ = resume_began_ + kReplayServiceSeconds;
    } else {
        record_.begin(machine_);
    }
    int code = 0;
    for (;;) {
        next_keep_ = 0;
        next_keep_look_ = 0;
        front_.redraw();
        pacer_.start_run();
        in_run_ = true;
        code = machine_.run(program);
        in_run_ = false;
        if (resuming_ && closed_) {
            // Closed while the run taken up is gone through again: the resume file holds it still, as
            // it was, for the next start.
            resuming_ = false;
            break;
        }
        if (code == kResumeTooLong) {
            start_afresh("takes longer than " + std::to_string(int(kMostResumeSeconds)) + " s to go through again");
            continue;
        }
        if (code == kResumeUnfit || (record_.replaying() && !closed_)) {
            // Another build or other data: the keys did not bring the run back to its screen (or its
            // program ended before its moment). The run starts afresh.
            start_afresh("does not bring the game back to the screen it kept");
            continue;
        }
        if (code == kStoppedToRewind && !closed_) {
            const uint64_t moment = hold_rewind(program);
            if (closed_) {
                // Closed while the steps show: the run is kept at the moment shown, whose files the
                // directory is given first.
                see_moment(program, moment);
                keep_run(moment);
                break;
            }
            record_.replay_to(machine_, moment);
            landmarks_.forget_after(moment);
            continue;
        }
        if (closed_)
            keep_run(machine_.now_units());
        else if (!run_name_.empty())
            remove_resume_file(machine_.config().directory, run_name_);
        break;
    }
    // What the program left on the screen stays in view until the next program draws.
    if (!closed_) pacer_.present_now();
    return closed_ ? kExitSessionClosed : code;
}

void Session::events_taken() {
    if (closed_) throw ProcessEnded{kExitSessionClosed};
    // Kept now, for a front-end that may be closed without another word; during a rewind, once the run has
    // played back to where the rewind ended.
    if (keep_wanted_ && !rewinding_) {
        if (in_run_ && !record_.replaying()) keep_run(machine_.now_units());
        keep_wanted_ = false;
        next_keep_ = 0;
    }

    if (rewind_wanted_ && in_run_ && !rewinding_) {
        rewind_wanted_ = false;
        throw ProcessEnded{kStoppedToRewind};
    }
}

bool Session::key(bool down) {
    // While a run is gone through again its keys are the record's: the player's go nowhere.
    if (record_.replaying()) return true;
    // The key that ends a pause goes no further.
    if (paused_ && down) {
        paused_ = false;
        return true;
    }
    return false;
}

// Pressed while a run goes on, the run stops at the next service to be rewound; a run that has ended is
// not reopened.
void Session::rewind_key(bool down) {
    rewind_held_ = down;
    if (down && in_run_ && !rewinding_ && !record_.replaying()) {
        rewind_wanted_ = true;
        paused_ = false;
    }
}

// A run gone through again has come to its moment: it stops there (a rewind's step, or a resume file that
// does not fit), or plays on from it with the clock following wall time again.
void Session::reached_moment() {
    resuming_ = false;
    if (!record_.settle_error().empty()) front_.say(record_.settle_error());
    if (record_.mismatched()) throw ProcessEnded{kResumeUnfit};
    if (stop_at_moment_) throw ProcessEnded{kStoppedAtStep};
    front_.restart_sound();
    pacer_.clock_moved();
    front_.redraw();
    if (keep_wanted_) {
        keep_run(machine_.now_units());
        keep_wanted_ = false;
    }
    if (pause_at_moment_) {
        pause_at_moment_ = false;
        resumed_screen_ = machine_.display_state();
        pause();
    }
}

// A run taken up from the resume file shows its moment and waits for a key, which it swallows.
// Kept as it goes: once every keep_every_seconds of wall time while the run is played live. The clock is
// looked at every tenth of a second of play, the wall clock only then.
void Session::keep_as_it_goes() {
    next_keep_look_ = machine_.now_units() + units_from_seconds(0.1);
    if (!in_run_ || rewinding_ || paused_ || run_name_.empty() || !config_.keep_runs) return;
    const double now = front_.wall_seconds();
    if (next_keep_ == 0) {
        next_keep_ = now + config_.keep_every_seconds;
    } else if (now >= next_keep_) {
        keep_run(machine_.now_units());
        next_keep_ = now + config_.keep_every_seconds;
    }
}

void Session::pause() {
    paused_ = true;
    show_mark();
    front_.show_now();
    while (paused_) {
        front_.sleep(500);
        front_.poll_events();
        events_taken();
        front_.refresh();
    }
    show_mark();
    pacer_.clock_moved();
}

// The rewind control is held: the run goes back a step at a time until it is let go (or the session is
// closed). Returns the moment to play on from.
uint64_t Session::hold_rewind(const std::function<int()>& program) {
    rewinding_ = true;
    rewind_position_ = machine_.now_units();
    const uint64_t from = rewind_position_;
    rewind_stopped_ = false;
    game_paused_ = false;
    landmarks_.hold_begins(from);
    keyboard_.release_all();
    front_.restart_sound();
    show_mark();
    const double began = front_.wall_seconds();
    double next_step = began;
    while (rewind_held_ && !closed_) {
        if (front_.wall_seconds() >= next_step) {
            step_back(program, from, front_.wall_seconds() - began);
            next_step = std::max(next_step + kRewindStepSeconds, front_.wall_seconds());
        } else {
            front_.refresh();
        }
        front_.sleep(std::max(1, int((next_step - front_.wall_seconds()) * 1000.0 + 0.999)));
        front_.poll_events();
    }
    rewinding_ = false;
    landmarks_.hold_ends(rewind_position_, rewind_stopped_);
    show_mark();
    rewinds_.push_back({from, rewind_position_, machine_.display_state()});
    return rewind_position_;
}

// One step of a rewind held `held_seconds` since it began at `from`: back as far as the hold has come, or
// to the landmark on the way; the screen the record kept nearest before that moment, or the run gone
// through to it (a landmark is always seen at its own moment, where the run plays on from).
void Session::step_back(const std::function<int()>& program, uint64_t from, double held_seconds) {
    if (rewind_stopped_) return;
    const uint64_t start = record_.start_units();
    const uint64_t back = units_from_seconds(rewind_distance_seconds(held_seconds));
    const uint64_t target = from > start + back ? from - back : start;
    RewindStep step = record_.screen_before(target);
    // A landmark on the way to the target, or to the kept screen before it, is where the step stops.
    const std::optional<uint64_t> landmark = landmarks_.stop(from, std::min(target, step.units));
    if (landmark) {
        const uint64_t at = std::max(*landmark, start);
        step = record_.screen_before(at);
        if (step.units != at) step = {at, nullptr};
    }
    if (step.units >= rewind_position_) return;
    if (step.frame)
        machine_.restore_display(step.frame->unpack());
    else
        see_moment(program, step.units);
    rewind_position_ = step.units;
    rewind_stopped_ = landmark.has_value();
    front_.show_now();
}

void Session::trace(std::string_view event) {
    // "key XXXX": the program read a key word.
    if (event.size() != 8 || event.substr(0, 4) != "key ") return;
    uint16_t word = 0;
    const char* end = event.data() + event.size();
    if (std::from_chars(event.data() + 4, end, word, 16).ptr != end) return;
    landmarks_.key_read(machine_.now_units(), word);
    // The mission's pause: a p read in the mission, then a wait for a key (wait_for_input); any key read
    // ends it.
    pause_key_read_ = (word & 0xFF) == 'p' && landmarks_.in_mission(machine_.now_units());
    if (game_paused_) {
        game_paused_ = false;
        show_mark();
    }
}

// Goes through the run up to `moment`, only to see it: the run stops there.
void Session::see_moment(const std::function<int()>& program, uint64_t moment) {
    record_.look_at(machine_, moment);
    stop_at_moment_ = true;
    machine_.run(program);
    stop_at_moment_ = false;
}

// The run up to `moment` goes into the resume file.
void Session::keep_run(uint64_t moment) {
    if (run_name_.empty() || !config_.keep_runs) return;
    const std::filesystem::path& directory = machine_.config().directory;
    ResumePoint point;
    point.build = config_.build;
    point.command = run_name_;
    point.data_fingerprint = data_fingerprint(directory);
    point.start = record_.start(machine_);
    point.keys = record_.keys(machine_);
    std::erase_if(point.keys, [&](const RecordedKey& key) { return key.units >= moment; });
    point.moment = moment;
    point.display_fingerprint = display_fingerprint(machine_.display_state());
    std::string error;
    bool written;
    {
        // A stop signal that would end vorth at once waits for this short write.
        const KeepingRun keeping;
        written = write_resume_file(directory, point, error);
    }
    front_.run_file_written(written, error);
}

// The run taken up did not come back (`reason`): the resume file is set aside and the run starts from the
// session's start.
void Session::start_afresh(const std::string& reason) {
    front_.say(set_resume_file_aside(machine_.config().directory, reason));
    pause_at_moment_ = false;
    resuming_ = false;
    machine_.set_start_clock(fresh_start_clock_);
    machine_.restore_start(fresh_start_);
    record_.begin(machine_);
    landmarks_.clear();
    pacer_.clock_moved();
}

// While a run taken up is gone through again (free-running, nothing shown; a day of it takes seconds):
// the front-end's events are served once a refresh has passed in wall time, so that a window closed,
// Ctrl+F12 or a stop signal are answered and a page's worker answers its messages; the keys go nowhere
// (key()). It stops at once when the session is closed (its resume file stays as it was), and is given up
// past kMostResumeSeconds. The replay of a rewind let go (a fraction of a second) is not served: the
// player's keys then wait for the run to play on, and a close is answered at its moment.
void Session::serve_replay() {
    if (!resuming_) return;
    const double now = front_.wall_seconds();
    if (now < next_service_) return;
    next_service_ = now + kReplayServiceSeconds;
    front_.sleep(0);
    front_.poll_events();
    if (closed_) throw ProcessEnded{kExitSessionClosed};
    if (now - resume_began_ > kMostResumeSeconds) throw ProcessEnded{kResumeTooLong};
}

void Session::show_mark() {
    front_.show_mark(rewinding_ ? RunMark::rewinding : paused_ || game_paused_ ? RunMark::paused : RunMark::none);
}

}  // namespace vorth
