// pacer.h: an interactive host's pacing: the emulated clock follows wall time, the host sleeps while the
// clock is ahead, pictures go out when the clock has caught up, and scripted keys arrive at their times.
//
// The window and the web hosts each keep one Pacer for their machine and give it what only they can do
// (their clock, their sleep, their events, sound and picture) through PacedFrontEnd. The rules:
// - Following wall time: wall time at an anchor corresponds to a clock unit; the program runs freely
//   until its clock is more than a millisecond ahead of wall time, and then the host sleeps.
// - Sleeping to the next refresh: a program that runs ahead sleeps on to the next refresh when that is
//   later (nothing it does before then could be seen), unless sound plays, which must be fed on time.
// - Caught up: a picture goes out once the clock is within that millisecond of wall time, so that it
//   shows the moment of its refresh; a clock held behind for longer than a refresh shows what it has.
//   At most one picture goes out each refresh; one held back goes out when the refresh has passed. A
//   display that did not change shows nothing and holds nothing back, so a still screen lets the host
//   sleep until something is due.
// - Whole changes (for a front-end that asks for them, where every picture costs): a picture goes out only
//   when the program rests (it waits for a key, waits for a tick, pauses: one step of the clock of a few
//   milliseconds), so that a change drawn in many small steps (a highlight bar a byte at a time) is shown
//   whole, and shown once. While it draws, the program may run ahead of wall time by as long as a change
//   may take, so that drawing one costs no sleep of its own; one that goes on computing without rest for
//   longer than that is shown and paced by the rules above until it rests again.
// - The speed of play: the clock follows wall time at a speed (below 1 slow motion, above it fast-forward),
//   every rule above measured in wall time: a refresh is a refresh of the display, a hold-up a hold-up of
//   the host. The speed changes only how fast wall time passes for the program, never what it computes:
//   a key the player presses arrives at the clock unit its wall time maps to, and is recorded there.
// - Pausing: wall time that passes beyond a sleep (a hidden tab, a stopped process, a host held up) is
//   not the program's: the anchor moves and the clock is not raced to catch up.
// - A program waiting for a key has its clock follow wall time while the host sleeps until something is
//   due: a scripted key (never passed), a tick handler's tick, a key repeat, the text cursor's blink, sound
//   to feed, a picture held back.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/costs.h"
#include "platform/machine.h"
#include "services/key_script.h"
#include "services/pc_keyboard.h"

namespace vorth {

// The speeds of play the hosts offer: fast-forward while its key is held, and slow motion in steps (F9:
// 100 %, 70 %, 50 %, and round again; from another speed, to the next of those below it).
constexpr double kFastForwardSpeed = 4.0;
constexpr int next_slow_motion_percent(int percent) { return percent > 70 ? 70 : percent > 50 ? 50 : 100; }

// The phase of the text cursor and blinking characters: 16 display frames on, 16 off.
bool blink_on(const Machine& machine);

// What a front-end does for its pacer.
class PacedFrontEnd {
public:
    virtual ~PacedFrontEnd() = default;
    // Wall time in seconds from any fixed origin, on a clock that never goes back.
    virtual double wall_seconds() = 0;
    // Gives the processor back for `ms` milliseconds (0: only lets the rest of the system have its turn),
    // or until an event arrives; true when an event woke it. It may last much longer (a hidden tab).
    virtual bool sleep(int ms) = 0;
    // Takes the events that arrived (keys go to the keyboard); may end the run by throwing ProcessEnded.
    virtual void take_events() = 0;
    // Puts a key word that the keyboard typed by itself (a repeat) into the machine.
    virtual void type(uint16_t word) = 0;
    // Renders the speaker up to the clock, which runs `ahead_units` ahead of wall time.
    virtual void feed_audio(uint64_t ahead_units) = 0;
    // True while sound plays or may start: it is then fed at least every audio_feed_seconds.
    virtual bool audio_busy() = 0;
    // Shows the machine's display when it differs from what is shown; true when it did (or tried to).
    virtual bool show(bool blink_on) = 0;
    // True while the picture changes by itself (a phosphor glow that fades): it is shown again at the
    // next refresh, changed or not.
    virtual bool picture_fading() { return false; }
    // Does a key script's snapshot event, due now.
    virtual void snapshot(const KeyScriptEvent& event) = 0;
};

struct PacerConfig {
    // The display's refresh period.
    double refresh_seconds = 1.0 / 60.0;
    // While the program computes, events are taken at least this often (0: only when an event wakes a
    // sleep, for a front-end whose events can only arrive while it sleeps).
    double event_poll_seconds = 0;
    // A program that computes without ever getting ahead of wall time still gives the processor back
    // this often (0: never, for a front-end whose system schedules it anyway).
    double longest_busy_seconds = 0;
    // How often sound must be fed while it plays.
    double audio_feed_seconds = 0.005;
    // Sound is fed in pieces of this much virtual time (0: at every service, before any sleep, for a
    // front-end whose own audio thread renders it from what it is handed).
    double audio_piece_seconds = 0.005;
    // The longest change that is still shown whole (0: pictures go out as soon as the clock has caught up,
    // whatever the program is doing).
    double whole_change_seconds = 0;
};

class Pacer {
public:
    // `machine`, `front`, `keyboard` and `script` outlive the pacer; the machine still has the BIOS's
    // own tick handler in its vector.
    Pacer(Machine& machine, PacedFrontEnd& front, PcKeyboard& keyboard, const KeyScript& script,
          const PacerConfig& config);

    // Called by the host before each run of a program: the first service comes at once.
    void start_run() {
        next_service_units_ = 0;
        last_units_ = 0;
    }
    // Called by a host whose machine's clock was put elsewhere (a run gone through again to a moment):
    // wall time now is that clock's moment, and the picture goes out at the first service.
    void clock_moved() {
        anchored_ = false;
        last_units_ = 0;
        next_service_units_ = 0;
        next_audio_units_ = 0;
        next_present_wall_ = std::numeric_limits<double>::lowest();
    }
    // The speed of play: virtual seconds a wall second (1: the PC's own pace; 0.5 slow motion at half the
    // pace; 4 fast-forward). From now on: the clock goes on from where it is.
    void set_speed(double speed);
    double speed() const { return speed_; }
    // Called from MachineHost::clock_advanced, after every charged step: the common case is a few comparisons.
    void clock_advanced() {
        const uint64_t now = machine_.now_units();
        if (now >= next_script_units_) deliver_script();
        // Rests matter only to a front-end that shows whole changes. (A clock put back makes the step wrap
        // round: a rest too.)
        bool resting = false;
        if (whole_change_units_ > 0) {
            resting = now - last_units_ >= kRestStepUnits;
            last_units_ = now;
        }
        if (now >= next_service_units_ || resting) service(resting);
    }
    // Called from MachineHost::wait_for_input: delivers a scripted key that is due, or moves the clock on
    // with wall time, sleeping until something is due.
    void wait_for_input();
    // Shows the display now, however recently a picture went out (what a run left on the screen).
    void present_now();

    // How many times the host has slept (for tests).
    uint64_t sleeps() const { return sleeps_; }
    // The clock's moment at the host's last service, for a test's thread that waits for a moment of the
    // game played live (a run gone through again is never served: this stays where play left off).
    uint64_t served_units() const { return served_units_.load(std::memory_order_relaxed); }

private:
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
    // One step of the clock this long is a rest of the program (a pause, a wait for a tick, a long piece of
    // work done at once): what it leaves on the screen is whole.
    static constexpr uint64_t kRestStepUnits = costs::units_from_microseconds(2000.0);

    void anchor(uint64_t units, double wall);
    uint64_t units_at(double wall) const;
    double wall_at(uint64_t units) const;
    uint64_t wall_units(double wall);
    // A refresh of the display, and a hold-up of the host, in virtual time at the speed of play.
    uint64_t refresh_units() const { return refresh_units_; }
    uint64_t stall_units() const { return stall_units_; }
    bool sleep(int ms);
    void take_events();
    void deliver_script();
    void present(double wall);
    void service(bool resting);
    void wait();

    Machine& machine_;
    PacedFrontEnd& front_;
    PcKeyboard& keyboard_;
    const KeyScript& script_;
    PacerConfig config_;
    uint64_t refresh_units_ = 0;
    uint64_t whole_change_units_ = 0;
    double speed_ = 1.0;
    uint64_t stall_units_ = 0;
    // The BIOS's own user-tick handler, as the machine starts with it: while it is in the vector a tick
    // has no effect the host must show on time.
    PcInterruptHandler bios_tick_vector_ = nullptr;

    // Wall time `anchor_wall_` corresponds to clock unit `anchor_units_`.
    bool anchored_ = false;
    double anchor_wall_ = 0;
    uint64_t anchor_units_ = 0;

    size_t next_event_ = 0;
    uint64_t next_script_units_ = kNever;
    uint64_t next_service_units_ = 0;
    uint64_t next_audio_units_ = 0;
    double next_poll_wall_ = 0;
    double last_sleep_wall_ = 0;
    double next_present_wall_ = 0;
    bool present_pending_ = false;
    // The clock at the last charged step, and where the program last rested.
    uint64_t last_units_ = 0;
    uint64_t rest_units_ = 0;
    uint64_t sleeps_ = 0;
    std::atomic<uint64_t> served_units_{0};
    std::vector<uint16_t> repeats_;
};

}  // namespace vorth
