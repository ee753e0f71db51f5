// tool_run.h: a program of the build run as its users run it, through the shell, in a directory.
#pragma once

#include <filesystem>
#include <string>

namespace vorth::testing {

// What a run gave: the exit status (-1 when the program did not exit) and its standard output and error.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs `program arguments` (the arguments as a shell would split them) in `directory`, its output kept in
// out.txt and err.txt there. In the sanitizer build a leak or a bad access ends a program with status 1
// too: a sanitizer's report on its standard error fails the test.
ToolRun run_tool(const std::filesystem::path& directory, const std::filesystem::path& program,
                 const std::string& arguments);

}  // namespace vorth::testing
