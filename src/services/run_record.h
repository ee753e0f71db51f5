// run_record.h: a run kept as its start and the keys it received, so that it can be gone through again,
// free-running, up to any moment of it, and played on from there (rewind, and resume after a close).
//
// A run is a pure function of its start (the machine between runs, the directory's files) and of the key
// words that reached the BIOS buffer at their clock units. Going back to a moment is running the program
// again from the start with the keys before that moment: the host restores the machine (replay_to), runs
// the program, and lets the record deliver the keys (advance, wait) until the clock reaches the moment;
// from there the host plays on as before and the keys that had come later are forgotten.
//
// Files: while it replays, the machine reads every file the run has written as it was at that moment the
// first time through and keeps what it writes in memory; at the moment the directory is made to hold what
// the run had written up to there (Machine::settle_files). A replay writes no file a second time, and a
// rewind leaves nothing in the directory from the future it went back from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace vorth {

// A key word of a run and the clock unit at which it reached the BIOS buffer.
struct RecordedKey {
    uint64_t units;
    uint16_t word;

    bool operator==(const RecordedKey&) const = default;
};

// Everything a run can be rebuilt from: the machine's state at its start, its start clock, the files it
// wrote as they were before, and its keys.
struct RunStart {
    MachineStart machine;
    uint32_t start_hundredths = 0;  // the machine's configured start clock
    std::vector<FileBefore> files_before;

    bool operator==(const RunStart&) const = default;
};

class RunRecord {
public:
    // Before a run starts on `machine` (between runs): the machine's state now is the run's start, and its
    // list of files written starts empty.
    void begin(Machine& machine);
    bool begun() const { return begun_; }
    // The run's start as it stands now: its files_before grow as the run writes files.
    RunStart start(const Machine& machine) const;
    uint64_t start_units() const { return start_.machine.clock_units; }
    // The keys the run has received so far.
    std::vector<RecordedKey> keys(const Machine& machine) const;

    // Sets the machine, whose run has ended (or been stopped), up to go through the run again up to
    // `moment` (no earlier than the run's start): the keys before it are kept, the later ones forgotten;
    // the machine is put back at the start and replays its files. The host then runs the program again
    // and calls advance() from clock_advanced and wait() from wait_for_input until one returns true.
    void replay_to(Machine& machine, uint64_t moment);
    // The same for a run kept elsewhere (a resume file): the machine, between runs, takes the given start.
    void replay_to(Machine& machine, const RunStart& start, std::vector<RecordedKey> keys, uint64_t moment);
    bool replaying() const { return replaying_; }
    uint64_t moment() const { return moment_; }
    // From clock_advanced while replaying: puts the due keys into the buffer. True once the clock has
    // reached the moment: the replay is over, the directory holds the files of the moment, and the host
    // plays on. A file that could not be restored is named in settle_error() (empty when all were).
    bool advance(Machine& machine);
    // From wait_for_input while replaying: the clock runs on to the next key or to the moment. True when
    // this call ended the replay (not when the clock_advanced it caused did, whose advance() said so).
    bool wait(Machine& machine);
    const std::string& settle_error() const { return settle_error_; }

private:
    bool finish(Machine& machine);

    bool begun_ = false;
    RunStart start_;
    bool replaying_ = false;
    uint64_t moment_ = 0;
    std::vector<RecordedKey> replay_keys_;
    size_t next_key_ = 0;
    std::string settle_error_;
};

}  // namespace vorth
