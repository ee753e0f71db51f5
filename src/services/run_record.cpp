// run_record.cpp: a run's start and keys, going through the run again up to a moment, and the screens of
// its grid moments.
#include "services/run_record.h"

#include <algorithm>
#include <set>

namespace vorth {
namespace {

constexpr uint64_t kUnitsPerSecond = kUnitsPerCycle * kPitHz;
// The grids of the rewind's screens: a twentieth of a second (a step of a rewind at the speed of play),
// then each 4 or 16 times the one before. None is a whole number of quarter seconds: the menu's bar blinks
// a quarter of a second (lit for a twentieth), and a grid in step with it would keep only its dark phase.
constexpr uint64_t kFineUnits = kUnitsPerSecond / 20;
constexpr uint64_t kGrid[5] = {kFineUnits, kFineUnits * 4, kFineUnits * 64, kFineUnits * 1024, kFineUnits * 16384};
constexpr size_t kFramesKept = 64;  // of each grid: 3.2 s, 12.8 s, 205 s, 55 minutes and 14.6 hours
static_assert(kUnitsPerSecond % 20 == 0);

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
    static_assert(sizeof(DisplaySettings) == 4, "every display setting is mixed into the fingerprint");
    const uint8_t settings[] = {display.mode, display.colour_select, display.cursor_row, display.cursor_column};
    return fnv1a(display.screen.data(), display.screen.size(), fnv1a(settings, sizeof settings));
}

void RunRecord::begin(Machine& machine) {
    begun_ = true;
    kept_elsewhere_ = false;
    live_ = true;
    replaying_ = false;
    start_.machine = machine.start_state();
    start_.start_hundredths = machine.config().start_hundredths;
    start_.files_before.clear();
    machine.set_files_before({});
    // A replay left unfinished (its program ended before the moment) no longer holds the files: the run
    // that begins writes the directory's.
    if (machine.replaying()) machine.set_replaying(false);
    keys_.clear();
    for (auto& frames : frames_) frames.clear();
    for (uint64_t& next : next_grid_units_) next = start_units();
    next_frame_units_ = start_units();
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
    kept_elsewhere_ = false;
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
    for (auto& frames : frames_) frames.clear();
    replay_to(machine, moment);
    kept_elsewhere_ = true;
}

void RunRecord::look_at(Machine& machine, uint64_t moment) {
    kept_elsewhere_ = false;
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
    for (uint64_t& next : next_grid_units_) next = start.machine.clock_units;
    next_frame_units_ = start.machine.clock_units;
    if (machine.config().start_hundredths != start.start_hundredths) machine.set_start_clock(start.start_hundredths);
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
    // A run kept elsewhere touches only the files its replay wrote.
    machine.settle_files(settle_error_, kept_elsewhere_);
    kept_elsewhere_ = false;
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
    for (int grid = 0; grid < kGrids; ++grid) {
        uint64_t& next = next_grid_units_[grid];
        if (now < next) continue;
        std::deque<RunFrame>& frames = frames_[grid];
        RunFrame frame;
        frame.first = next;
        frame.last = grid_floor(now, start, kGrid[grid]);
        next = frame.last + kGrid[grid];
        // A replay keeps the screens of the span before its moment that each grid covers; live play
        // keeps the latest. A screen the grid holds already is not taken again.
        const uint64_t span = kGrid[grid] * kFramesKept;
        const uint64_t from = keep_from_units_ > start + span ? keep_from_units_ - span : 0;
        if (frame.last < from || (!frames.empty() && frame.first <= frames.back().last)) continue;
        frame.pack(machine.display_state());
        share_packed(frame);
        frames.push_back(std::move(frame));
        if (frames.size() > kFramesKept) frames.pop_front();
    }
    next_frame_units_ = *std::min_element(std::begin(next_grid_units_), std::end(next_grid_units_));
    // Live again (or before any rewind): every screen is kept.
    if (!replaying_) keep_from_units_ = 0;
}

// A screen that blinks or stands still comes back again and again: a frame whose screen memory packs as
// one of the latest frames' does shares its bytes.
void RunRecord::share_packed(RunFrame& frame) const {
    constexpr size_t kLooked = 4;  // the latest frames of each grid
    for (const std::deque<RunFrame>& frames : frames_)
        for (size_t i = 0; i < std::min(kLooked, frames.size()); ++i) {
            const RunFrame& other = frames[frames.size() - 1 - i];
            if (other.packed && other.packed != frame.packed && *other.packed == *frame.packed) {
                frame.packed = other.packed;
                return;
            }
        }
}

void RunRecord::forget_frames_after(uint64_t units) {
    for (std::deque<RunFrame>& frames : frames_) {
        while (!frames.empty() && frames.back().first > units) frames.pop_back();
        // A frame that stands for moments on both sides now stands for those up to `units` only.
        if (!frames.empty() && frames.back().last > units) frames.back().last = units;
    }
}

const RunFrame* RunRecord::frame_at(uint64_t units) const {
    for (const std::deque<RunFrame>& frames : frames_)
        if (const RunFrame* frame = find_frame(frames, units)) return frame;
    return nullptr;
}

size_t RunRecord::frame_bytes() const {
    size_t bytes = 0;
    for (const std::deque<RunFrame>& frames : frames_)
        for (const RunFrame& frame : frames) bytes += sizeof frame;
    // A packing shared by several frames counts once.
    std::set<const std::vector<uint8_t>*> counted;
    for (const std::deque<RunFrame>& frames : frames_)
        for (const RunFrame& frame : frames)
            if (frame.packed && counted.insert(frame.packed.get()).second) bytes += frame.packed->capacity();
    return bytes;
}

// Screen memory in runs: a control byte n < 128 is followed by n + 1 bytes as they are; n >= 128 by one
// byte that stands n - 125 times (3 to 130).
void RunFrame::pack(const DisplayState& display) {
    settings = display;
    std::vector<uint8_t> bytes;
    const auto& screen = display.screen;
    const size_t size = screen.size();
    size_t at = 0;
    while (at < size) {
        size_t run = 1;
        while (at + run < size && run < 130 && screen[at + run] == screen[at]) ++run;
        if (run >= 3) {
            bytes.push_back(uint8_t(run + 125));
            bytes.push_back(screen[at]);
            at += run;
            continue;
        }
        // Bytes as they are, up to the next run of three.
        size_t literal = 0;
        while (at + literal < size && literal < 128) {
            const size_t i = at + literal;
            if (i + 2 < size && screen[i] == screen[i + 1] && screen[i] == screen[i + 2]) break;
            ++literal;
        }
        bytes.push_back(uint8_t(literal - 1));
        bytes.insert(bytes.end(), screen.begin() + long(at), screen.begin() + long(at + literal));
        at += literal;
    }
    bytes.shrink_to_fit();
    packed = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

DisplayState RunFrame::unpack() const {
    DisplayState display;
    static_cast<DisplaySettings&>(display) = settings;
    if (!packed) return display;
    const std::vector<uint8_t>& bytes = *packed;
    size_t out = 0;
    for (size_t at = 0; at < bytes.size() && out < display.screen.size();) {
        const uint8_t control = bytes[at++];
        if (control >= 128) {
            const size_t run = std::min<size_t>(control - 125, display.screen.size() - out);
            std::fill_n(display.screen.begin() + long(out), run, at < bytes.size() ? bytes[at] : 0);
            ++at;
            out += run;
        } else {
            const size_t literal = std::min({size_t(control) + 1, bytes.size() - at, display.screen.size() - out});
            std::copy_n(bytes.begin() + long(at), literal, display.screen.begin() + long(out));
            at += control + 1;
            out += literal;
        }
    }
    return display;
}

size_t RunRecord::frames_kept() const {
    size_t kept = 0;
    for (const std::deque<RunFrame>& frames : frames_) kept += frames.size();
    return kept;
}

RewindStep RunRecord::screen_before(uint64_t target) const {
    const uint64_t start = start_units();
    target = std::max(target, start);
    RewindStep result;
    result.units = target;
    // The kept screen nearest before the target, of whichever grid has one.
    for (int grid = 0; grid < kGrids; ++grid) {
        const uint64_t moment = grid_floor(target, start, kGrid[grid]);
        const RunFrame* frame = find_frame(frames_[grid], moment);
        if (!frame) continue;
        const uint64_t units = std::max(moment, std::min(grid_floor(target, start, kFineUnits), frame->last));
        if (!result.frame || units > result.units) {
            result.units = units;
            result.frame = frame;
        }
    }
    return result;
}

}  // namespace vorth
