// settings_test.cpp: the settings file: its place, its values, a warning naming each line it cannot use,
// and writing it back.
#include "services/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "services/key_script.h"
#include "support/small_disk.h"
#include "support/test_machine.h"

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
    PlayerSettings read(const std::string& text, std::vector<std::string>& warnings) {
        std::ofstream(file, std::ios::binary) << text;
        warnings.clear();
        return read_settings(file, warnings);
    }
    fs::path dir, file;
};

TEST_F(SettingsTest, ReadsEveryValueAndTheDefaultsForTheRest) {
    std::vector<std::string> warnings;
    EXPECT_EQ(read_settings(dir / "none.conf", warnings), PlayerSettings{});
    EXPECT_TRUE(warnings.empty());

    const PlayerSettings got = read(
        "\xEF\xBB\xBF# mine\n[window]\nScale = 3\nfullscreen=YES ; inline comment\n\n"
        "sound = off\nvolume = 40\nlook = CRT\nresume = no\nkeyboard = Position\nspeed = 70\n",
        warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(got.scale, 3);
    EXPECT_TRUE(got.fullscreen);
    EXPECT_FALSE(got.sound);
    EXPECT_EQ(got.volume, 40);
    EXPECT_EQ(got.look, Look::crt);
    EXPECT_FALSE(got.resume);
    EXPECT_EQ(got.keyboard, vorth::KeyboardMode::position);
    EXPECT_EQ(got.speed, 70);
    EXPECT_EQ(PlayerSettings{}.keyboard, vorth::KeyboardMode::layout);
    EXPECT_EQ(read("[window]\nvolume = 10\n", warnings), (PlayerSettings{0, false, true, 10}));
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
        {"keyboard = dvorak", "keyboard needs layout or position, not 'dvorak'"},
        {"speed = 5", "speed needs a whole number from 10 to 100, not '5'"},
        {"colour = green", "unknown setting 'colour' in [window]"},
        {"just words", "not a setting (`name = value`): 'just words'"},
        {"[window", "not a setting"},
        {std::string(300, 'x'), "line too long"},
        {"\x1b[2J", "not a setting (`name = value`): '\\x1B[2J'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        std::vector<std::string> warnings;
        const PlayerSettings got = read("[window]\nvolume = 50\n" + c.line + "\nscale = 2\n", warnings);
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
    EXPECT_EQ(read_settings(dir / "folder.conf", warnings), PlayerSettings{});
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(SettingsTest, WrittenSettingsReadBackAndTheFolderIsMade) {
    const PlayerSettings settings{4, true, false, 25, Look::crt, false};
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

using vorth::testing::read_text;

// A remembered setting changes its own line, or adds one to its section: every other line stays as the
// player wrote it.
TEST_F(SettingsTest, WritingBackChangesOnlyTheRememberedSettingsLine) {
    struct Case {
        const char* what;
        const char* before;
        void (*change)(PlayerSettings&);
        const char* after;
    };
    const auto fullscreen = [](PlayerSettings& s) { s.fullscreen = true; };
    const auto silence = [](PlayerSettings& s) { s.sound = false; };
    const Case cases[] = {
        {"its own line, indent and inline note kept",
         "# mine\n[window]\n  fullscreen =   no   ; F11 too\nscale=2\n[keys]\nfire = space\n", fullscreen,
         "# mine\n[window]\n  fullscreen =   yes   ; F11 too\nscale=2\n[keys]\nfire = space\n"},
        {"the name's case and a colon", "[Window]\nFullScreen: off\n", fullscreen, "[Window]\nFullScreen: yes\n"},
        {"the last of two lines, the one that counts",
         "[window]\nsound = yes\nsound = yes # not a comment\nsound = on\n", silence,
         "[window]\nsound = yes\nsound = yes # not a comment\nsound = no\n"},
        {"a line added after the section's last setting",
         "[window]\nscale = 2\n\n# about other things\n[other]\nx = 1\n", silence,
         "[window]\nscale = 2\nsound = no\n\n# about other things\n[other]\nx = 1\n"},
        {"a section added at the end", "; only notes\n[other]\nx = 1", silence,
         "; only notes\n[other]\nx = 1\n\n[window]\nsound = no\n"},
        {"Windows line ends", "[window]\r\nsound = yes\r\nvolume = 5\r\n", silence,
         "[window]\r\nsound = no\r\nvolume = 5\r\n"},
        {"an unchanged value is not written", "[window]\nsound =   yes\n", [](PlayerSettings&) {},
         "[window]\nsound =   yes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file, std::ios::binary) << c.before;
        std::vector<std::string> warnings;
        PlayerSettings settings = read_settings(file, warnings);
        c.change(settings);
        std::string error;
        ASSERT_TRUE(write_settings(file, settings, error)) << error;
        EXPECT_EQ(read_text(file), c.after);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file";
    }
}

// An indented line is a setting of its own, never a continuation of the line above, whatever blank leads
// it; a header may carry a note and blanks inside its brackets.
TEST_F(SettingsTest, IndentedLinesAreSettings) {
    for (const char* lead : {"  ", "\t", "\r", "\v", "\f", " \r\t"}) {
        SCOPED_TRACE(printable(lead));
        std::vector<std::string> warnings;
        const PlayerSettings got = read(std::string("[window]\n  sound = no\n") + lead + "volume = 30\n", warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        EXPECT_FALSE(got.sound);
        EXPECT_EQ(got.volume, 30);
    }
    for (const char* header : {"[window] ; a note", "[ window ]", "[Window]\t; note"}) {
        SCOPED_TRACE(header);
        std::vector<std::string> warnings;
        EXPECT_EQ(read(std::string(header) + "\nvolume = 30\n", warnings).volume, 30);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
}

// The writer changes the line the reader takes, found by the one parser they share: lines the reader
// never reads (too long, under a header it does not take) are left as they are, and the switch is
// remembered where it counts.
TEST_F(SettingsTest, TheWriterChangesTheLineTheReaderTakes) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const std::string nul(1, '\0');
    const std::string long_line = "sound = yes" + std::string(300, ' ') + "; long";
    const Case cases[] = {
        {"under [ window ]", "[ window ]\nsound = yes\n", "[ window ]\nsound = no\n"},
        {"a header with a note", "[window] ; note\nvolume = 5\n", "[window] ; note\nvolume = 5\nsound = no\n"},
        {"a header holding a NUL is no header", "[window]\nsound = yes\n[wi" + nul + "ndow]\nsound = on\n",
         "[window]\nsound = yes\n[wi" + nul + "ndow]\nsound = no\n"},
        {"a line too long is not read", "[window]\nsound = yes\n" + long_line + "\n",
         "[window]\nsound = no\n" + long_line + "\n"},
        {"a line led by CR is a setting", "[window]\nsound = yes\n\rsound = on\n",
         "[window]\nsound = yes\n\rsound = no\n"},
        {"a value up to a NUL", "[window]\nsound = yes" + nul + "junk\n", "[window]\nsound = no" + nul + "junk\n"},
        {"an empty value before a note", "[window]\nsound=  ; note\n", "[window]\nsound=  no ; note\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file, std::ios::binary) << c.before;
        std::string error;
        ASSERT_TRUE(write_setting(file, "sound", PlayerSettings{0, false, false, 100}, error)) << error;
        EXPECT_EQ(read_text(file), c.after);
        std::vector<std::string> warnings;
        EXPECT_FALSE(read_settings(file, warnings).sound) << "the switch is remembered";
    }
}

// A switch changes its own line in the file as it is on disk now: what the player edited while the game
// ran, or another window remembered, stays.
TEST_F(SettingsTest, ASwitchChangesOnlyItsOwnLine) {
    const PlayerSettings session{0, false, true, 70};  // as the session started
    std::ofstream(file) << "[window]\nvolume = 30\nscale = 2\nkeyboard = position\nsound = yes\n";
    PlayerSettings switched = session;
    switched.sound = false;
    std::string error;
    ASSERT_TRUE(write_setting(file, "sound", switched, error)) << error;
    EXPECT_EQ(read_text(file), "[window]\nvolume = 30\nscale = 2\nkeyboard = position\nsound = no\n");
    // Another window's switch of the look, then this one's of fullscreen: both stay.
    PlayerSettings other = session;
    other.look = Look::crt;
    ASSERT_TRUE(write_setting(file, "look", other, error)) << error;
    switched.fullscreen = true;
    ASSERT_TRUE(write_setting(file, "fullscreen", switched, error)) << error;
    std::vector<std::string> warnings;
    const PlayerSettings now = read_settings(file, warnings);
    EXPECT_EQ(now.look, Look::crt);
    EXPECT_TRUE(now.fullscreen);
    EXPECT_FALSE(now.sound);
    EXPECT_EQ(now.volume, 30);
    EXPECT_EQ(now.keyboard, KeyboardMode::position);
    EXPECT_FALSE(write_setting(file, "colour", switched, error));
}

// A settings file the player made read-only is theirs: a switch leaves it alone and says so.
TEST_F(SettingsTest, AReadOnlyFileIsLeftAlone) {
    const std::string mine = "[window]\nsound = yes\n";
    std::ofstream(file) << mine;
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string error;
    EXPECT_FALSE(write_setting(file, "sound", PlayerSettings{0, false, false, 100}, error));
    EXPECT_NE(error.find("is read-only: it is left as it is"), std::string::npos) << error;
    EXPECT_EQ(read_text(file), mine);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file";
}

// What may be planted at the settings file or beside it: the file is written through a link to its target,
// a link at the old temporary name is never touched, and what is not a regular file is left alone.
TEST_F(SettingsTest, WritingBackThroughLinksAndPastWhatIsPlanted) {
    const PlayerSettings silent{0, false, false, 100};
    std::string error;
    // vorth.conf kept with the player's dotfiles.
    fs::create_directories(dir / "dotfiles");
    std::ofstream(dir / "dotfiles" / "vorth.conf") << "[window] ; mine\n";
    fs::create_symlink("dotfiles/vorth.conf", file);
    ASSERT_TRUE(write_settings(file, silent, error)) << error;
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(read_text(dir / "dotfiles" / "vorth.conf"), "[window] ; mine\nsound = no\n");
    // A link planted as vorth.conf.new.
    fs::remove(file);
    std::ofstream(dir / "victim") << "precious";
    fs::create_symlink(dir / "victim", dir / "vorth.conf.new");
    ASSERT_TRUE(write_settings(file, silent, error)) << error;
    EXPECT_EQ(read_text(dir / "victim"), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / "vorth.conf.new"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    // A FIFO or a folder in its place: an error at once (no wait for a writer), nothing removed.
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(write_settings(file, silent, error));
    EXPECT_NE(error.find("not a file"), std::string::npos) << error;
    EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
}

// Only the first 64 KiB are read, with one warning; such a file is never written back.
TEST_F(SettingsTest, AHugeFileIsReadInPartAndLeftAlone) {
    struct Case {
        const char* what;
        std::string text;
        int volume;
    };
    const Case cases[] = {
        {"one 500 KB line", std::string(500000, 'x'), 100},
        {"settings, then 100 KB of comments", "[window]\nvolume = 7\n" + std::string(100000, '#') + "\n", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> warnings;
        EXPECT_EQ(read(c.text, warnings).volume, c.volume);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("only its first 64 KiB are read"), std::string::npos) << warnings[0];
        std::string error;
        EXPECT_FALSE(write_settings(file, PlayerSettings{0, true, true, 100}, error));
        EXPECT_NE(error.find("larger than 64 KiB"), std::string::npos) << error;
        EXPECT_EQ(read_text(file), c.text);
    }
}

TEST_F(SettingsTest, AFailedWriteLeavesTheOldFileWhole) {
    vorth::testing::SmallDisk disk(64);
    VORTH_NEED_SMALL_DISK(disk);
    const fs::path conf = disk.path() / "vorth.conf";
    const std::string mine = "# mine\n[window]\nsound = yes\n" + std::string(3000, '#') + "\n";
    std::ofstream(conf) << mine;
    disk.fill();
    std::string error;
    EXPECT_FALSE(write_settings(conf, PlayerSettings{0, false, false, 100}, error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(read_text(conf), mine);
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), fs::directory_iterator()), 2);
}

TEST(SettingsFile, FollowsXdgConfigHomeThenHome) {
    // Copied into strings because setenv may invalidate the pointer getenv returned. An unset
    // variable is saved as empty.
    const std::string saved_xdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    const std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(settings_file(), fs::path("/x/config/vorth/vorth.conf"));
    // A relative XDG_CONFIG_HOME is passed over, and the path is built from HOME and .config
    // instead.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(settings_file(), fs::path("/home/p/.config/vorth/vorth.conf"));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // With neither variable set there is no settings path at all, and callers must handle the
    // empty optional.
    EXPECT_EQ(settings_file(), std::nullopt);
    // The variable is unset at this point, so an empty saved value needs no action.
    if (!saved_xdg.empty()) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
