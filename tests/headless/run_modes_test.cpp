// run_modes_test.cpp: the program entry run in-process: the training run mode and repeated runs in one
// process starting from the same state.
#include <gtest/gtest.h>

#include "shell/shell.h"
#include "support/test_machine.h"

namespace {

using vorth::Machine;
using vorth::testing::TestMachine;

// Remembers where the cursor stood when the first text was printed.
class FirstPrintHost : public vorth::testing::RecordingHost {
public:
    int row = -1, column = -1;
    void console(Machine& machine, std::string_view text) override {
        if (row < 0) {
            row = machine.cursor_row();
            column = machine.cursor_column();
        }
        RecordingHost::console(machine, text);
    }
};

TEST(TrainingRunMode, LoadingLineOnTheBottomRowThenTheMission) {
    for (const int arguments : {3, 4, 9}) {
        FirstPrintHost host;
        vorth::MachineConfig config;
        config.directory = ".";
        config.limit_seconds = 10;
        Machine machine(config, &host);
        const int code = machine.run([arguments] { return vorth::main(arguments); });
        EXPECT_EQ(host.console_text.rfind("TRAINING MISSION: Loading...", 0), 0u) << host.console_text;
        EXPECT_EQ(host.row, 24);
        EXPECT_EQ(host.column, 0);
        // No data files here: the file-error report (0), or still at the speed question at the limit.
        EXPECT_TRUE(code == 0 || code == vorth::kExitRunLimit) << code;
        EXPECT_FALSE(machine.speaker_on());
    }
}

// The trace of one run mode in a fresh machine in its own directory.
std::vector<std::string> trace_of(int arguments) {
    TestMachine pc(10);
    const int code = pc.run_program([arguments] { return vorth::main(arguments); });
    auto traces = pc.host.traces;
    traces.push_back("status " + std::to_string(code));
    traces.push_back(pc.host.console_text);
    return traces;
}

TEST(RunModes, SameRunModeTwiceInOneProcessGivesIdenticalTraces) {
    for (const int arguments : {0, 1, 2, 3}) {
        const auto first = trace_of(arguments);
        // Other run modes in between leave nothing behind.
        for (const int other : {3, 2, 1, 0}) trace_of(other);
        EXPECT_EQ(trace_of(arguments), first) << arguments << " arguments";
    }
}

}  // namespace
