// run_record.h: a run kept as its start and the keys it received, so that it can be gone through again,
// free-running, up to any moment of it, and played on from there (rewind, and resume after a close).
//
// A run is a pure function of its start (the machine between runs, the directory's files) and of the key
// words that reached the BIOS buffer at their clock units. Going back to a moment is running the program
// again from the start with the keys before that moment: the host restores the machine (replay_to, or
// look_at to only see the moment), runs the program, and lets the record deliver the keys (advance, wait)
// until the clock reaches the moment; from there the host plays on as before and the keys that had come
// later are forgotten (or, after look_at, stops the run to show its screen).
//
// Files: while it replays, the machine reads every file the run has written as it was at that moment the
// first time through and keeps what it writes in memory; at the moment the directory is made to hold what
// the run had written up to there (Machine::settle_files). A replay writes no file a second time, and a
// rewind leaves nothing in the directory from the future it went back from.
//
// Screens: the record keeps the display of the run at the moments of five grids: every twentieth of a
// second for the last 3.2 s it went through, every fifth of a second for the last 12.8 s, every 3.2 s for
// the last 205 s, every 51.2 s for the last 55 minutes, every 819.2 s for the last 14.6 hours (64 screens
// each, packed in runs of equal bytes, a screen that comes back sharing its bytes:
// some 0.1 to 1 MiB in all), so that a rewind
// shows its steps without going through the run. That memory is bounded; only the keys grow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace vorth {

// A key word of a run and the clock unit at which it reached the BIOS buffer.
struct RecordedKey {
    uint64_t units;
    uint16_t word;

    bool operator==(const RecordedKey&) const = default;
};

// Everything a run can be rebuilt from: the machine's state at its start, its start clock, and the files
// it wrote as they were before.
struct RunStart {
    MachineStart machine;
    uint32_t start_hundredths = 0;  // the machine's configured start clock
    std::vector<FileBefore> files_before;

    bool operator==(const RunStart&) const = default;
};

// The display at the grid moments [first, last] of a run (the clock passed all of them at one step),
// its screen memory packed in runs (shared with a recent frame that shows the same).
struct RunFrame {
    uint64_t first = 0;
    uint64_t last = 0;
    DisplaySettings settings;
    std::shared_ptr<const std::vector<uint8_t>> packed;

    void pack(const DisplayState& display);
    DisplayState unpack() const;
};

// A step of a rewind: the moment it goes back to, and its screen when the record has it.
struct RewindStep {
    uint64_t units = 0;
    const RunFrame* frame = nullptr;  // null: the host goes through the run up to `units` (look_at) to see it
};

// FNV-1a over 64 bits of `size` bytes, going on from `hash` (a hash of several parts is the hash of each
// in turn, from the start): the fingerprints of a display and of the data files, the resume file's checksum.
constexpr uint64_t kFnvStart = 0xcbf29ce484222325ull;
inline uint64_t fnv1a(const void* data, size_t size, uint64_t hash = kFnvStart) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}
inline uint64_t fnv1a(std::string_view bytes, uint64_t hash = kFnvStart) {
    return fnv1a(bytes.data(), bytes.size(), hash);
}

// A fingerprint of a display: mode, colours, cursor and screen memory (FNV-1a).
uint64_t display_fingerprint(const DisplayState& display);

class RunRecord {
public:
    // Before a run starts on `machine` (between runs): the machine's state now is the run's start, and its
    // list of files written starts empty.
    void begin(Machine& machine);
    bool begun() const { return begun_; }
    // The run's start, and the keys it has received, as they stand now.
    RunStart start(const Machine& machine) const;
    uint64_t start_units() const { return start_.machine.clock_units; }
    std::vector<RecordedKey> keys(const Machine& machine) const;

    // Sets the machine, whose run has ended (or been stopped), up to go through the run again up to
    // `moment` (no earlier than the run's start) and play on: the keys and screens after the moment are
    // forgotten; the machine is put back at the start and replays its files. The host then runs the
    // program again and calls advance() from clock_advanced and wait() from wait_for_input until one
    // returns true.
    void replay_to(Machine& machine, uint64_t moment);
    // The same for a run kept elsewhere (a resume file): the machine, between runs, takes the given start.
    // Its list of files is taken for what the replay reads, but at the moment only the files the replay
    // wrote are written, nothing is removed, and the files it never opened for writing leave the list.
    void replay_to(Machine& machine, const RunStart& start, std::vector<RecordedKey> keys, uint64_t moment);
    // As replay_to, but only to see the moment: the host stops the run when advance() or wait() says the
    // moment is reached, and the keys after it are kept for a later replay_to. The screens of the grid
    // moments before it are kept on the way.
    void look_at(Machine& machine, uint64_t moment);
    // For a run kept elsewhere: the replay must come to this screen at its moment. When it does not
    // (another build or other data runs the keys differently), advance() still ends the replay, but the
    // directory is left as it is and mismatched() is true: the host sets the run aside. (So does a run
    // that ends before its moment, after which replaying() is still true.)
    void expect_display(uint64_t fingerprint) { expected_display_ = fingerprint; }
    bool mismatched() const { return mismatched_; }
    bool replaying() const { return replaying_; }
    uint64_t moment() const { return moment_; }
    // From clock_advanced while replaying: puts the due keys into the buffer. True once the clock has
    // reached the moment: the replay is over, the directory holds the files of the moment, and the host
    // plays on (or stops, after look_at). A file that could not be restored is named in settle_error().
    bool advance(Machine& machine);
    // From wait_for_input while replaying: the clock runs on to the next key or to the moment. True when
    // this call ended the replay (not when the clock_advanced it caused did, whose advance() said so).
    bool wait(Machine& machine);
    const std::string& settle_error() const { return settle_error_; }

    // From clock_advanced, live and replaying: keeps the display at the grid moments. One comparison
    // unless a grid moment has been passed.
    void observe(const Machine& machine) {
        if (machine.now_units() >= next_frame_units_) capture(machine);
    }
    // The kept screen of the latest grid moment at or before `target` (no earlier than the run's start), and
    // that moment; with no frame (the moment is `target`) when the record keeps none there: the host then
    // goes through the run to see it.
    RewindStep screen_before(uint64_t target) const;
    // The screen at a grid moment, when the record has it.
    const RunFrame* frame_at(uint64_t units) const;
    // How many screens the record keeps now (at most 320), and their bytes.
    size_t frames_kept() const;
    size_t frame_bytes() const;

private:
    void prepare(Machine& machine, const RunStart& start, uint64_t moment);
    bool finish(Machine& machine);
    void capture(const Machine& machine);
    void share_packed(RunFrame& frame) const;
    void forget_frames_after(uint64_t units);

    bool begun_ = false;
    RunStart start_;
    // Until a rewind, the machine's own list of received keys is the run's; from then on the record keeps
    // the whole list (a look_at replays only the keys before its moment).
    bool live_ = true;
    std::vector<RecordedKey> keys_;
    bool replaying_ = false;
    bool playing_on_ = false;  // replay_to, not look_at
    uint64_t moment_ = 0;
    uint64_t replay_end_ = 0;  // how many of keys_ the replay delivers
    size_t next_key_ = 0;
    std::string settle_error_;
    std::optional<uint64_t> expected_display_;
    bool mismatched_ = false;
    // The replay under way is of a run kept elsewhere (a resume file), whose list of files is not trusted.
    bool kept_elsewhere_ = false;

    // The screens of each grid, oldest first, and the next grid moment of each that the clock will pass.
    static constexpr int kGrids = 5;
    std::deque<RunFrame> frames_[kGrids];
    uint64_t next_grid_units_[kGrids] = {};
    uint64_t next_frame_units_ = 0;  // the soonest of next_grid_units_
    uint64_t keep_from_units_ = 0;   // a replay keeps the screens of the grid moments before this one
};

}  // namespace vorth
