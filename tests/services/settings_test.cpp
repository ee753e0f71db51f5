// settings_test.cpp: the settings file: its place, its values, a warning naming each line it cannot use,
// and writing it back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "services/settings.h"

namespace {

using namespace vorth;
namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir = fs::temp_directory_path() / ("vorth-settings-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(dir);
        file = dir / "vorth.conf";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    WindowSettings read(const std::string& text, std::vector<std::string>& warnings) {
        std::ofstream(file, std::ios::binary) << text;
        warnings.clear();
        return read_settings(file, warnings);
    }
    fs::path dir, file;
};

TEST_F(SettingsTest, ReadsEveryValueAndTheDefaultsForTheRest) {
    std::vector<std::string> warnings;
    EXPECT_EQ(read_settings(dir / "none.conf", warnings), WindowSettings{});
    EXPECT_TRUE(warnings.empty());

    const WindowSettings got = read("\xEF\xBB\xBF# mine\n[window]\nScale = 3\nfullscreen=YES ; inline comment\n\n"
                                    "sound = off\nvolume = 40\nlook = CRT\nresume = no\n",
                                    warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(got.scale, 3);
    EXPECT_TRUE(got.fullscreen);
    EXPECT_FALSE(got.sound);
    EXPECT_EQ(got.volume, 40);
    EXPECT_EQ(got.look, Look::crt);
    EXPECT_FALSE(got.resume);
    EXPECT_EQ(read("[window]\nvolume = 10\n", warnings), (WindowSettings{0, false, true, 10}));
}

TEST_F(SettingsTest, EachLineItCannotUseIsOneWarningNamingItAndTheRestStillCounts) {
    struct Case {
        std::string line;
        const char* warning;
    };
    const Case cases[] = {
        {"scale = 17", "scale needs a whole number from 0 to 16, not '17'"},
        {"scale = 2x", "not '2x'"},
        {"volume = -1", "volume needs a whole number from 0 to 100"},
        {"fullscreen = maybe", "fullscreen needs yes or no, not 'maybe'"},
        {"sound = yes # a comment needs ;", "sound needs yes or no"},
        {"look = round", "look needs sharp or crt, not 'round'"},
        {"resume = later", "resume needs yes or no, not 'later'"},
        {"colour = green", "unknown setting 'colour' in [window]"},
        {"just words", "not a setting (`name = value`): 'just words'"},
        {"[window", "not a setting"},
        {std::string(300, 'x'), "line too long"},
        {"\x1b[2J", "not a setting (`name = value`): '\\x1B[2J'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        std::vector<std::string> warnings;
        const WindowSettings got = read("[window]\nvolume = 50\n" + c.line + "\nscale = 2\n", warnings);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind(file.string() + ":3: ", 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        EXPECT_EQ(got.volume, 50);
        EXPECT_EQ(got.scale, 2);
    }
    std::vector<std::string> warnings;
    read("scale = 2\n[other]\nscale = 3\n", warnings);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find(":1: scale belongs under a section"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find(":3: unknown setting 'scale' in [other]"), std::string::npos) << warnings[1];
    // A folder where the file should be: one warning, the defaults.
    fs::create_directories(dir / "folder.conf");
    warnings.clear();
    EXPECT_EQ(read_settings(dir / "folder.conf", warnings), WindowSettings{});
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(SettingsTest, WrittenSettingsReadBackAndTheFolderIsMade) {
    const WindowSettings settings{4, true, false, 25, Look::crt, false};
    const fs::path nested = dir / "config" / "vorth" / "vorth.conf";
    std::string error;
    ASSERT_TRUE(write_settings(nested, settings, error)) << error;
    std::vector<std::string> warnings;
    EXPECT_EQ(read_settings(nested, warnings), settings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(fs::exists(nested.string() + ".new"));
    // A folder in the way is an error with its path.
    std::ofstream(dir / "blocked") << "";
    EXPECT_FALSE(write_settings(dir / "blocked" / "vorth.conf", settings, error));
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
}

TEST(SettingsFile, FollowsXdgConfigHomeThenHome) {
    const std::string saved_xdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    const std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(settings_file(), fs::path("/x/config/vorth/vorth.conf"));
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(settings_file(), fs::path("/home/p/.config/vorth/vorth.conf"));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(settings_file(), std::nullopt);
    if (!saved_xdg.empty()) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
