// batch_loop.h: the session that `vorth` plays: the program run again and again on one machine, as the
// game's batch file runs it, until an exit code says the session is over.
#pragma once

#include <functional>

namespace vorth {

// Runs a program on the session's machine and returns its exit status (the program's code, or a host
// status such as kExitSessionClosed or kExitRunLimit).
using RunOnMachine = std::function<int(const std::function<int()>& program)>;

// The runs of the batch loop: the title and introduction, the menu, the main mission's notice.
enum class BatchRun { title = 0, menu = 1, notice = 2 };
// As RunOnMachine, told which run of the loop it is (a host that keeps a closed run names it so).
using RunBatchOnMachine = std::function<int(const std::function<int()>& program, BatchRun run)>;

// The batch loop: the program with no argument (title and introduction), then with one argument (the
// menu) again and again. Exit code 3 or 4 shows the menu again; 1 ends the session; 0 ends it (a file
// error was reported); 2 goes on to the main mission, which is not part of this program: a text screen
// says so and waits for a key, then the session ends. A closed window, the run limit or any other code
// ends it too. Returns the exit status for the `vorth` command: 0 after a normal end (quit, the main
// mission's notice, a closed window), 1 after a file error, the status itself otherwise.
// `program` is the game's entry, given the argument count (vorth::main; tests give their own).
int run_batch_loop(const RunOnMachine& run, const std::function<int(int argument_count)>& program);
// The same loop entered at `first` (a session taken up again where a closed one was): at the menu it
// goes on as after the menu's first run, at the notice as after the menu chose the main mission.
int run_batch_loop(const RunBatchOnMachine& run, const std::function<int(int argument_count)>& program,
                   BatchRun first = BatchRun::title);

// The text screen shown when the menu goes on to the main mission: mode 3, a message, a key to end.
int main_mission_notice();

}  // namespace vorth
