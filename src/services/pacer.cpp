// pacer.cpp: the emulated clock kept with wall time for the window and the web hosts.
#include "services/pacer.h"

#include <algorithm>

namespace vorth {
namespace {

// How often the fast path looks at wall time, in virtual time: often enough for a 1 ms pacing grain.
const uint64_t kServiceUnits = units_from_seconds(0.0005);
// The clock may run this far ahead of wall time before the host sleeps; a clock this close behind wall
// time has caught up.
const uint64_t kSleepLeadUnits = units_from_seconds(0.001);
// When wall time runs this far ahead (the host was held up), the clock is not raced to catch up.
constexpr double kStallSeconds = 0.1;
// Cursor and blinking characters of text mode: 16 display frames on, 16 off.
const uint64_t kBlinkHalfUnits = units_from_seconds(16.0 / 60.0);
// The longest sleep in a wait for a key.
constexpr int kLongestWaitMs = 500;

}  // namespace

bool blink_on(const Machine& machine) { return machine.now_units() / kBlinkHalfUnits % 2 == 0; }

Pacer::Pacer(Machine& machine, PacedFrontEnd& front, PcKeyboard& keyboard, const KeyScript& script,
             const PacerConfig& config)
    : machine_(machine),
      front_(front),
      keyboard_(keyboard),
      script_(script),
      config_(config),
      refresh_units_(units_from_seconds(config.refresh_seconds)),
      whole_change_units_(units_from_seconds(config.whole_change_seconds)),
      stall_units_(units_from_seconds(kStallSeconds)),
      bios_tick_vector_(machine.tick_vector()),
      next_script_units_(script.events.empty() ? kNever : script.events.front().units) {}

// ---- Wall time ----

void Pacer::anchor(uint64_t units, double wall) {
    anchored_ = true;
    anchor_units_ = units;
    anchor_wall_ = wall;
}

void Pacer::set_speed(double speed) {
    if (!(speed > 0) || speed == speed_) return;
    // Wall time from now on passes at the new speed, from the moment wall time has reached now: the clock
    // neither jumps nor waits.
    if (anchored_) {
        const double wall = front_.wall_seconds();
        anchor(units_at(wall), wall);
    }
    speed_ = speed;
    refresh_units_ = units_from_seconds(config_.refresh_seconds * speed);
    stall_units_ = units_from_seconds(kStallSeconds * speed);
}

uint64_t Pacer::units_at(double wall) const {
    const double seconds = wall - anchor_wall_;
    return seconds <= 0 ? anchor_units_ : anchor_units_ + units_from_seconds(seconds * speed_);
}

double Pacer::wall_at(uint64_t units) const {
    return anchor_wall_ + (units >= anchor_units_ ? seconds_from_units(units - anchor_units_) / speed_ : 0.0);
}

// The clock unit that wall time has reached; a host that was held up moves the anchor instead of letting
// the program race.
uint64_t Pacer::wall_units(double wall) {
    const uint64_t now = machine_.now_units();
    if (!anchored_) anchor(now, wall);
    const uint64_t target = units_at(wall);
    if (target > now + stall_units()) {
        anchor(now, wall);
        return now;
    }
    return target;
}

bool Pacer::sleep(int ms) {
    ++sleeps_;
    const bool woken = front_.sleep(ms);
    if (config_.longest_busy_seconds > 0) last_sleep_wall_ = front_.wall_seconds();
    return woken;
}

void Pacer::take_events() {
    front_.take_events();
    if (config_.event_poll_seconds > 0) next_poll_wall_ = front_.wall_seconds() + config_.event_poll_seconds;
}

// ---- Keys and pictures ----

void Pacer::deliver_script() {
    const uint64_t now = machine_.now_units();
    const auto& events = script_.events;
    while (next_event_ < events.size() && events[next_event_].units <= now) {
        const KeyScriptEvent& event = events[next_event_++];
        if (event.kind == KeyScriptEvent::Kind::key)
            machine_.push_key(event.word);
        else
            front_.snapshot(event);
    }
    next_script_units_ = next_event_ < events.size() ? events[next_event_].units : kNever;
}

void Pacer::present(double wall) {
    if (wall < next_present_wall_) {
        // Shown less than a refresh ago: look again when the refresh has passed.
        present_pending_ = true;
        return;
    }
    const bool shown = front_.show(blink_on(machine_));
    present_pending_ = front_.picture_fading();
    if (shown) next_present_wall_ = wall + config_.refresh_seconds;
}

void Pacer::present_now() {
    next_present_wall_ = std::numeric_limits<double>::lowest();
    present(front_.wall_seconds());
}

// ---- Pacing ----

// Everything the host does while the program runs: events, repeats, sound, the picture, and sleeping while
// the clock is ahead of wall time. `resting`: the program waits, or its last step was a rest.
void Pacer::service(bool resting) {
    served_units_.store(machine_.now_units(), std::memory_order_relaxed);
    const double wall = front_.wall_seconds();
    uint64_t reached = wall_units(wall);
    if (config_.event_poll_seconds > 0 && wall >= next_poll_wall_) take_events();
    repeats_.clear();
    keyboard_.take_repeats(machine_.now_cycles(), repeats_);
    for (uint16_t word : repeats_) front_.type(word);
    if (machine_.now_units() >= next_audio_units_) {
        const uint64_t ahead_units = machine_.now_units() > reached ? machine_.now_units() - reached : 0;
        front_.feed_audio(ahead_units);
        next_audio_units_ = machine_.now_units() + units_from_seconds(config_.audio_piece_seconds);
    }
    // The picture is shown once the clock has caught up with wall time, so that it shows the moment of its
    // refresh; a clock held behind for longer than a refresh shows what it has. Caught up means within the
    // sleep lead: a program waiting for a key follows wall time a few microseconds behind, and a picture
    // held back for those would keep its wait from ever sleeping.
    const uint64_t now = machine_.now_units();
    // Showing whole changes: in the midst of one (computing since the last rest, for no longer than a
    // change may take) nothing is shown, and the program runs on ahead of wall time without a sleep.
    bool drawing = false;
    if (whole_change_units_ > 0) {
        if (resting) rest_units_ = now;
        drawing = !resting && now >= rest_units_ && now - rest_units_ <= whole_change_units_;
    }
    if (drawing) {
        // The rest that ends the change shows it.
    } else if ((resting && whole_change_units_ > 0) || now + kSleepLeadUnits >= reached ||
               reached - now > refresh_units()) {
        present(wall);
    } else {
        present_pending_ = true;
    }
    const uint64_t lead = drawing && !front_.audio_busy() ? whole_change_units_ : kSleepLeadUnits;
    if (now > reached + lead) {
        // More than a millisecond ahead: sleep until wall time has caught up with the clock, and on to the
        // next refresh when that is later: nothing the program does before then could be seen, and one
        // sleep there replaces the many short ones of a program that computes in small steps (it catches
        // up at once when it wakes). While sound plays the sleep ends at the clock, which the queued sound
        // leads only by a few milliseconds.
        uint64_t until = now;
        if (!front_.audio_busy()) until = std::clamp(units_at(next_present_wall_), now, now + refresh_units());
        // A change of speed while asleep (a key) ends the sleep: `until` was reckoned at the old one.
        const double speed = speed_;
        while (until > reached && speed == speed_) {
            // A picture that fades by itself (a phosphor's glow) is shown at each refresh of the sleep too:
            // it fades on wall time, however long the program's step.
            const bool fading = front_.picture_fading();
            uint64_t wake = until;
            if (fading) wake = std::clamp(units_at(next_present_wall_), reached + 1, until);
            const double ahead = seconds_from_units(wake - reached) / speed_;
            if (sleep(std::max(1, int(ahead * 1000.0 + 0.999)))) take_events();
            const double woke = front_.wall_seconds();
            reached = wall_units(woke);
            if (fading && woke >= next_present_wall_) present(woke);
        }
        // A resting program's picture held back for the refresh goes out now, before the program goes on.
        if (whole_change_units_ > 0 && resting && present_pending_) present(front_.wall_seconds());
    } else if (config_.longest_busy_seconds > 0 && wall - last_sleep_wall_ > config_.longest_busy_seconds) {
        // Behind wall time: the rest of the system still gets its turn now and then.
        if (sleep(0)) take_events();
    }
    next_service_units_ = machine_.now_units() + kServiceUnits;
    if (drawing && !front_.audio_busy()) {
        // In the midst of a change nothing needs the host until the program rests (which calls at once),
        // the change has gone on too long to be shown whole, or a held key repeats.
        uint64_t next = rest_units_ + whole_change_units_ + 1;
        if (const auto repeat = keyboard_.next_repeat_cycle()) next = std::min(next, *repeat * kUnitsPerCycle);
        next_service_units_ = std::max(next_service_units_, next);
    }
}

void Pacer::wait_for_input() {
    if (next_script_units_ <= machine_.now_units()) {
        deliver_script();
        if (machine_.buffered_keys() > 0) return;
    }
    wait();
}

// The program waits for a key: the clock follows wall time, the host sleeps until something is due.
void Pacer::wait() {
    service(true);
    Machine& m = machine_;
    if (m.buffered_keys() > 0) return;
    double wall = front_.wall_seconds();
    uint64_t reached = wall_units(wall);
    const uint64_t now = m.now_units();
    uint64_t due = next_script_units_;
    if (m.tick_vector() != bios_tick_vector_) due = std::min(due, m.next_tick_units());
    if (const auto repeat = keyboard_.next_repeat_cycle()) due = std::min(due, *repeat * kUnitsPerCycle);
    if (m.video_mode() < 4) due = std::min(due, (now / kBlinkHalfUnits + 1) * kBlinkHalfUnits);
    if (front_.audio_busy()) due = std::min(due, now + units_from_seconds(config_.audio_feed_seconds * speed_));
    if (present_pending_) due = std::min(due, units_at(next_present_wall_));
    due = std::max(due, now + 1);
    if (reached < due) {
        // Nothing due (a graphics screen waiting for a key) is the longest sleep, not an overflow.
        const double sleep_ms = std::min((wall_at(due) - wall) * 1000.0, double(kLongestWaitMs));
        const int ms = std::clamp(int(sleep_ms + 0.999), 1, kLongestWaitMs);
        const bool event = sleep(ms);
        // The clock follows wall time through the sleep; only a hold-up beyond it moves the anchor.
        wall = front_.wall_seconds();
        reached = units_at(wall);
        if (reached > now + units_from_seconds(ms / 1000.0 * speed_) + stall_units()) {
            anchor(now, wall);
            reached = now;
        }
        // A picture that was waiting for the refresh shows what the screen held when it was due, even
        // when the sleep ran late: present it before the clock moves on.
        if (present_pending_) present(wall);
        if (event) {
            // A key (or another event): bring the clock up to now first, so the key arrives in time.
            if (reached > m.now_units()) m.advance_to_units(std::min(reached, next_script_units_));
            take_events();
            return;
        }
    }
    // Never past a scripted key: it arrives at exactly its time.
    const uint64_t target = std::min(reached, next_script_units_);
    if (target > m.now_units()) m.advance_to_units(target);
}

}  // namespace vorth
