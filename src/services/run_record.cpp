// run_record.cpp: a run's start and keys, and going through the run again up to a moment.
#include "services/run_record.h"

#include <algorithm>

namespace vorth {

void RunRecord::begin(Machine& machine) {
    begun_ = true;
    replaying_ = false;
    start_.machine = machine.start_state();
    start_.start_hundredths = machine.config().start_hundredths;
    start_.files_before.clear();
    machine.set_files_before({});
}

RunStart RunRecord::start(const Machine& machine) const {
    RunStart start = start_;
    start.files_before = machine.files_before();
    return start;
}

std::vector<RecordedKey> RunRecord::keys(const Machine& machine) const {
    std::vector<RecordedKey> keys;
    const auto& received = machine.received_keys();
    for (size_t i = std::min(start_.machine.keys_received, received.size()); i < received.size(); ++i)
        keys.push_back({received[i].units, received[i].word});
    return keys;
}

void RunRecord::replay_to(Machine& machine, uint64_t moment) {
    std::vector<RecordedKey> kept = keys(machine);
    RunStart start = this->start(machine);
    replay_to(machine, start, std::move(kept), moment);
}

void RunRecord::replay_to(Machine& machine, const RunStart& start, std::vector<RecordedKey> keys, uint64_t moment) {
    begun_ = true;
    start_ = start;
    moment_ = std::max(moment, start.machine.clock_units);
    // A key at the moment itself came after it: the run plays on from the moment without it.
    std::erase_if(keys, [&](const RecordedKey& key) { return key.units >= moment_; });
    replay_keys_ = std::move(keys);
    next_key_ = 0;
    settle_error_.clear();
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
    replay_keys_.clear();
    machine.settle_files(settle_error_);
    return true;
}

bool RunRecord::advance(Machine& machine) {
    if (!replaying_) return false;
    const uint64_t now = machine.now_units();
    while (next_key_ < replay_keys_.size() && replay_keys_[next_key_].units <= now)
        machine.push_key(replay_keys_[next_key_++].word);
    return now >= moment_ ? finish(machine) : false;
}

bool RunRecord::wait(Machine& machine) {
    if (!replaying_) return false;
    const uint64_t next = next_key_ < replay_keys_.size() ? replay_keys_[next_key_].units : moment_;
    const uint64_t target = std::min(next, moment_);
    if (target > machine.now_units()) {
        // The clock_advanced of the jump delivers the key, or ends the replay (and has told the host so),
        // unless the wait is inside a tick.
        machine.advance_to_units(target);
        if (!replaying_) return false;
    }
    return advance(machine);
}

}  // namespace vorth
