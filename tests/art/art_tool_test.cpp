// art_tool_test.cpp: vorth-art's command line as its users run it: the version, options with their values
// either way, the refusals with their reasons, and its exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_machine.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

class ArtTool : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = fs::path(VORTH_BUILD_DIR) / "vorth-art";
        if (!fs::exists(tool_)) GTEST_SKIP() << "vorth-art is not built";
    }

    // Runs the tool in the test's directory; its exit status, with its stdout and stderr in out_ and err_.
    int run(const std::string& arguments) {
        const vorth::testing::ToolRun result = vorth::testing::run_tool(dir(), tool_, arguments);
        out_ = result.out;
        err_ = result.err;
        return result.status;
    }
    const fs::path& dir() const { return machine_.directory; }

    vorth::testing::TestMachine machine_;  // only its fresh directory is used
    fs::path tool_;
    std::string out_, err_;
};

TEST_F(ArtTool, TakesOptionsEitherWayAndDashesAfterTheirEnd) {
    ASSERT_EQ(run("--previews-only --zoom=2 out"), 0) << err_;
    EXPECT_TRUE(fs::exists(dir() / "out" / "preview" / "zoom" / "menu1.png"));
    EXPECT_FALSE(fs::exists(dir() / "out" / "menu1.cpr"));
    ASSERT_EQ(run("--previews-only -- -odd"), 0) << err_;
    EXPECT_TRUE(fs::exists(dir() / "-odd" / "preview" / "menu1.png"));
    EXPECT_EQ(out_, "");
}

TEST_F(ArtTool, VersionHelpAndRefusals) {
    ASSERT_EQ(run("--version"), 0);
    EXPECT_EQ(out_, "vorth-art " VORTH_VERSION_TEXT "\n");
    ASSERT_EQ(run("--help"), 0);
    EXPECT_NE(out_.find("usage: vorth-art"), std::string::npos);
    std::ofstream(dir() / "file") << "";
    const struct {
        std::string arguments;
        int status;
        std::string message;
    } cases[] = {
        {"", 2, "no OUTDIR given"},
        {"-", 2, "OUTDIR is a folder of many files: - (standard output) cannot hold them"},
        {"--zoom 9 out", 2, "--zoom: needs a whole number from 1 to 8, not '9'"},
        {"--zoom", 2, "--zoom needs a value"},
        {"--bogus out", 2, "unknown option or argument: --bogus"},
        {"one two", 2, "unknown option or argument: two"},
        {"file/out", 1, "cannot create file/out/preview: Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run(c.arguments), c.status);
        EXPECT_NE(err_.find("vorth-art: " + c.message), std::string::npos) << err_;
    }
}

}  // namespace
