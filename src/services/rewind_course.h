// rewind_course.h: how far a held rewind goes back, and the landmarks of a run where it stops.
//
// The distance: held for its first second, a rewind runs back at the speed of play (a second back each
// second held); then twice as fast each further second held (2, 4, 8 ... seconds back a second), up to
// 256 seconds back a second: a short press goes back as little as the player meant, a long hold reaches
// the start of a long run in a minute.
//
// The landmarks: moments of the run where the player would start again, told by what the host sees of
// the program (the files it asks to open and the keys it reads, never the program's own state): the start
// of the training mission (it asks for its cockpit picture), the moment its speed question was answered
// (the first F or S it reads after that start; the landmark is just after the read, so that playing on
// from it keeps the answer), and the start of the introduction (it asks for its background picture). A
// rewind stops at the first landmark on its way back and goes past it only when the rewind control is
// pressed again soon after the stop.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace vorth {

// How far back a rewind held for `held_seconds` has gone, in seconds of the run.
double rewind_distance_seconds(double held_seconds);

class RewindLandmarks {
public:
    // What the program did at clock unit `units` (live or while a run is gone through again: the same
    // event twice is one landmark).
    void file_opened(uint64_t units, std::string_view name);
    void key_read(uint64_t units, uint16_t word);
    // The run plays on from `units` (a rewind let go): the landmarks after it are forgotten.
    void forget_after(uint64_t units);
    // Before everything (a new run).
    void clear();

    // A rewind's hold begins at `from`: a landmark it stopped at before, no more than a moment earlier
    // (kPassSeconds of the run), is passed this time.
    void hold_begins(uint64_t from);
    // Where a hold that began at `from` and would go back to `target` stops: the latest landmark at or
    // after `target` and before `from` that it does not pass; nothing when there is none.
    std::optional<uint64_t> stop(uint64_t from, uint64_t target) const;
    // The hold ended at `units`, stopped by a landmark there (or not).
    void hold_ends(uint64_t units, bool stopped);

    const std::set<uint64_t>& landmarks() const { return landmarks_; }
    // Whether the training mission plays at `units`: it has started, its question has been answered, and
    // the introduction has not started since.
    bool in_mission(uint64_t units) const;

    // A landmark stopped at is passed by a hold that begins within this much of the run after it.
    static constexpr double kPassSeconds = 2.0;

private:
    std::set<uint64_t> landmarks_;
    std::set<uint64_t> mission_starts_;
    std::set<uint64_t> answers_;
    std::set<uint64_t> introduction_starts_;
    std::optional<uint64_t> stopped_at_;  // the landmark the last hold stopped at
    std::optional<uint64_t> passing_;     // the landmark the hold going on now passes
};

}  // namespace vorth
