// golden_test.cpp: recorded key scripts replayed through the headless vorth, their traces compared line by
// line with the expected ones in tests/golden. After an intended change of timing, regenerate a trace with
//   cd build/data && ../vorth --headless --keys ../../tests/golden/NAME.keys --trace ../../tests/golden/NAME.trace -- ARGS
// (ARGS: "menu" for menu_walk, none for title_intro, "a b c" for mission_pass; with no "RUZ.001" left in
// build/data by a passed mission, which would change the menu's ending)
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell_fixture.h"

namespace {

using vorth::testing::read_text;

struct Golden {
    const char* name;
    const char* arguments;
    int status;
};

TEST(Golden, ReplayedScriptsGiveTheRecordedTraces) {
    const Golden cases[] = {{"menu_walk", "menu", 1}, {"title_intro", "", 3}, {"mission_pass", "a b c", 1}};
    const std::filesystem::path golden = std::filesystem::path(VORTH_SOURCE_DIR) / "tests" / "golden";
    for (const Golden& c : cases) {
        vorth::testing::GameMachine pc;  // a directory with the data files
        const auto trace = pc.directory / "trace.txt";
        const std::string command = "cd '" + pc.directory.string() +
                                    "' && '" VORTH_BUILD_DIR "/vorth' --headless --keys '" +
                                    (golden / (std::string(c.name) + ".keys")).string() + "' --trace '" +
                                    trace.string() + "' -- " + c.arguments + " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name;
        EXPECT_EQ(read_text(trace), read_text(golden / (std::string(c.name) + ".trace"))) << c.name;
    }
}

}  // namespace
