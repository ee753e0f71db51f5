// tool_run.cpp: a program of the build run through the shell.
#include "support/tool_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/test_machine.h"

namespace vorth::testing {

ToolRun run_tool(const std::filesystem::path& directory, const std::filesystem::path& program,
                 const std::string& arguments) {
    // The quotes keep a path with spaces whole, while the arguments stay bare for the shell to
    // split. The output names are relative, so they land in the directory that cd entered.
    const std::string command =
        "cd '" + directory.string() + "' && '" + program.string() + "' " + arguments + " > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_text(directory / "out.txt");
    run.err = read_text(directory / "err.txt");
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; the caller still gets the run.
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos)
        << program.filename().string() << " " << arguments << ": " << run.err;
    return run;
}

}  // namespace vorth::testing
