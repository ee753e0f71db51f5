// test_machine.h: a machine with a recording host, for running game code inside tests.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace vorth::testing {

// Records trace lines and console text, and feeds keys at given virtual times.
class RecordingHost : public MachineHost {
public:
    struct TimedKey {
        double seconds;
        uint16_t word;
    };
    std::deque<TimedKey> keys;        // keys still to come, in time order
    std::vector<std::string> traces;  // "SECONDS EVENT" lines
    std::vector<std::string> events;  // the events alone
    std::string console_text;
    std::vector<std::string> lost_files;  // "NAME: REASON" for each file the program could not create

    void clock_advanced(Machine& machine) override;
    void wait_for_input(Machine& machine) override;
    void trace(Machine& machine, std::string_view event) override;
    void console(Machine&, std::string_view text) override { console_text += text; }
    void file_not_created(Machine&, std::string_view name, std::string_view reason) override {
        lost_files.push_back(std::string(name) + ": " + std::string(reason));
    }
};

// A new, empty temporary directory named PREFIX-RANDOM-RANDOM.
std::filesystem::path fresh_directory(std::string_view prefix = "vorth-test");
// The configuration of a test machine in a directory, with a run limit and a start clock.
MachineConfig test_machine_config(const std::filesystem::path& directory, double limit_seconds,
                                  uint32_t start_hundredths);

// A machine in its own fresh temporary directory, with a recording host and a 600-second run limit.
class TestMachine {
public:
    explicit TestMachine(double limit_seconds = 600, uint32_t start_hundredths = 0);
    ~TestMachine();

    // Runs code on the machine as a program; returns its exit code (124 at the limit).
    int run(const std::function<void()>& body);
    int run_program(const std::function<int()>& program) { return machine.run(program); }
    // Queues a key press at a virtual time (seconds from the machine's start).
    void key_at(double seconds, uint16_t word) { host.keys.push_back({seconds, word}); }
    // Writes a file into the machine's directory.
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> read_file(const std::string& name) const;

    std::filesystem::path directory;
    RecordingHost host;
    Machine machine;
};

// A file's whole contents, byte for byte (empty when it cannot be read).
std::string read_text(const std::filesystem::path& path);

// Copies the program's data files from the data folder `from` into `to`, except those named in leave_out.
// Only the files the program reads: a qualification file or a screenshot that a run by hand left in the
// build's data folder stays out of the tests.
void copy_game_data(const std::filesystem::path& from, const std::filesystem::path& to,
                    std::initializer_list<std::string_view> leave_out = {});

}  // namespace vorth::testing
