// virtual_front_end.h: a front-end on a virtual wall clock, for the tests of the pacer and of the session:
// the clock moves on only in its sleeps (and where a test charges wall time to it), and a sleep ends early,
// at the wall time something is due (a key, the session closed). It has a machine and the pacer around
// it; the tests' front-ends add what they record and what arrives.
#pragma once

#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/machine.h"
#include "services/key_script.h"
#include "services/pacer.h"
#include "services/pc_keyboard.h"
#include "services/screen_tracker.h"
#include "support/test_machine.h"

namespace vorth::testing {

class VirtualWallFrontEnd : public MachineHost, public PacedFrontEnd {
public:
    static constexpr double kStart = 1000.0;  // the virtual wall clock's reading at the start
    static constexpr double kNothingDue = std::numeric_limits<double>::infinity();

    VirtualWallFrontEnd(const std::filesystem::path& directory, double limit_seconds, const PacerConfig& config = {},
                        KeyScript key_script = {})
        : script_(std::move(key_script)),
          machine(test_machine_config(directory, limit_seconds, 0), this),
          pacer(machine, *this, keyboard_, script_, config) {}

    // Wall seconds since the start.
    double elapsed() const { return wall - kStart; }

    double wall_seconds() override { return wall; }
    void type(uint16_t word) override { machine.push_key(word); }
    void feed_audio(uint64_t) override { machine.forget_speaker_before(machine.now_cycles()); }
    bool audio_busy() override { return false; }
    // A picture goes out when the screen has changed since the last one.
    bool show(bool blink) override {
        if (shown_.unchanged(machine, blink)) return false;
        shown_.remember(machine, blink);
        return true;
    }
    void snapshot(const KeyScriptEvent&) override {}

    double wall = kStart;

protected:
    // A sleep of `ms` milliseconds that ends early at the wall time `due`: true when it did.
    bool sleep_until(int ms, double due) {
        const double until = wall + ms / 1000.0;
        if (due < until) {
            wall = std::max(wall, due);
            return true;
        }
        wall = until;
        return false;
    }

    KeyScript script_;
    PcKeyboard keyboard_;
    ScreenTracker shown_;

public:
    Machine machine;
    Pacer pacer;
};

}  // namespace vorth::testing
