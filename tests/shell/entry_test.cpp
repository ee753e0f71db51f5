// entry_test.cpp: the program entry: the argument count alone chooses the run mode.
#include <gtest/gtest.h>

#include "shell/shell.h"
#include "shell_fixture.h"

namespace {

using namespace vorth::testing;

// With the first title picture and the first menu picture missing, the report tells which run mode began:
// only no arguments reach the title, only one the menu; two start the introduction at once and three the
// training mission, neither touching the title or the menu pictures.
TEST(RunModes, TheArgumentCountChoosesTheRunMode) {
    struct Case {
        int arguments;
        const char* reported;  // the missing file the run mode reports, or null
    };
    const Case cases[] = {{0, "kq_shp.cpr"}, {1, "menu1.cpr"}, {2, nullptr}, {3, nullptr}};
    for (const Case& c : cases) {
        GameMachine pc(20, {"kq_shp.cpr", "menu1.cpr"});
        pc.key_at(5, kKeySpace);
        const int code = pc.run_program([&] { return vorth::main(c.arguments); });
        const std::string& console = pc.host.console_text;
        if (c.reported) {
            EXPECT_EQ(code, 0) << c.arguments << " arguments";
            EXPECT_EQ(console.rfind(std::string("Error in accessing file ") + c.reported + "\n", 0), 0u) << console;
        } else {
            EXPECT_EQ(console.find("Error in accessing file"), std::string::npos)
                << c.arguments << " arguments: " << console;
        }
    }
}

}  // namespace
