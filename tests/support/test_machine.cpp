// test_machine.cpp: the recording host and the test machine.
#include "support/test_machine.h"

#include <cstdio>
#include <fstream>
#include <random>

#include "services/game_directory.h"

namespace vorth::testing {

// Hands over each key whose time has come, from the front. The queue must be in time order,
// because a later key at the front holds back the ones behind it.
void RecordingHost::clock_advanced(Machine& machine) {
    while (!keys.empty() && keys.front().seconds <= machine.now_seconds()) {
        machine.push_key(keys.front().word);
        keys.pop_front();
    }
}

void RecordingHost::wait_for_input(Machine& machine) {
    if (keys.empty()) {
        MachineHost::wait_for_input(machine);
        return;
    }
    const auto target = uint64_t(keys.front().seconds * double(kPitHz * kUnitsPerCycle));
    // Only a time still ahead moves the clock; when it is not, due keys are pushed directly, with
    // no time passing.
    if (target > machine.now_units())
        machine.advance_to_units(target);
    else
        clock_advanced(machine);
}

// At 1.5 seconds the event "tone 12899" goes into traces as "1.500000 tone 12899" and into events
// as it stands, so a test can compare events without their times.
void RecordingHost::trace(Machine& machine, std::string_view event) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f ", machine.now_seconds());
    traces.push_back(stamp + std::string(event));
    events.emplace_back(event);
}

std::filesystem::path fresh_directory(std::string_view prefix) {
    std::random_device random;
    // Freshness rests on the two random numbers, because create_directories accepts a directory
    // that already exists.
    auto path = std::filesystem::temp_directory_path() /
                (std::string(prefix) + "-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path);
    return path;
}

MachineConfig test_machine_config(const std::filesystem::path& directory, double limit_seconds,
                                  uint32_t start_hundredths) {
    MachineConfig config;
    config.directory = directory;
    config.limit_seconds = limit_seconds;
    config.start_hundredths = start_hundredths;
    return config;
}

// Members are built in the order of their declaration: the directory and the host must exist
// before the machine, which is given both, and they outlive it on the way out.
TestMachine::TestMachine(double limit_seconds, uint32_t start_hundredths)
    : directory(fresh_directory()), machine(test_machine_config(directory, limit_seconds, start_hundredths), &host) {}

TestMachine::~TestMachine() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// A body that returns normally ends the program with code 0; another code has to come from the
// machine, as when the body calls pc_exit(7).
int TestMachine::run(const std::function<void()>& body) {
    return machine.run([&] {
        body();
        return 0;
    });
}

void TestMachine::write_file(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(directory / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void copy_game_data(const std::filesystem::path& from, const std::filesystem::path& to,
                    std::initializer_list<std::string_view> leave_out) {
    for (const std::string_view name : kDataFiles) {
        bool skip = false;
        // Names must match an entry of kDataFiles exactly; any other name in leave_out has no
        // effect.
        for (const std::string_view left : leave_out) skip = skip || name == left;
        if (!skip) std::filesystem::copy_file(from / name, to / name);
    }
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> TestMachine::read_file(const std::string& name) const {
    std::ifstream in(directory / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vorth::testing
