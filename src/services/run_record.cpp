// run_record.cpp: a run's start and keys, going through the run again up to a moment, and the screens of
// its grid moments.
#include "services/run_record.h"

#include <algorithm>

namespace vorth {
namespace {

constexpr uint64_t kUnitsPerSecond = kUnitsPerCycle * kPitHz;
// The grid of the rewind's screens: a quarter of a second, and sixteen of those.
constexpr uint64_t kGridUnits = kUnitsPerSecond / 4;
constexpr uint64_t kCoarseGridUnits = kGridUnits * 16;
constexpr size_t kFramesKept = 64;  // of each grid: 16 s and 256 s
static_assert(kUnitsPerSecond % 4 == 0);

uint64_t grid_floor(uint64_t units, uint64_t start, uint64_t grid) {
    return units <= start ? start : start + (units - start) / grid * grid;
}

const RunFrame* find_frame(const std::deque<RunFrame>& frames, uint64_t units) {
    for (const RunFrame& frame : frames)
        if (frame.first <= units && units <= frame.last) return &frame;
    return nullptr;
}

}  // namespace

uint64_t display_fingerprint(const DisplayState& display) {
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&](uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ull; };
    for (const uint8_t byte : {display.mode, display.colour_select, display.cursor_row, display.cursor_column})
        mix(byte);
    for (const uint8_t byte : display.screen) mix(byte);
    return hash;
}

void RunRecord::begin(Machine& machine) {
    begun_ = true;
    live_ = true;
    replaying_ = false;
    start_.machine = machine.start_state();
    start_.start_hundredths = machine.config().start_hundredths;
    start_.files_before.clear();
    machine.set_files_before({});
    keys_.clear();
    fine_.clear();
    coarse_.clear();
    next_frame_units_ = next_coarse_units_ = start_units();
    keep_from_units_ = 0;
}

RunStart RunRecord::start(const Machine& machine) const {
    RunStart start = start_;
    if (live_ && !replaying_) start.files_before = machine.files_before();
    return start;
}

std::vector<RecordedKey> RunRecord::keys(const Machine& machine) const {
    if (!live_ || replaying_) return keys_;
    std::vector<RecordedKey> keys;
    const auto& received = machine.received_keys();
    for (size_t i = std::min(start_.machine.keys_received, received.size()); i < received.size(); ++i)
        keys.push_back({received[i].units, received[i].word});
    return keys;
}

void RunRecord::replay_to(Machine& machine, uint64_t moment) {
    keys_ = keys(machine);
    start_ = start(machine);
    live_ = false;
    moment = std::max(moment, start_units());
    // A key at the moment itself came after it: the run plays on from the moment without it.
    std::erase_if(keys_, [&](const RecordedKey& key) { return key.units >= moment; });
    prepare(machine, start_, moment);
    playing_on_ = true;
    replay_end_ = keys_.size();
    keep_from_units_ = moment;  // the screens before the moment that it lacks are taken on the way
}

void RunRecord::replay_to(Machine& machine, const RunStart& start, std::vector<RecordedKey> keys, uint64_t moment) {
    begun_ = true;
    live_ = false;
    replaying_ = false;
    start_ = start;
    keys_ = std::move(keys);
    fine_.clear();
    coarse_.clear();
    replay_to(machine, moment);
}

void RunRecord::look_at(Machine& machine, uint64_t moment) {
    keys_ = keys(machine);
    start_ = start(machine);
    live_ = false;
    moment = std::max(moment, start_units());
    prepare(machine, start_, moment);
    playing_on_ = false;
    replay_end_ = size_t(std::lower_bound(keys_.begin(), keys_.end(), moment,
                                          [](const RecordedKey& key, uint64_t at) { return key.units < at; }) -
                         keys_.begin());
    keep_from_units_ = moment;
}

void RunRecord::prepare(Machine& machine, const RunStart& start, uint64_t moment) {
    moment_ = moment;
    next_key_ = 0;
    settle_error_.clear();
    mismatched_ = false;
    forget_frames_after(moment);
    next_frame_units_ = next_coarse_units_ = start.machine.clock_units;
    MachineStart machine_start = start.machine;
    machine_start.keys_received = std::min(machine_start.keys_received, machine.received_keys().size());
    start_.machine.keys_received = machine_start.keys_received;
    machine.restore_start(machine_start);
    machine.set_files_before(start.files_before);
    machine.set_replaying(true);
    replaying_ = true;
}

bool RunRecord::finish(Machine& machine) {
    replaying_ = false;
    mismatched_ = expected_display_ && *expected_display_ != display_fingerprint(machine.display_state());
    expected_display_.reset();
    if (mismatched_) {
        machine.set_replaying(false);
        return true;
    }
    machine.settle_files(settle_error_);
    // Played on from the moment: the machine's received keys are the run's again.
    live_ = playing_on_;
    return true;
}

bool RunRecord::advance(Machine& machine) {
    if (!replaying_) return false;
    const uint64_t now = machine.now_units();
    while (next_key_ < replay_end_ && keys_[next_key_].units <= now) machine.push_key(keys_[next_key_++].word);
    return now >= moment_ ? finish(machine) : false;
}

bool RunRecord::wait(Machine& machine) {
    if (!replaying_) return false;
    const uint64_t next = next_key_ < replay_end_ ? keys_[next_key_].units : moment_;
    const uint64_t target = std::min(next, moment_);
    if (target > machine.now_units()) {
        // The clock_advanced of the jump delivers the key, or ends the replay (and has told the host so),
        // unless the wait is inside a tick.
        machine.advance_to_units(target);
        if (!replaying_) return false;
    }
    return advance(machine);
}

// ---- Screens ----

void RunRecord::capture(const Machine& machine) {
    const uint64_t now = machine.now_units();
    const uint64_t start = start_units();
    // A replay keeps the screens of the 16 s (256 s) before its moment; live play keeps the latest.
    const uint64_t fine_from = keep_from_units_ > start + 16 * kUnitsPerSecond ? keep_from_units_ - 16 * kUnitsPerSecond : 0;
    const uint64_t coarse_from =
        keep_from_units_ > start + 256 * kUnitsPerSecond ? keep_from_units_ - 256 * kUnitsPerSecond : 0;
    const auto keep = [&](std::deque<RunFrame>& frames, uint64_t& next, uint64_t grid, uint64_t from) {
        if (now < next) return;
        RunFrame frame;
        frame.first = next;
        frame.last = grid_floor(now, start, grid);
        next = frame.last + grid;
        if (frame.last < from || (!frames.empty() && frame.first <= frames.back().last)) return;
        frame.display = machine.display_state();
        frames.push_back(std::move(frame));
        if (frames.size() > kFramesKept) frames.pop_front();
    };
    keep(fine_, next_frame_units_, kGridUnits, fine_from);
    keep(coarse_, next_coarse_units_, kCoarseGridUnits, coarse_from);
    // Live again (or before any rewind): every screen is kept.
    if (!replaying_) keep_from_units_ = 0;
}

void RunRecord::forget_frames_after(uint64_t units) {
    for (std::deque<RunFrame>* frames : {&fine_, &coarse_}) {
        while (!frames->empty() && frames->back().first > units) frames->pop_back();
        // A frame that stands for moments on both sides now stands for those up to `units` only.
        if (!frames->empty() && frames->back().last > units) frames->back().last = units;
    }
}

const RunFrame* RunRecord::frame_at(uint64_t units) const {
    if (const RunFrame* frame = find_frame(fine_, units)) return frame;
    return find_frame(coarse_, units);
}

RewindStep RunRecord::step_back(uint64_t from, double held_seconds) const {
    const int quadruplings = std::clamp(int(held_seconds / 2.0), 0, 3);
    const uint64_t step = kGridUnits << (2 * quadruplings);
    const uint64_t start = start_units();
    RewindStep result;
    result.units = grid_floor(from > start + step ? from - step : start, start, kGridUnits);
    result.frame = frame_at(result.units);
    // Past the quarter-second screens a longer step goes to the nearest screen of the coarser grid.
    if (!result.frame && step >= kUnitsPerSecond) {
        const uint64_t coarse = grid_floor(result.units, start, kCoarseGridUnits);
        if (const RunFrame* frame = find_frame(coarse_, coarse)) {
            result.units = std::min(result.units, frame->last);
            result.frame = frame;
        }
    }
    return result;
}

}  // namespace vorth
