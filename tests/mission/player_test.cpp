// player_test.cpp: the whole mission played through the headless machine as a person would: three targets
// shot in the sight with Space, the grid held in the zone, and the pass seen from every side.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "graphics/graphics.h"
#include "mission_fixture.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace {

using vorth::Machine;
using vorth::testing::kWordDown;
using vorth::testing::kWordEnter;
using vorth::testing::kWordLetterS;
using vorth::testing::MissionMachine;
using vorth::testing::Player;

// The player, with the state checked on every view the player looks at.
struct CheckingPlayer {
    Player player;
    int bad_views = 0;
    int landing_views = 0;
    void operator()(Machine& machine) {
        const MissionState& s = mission_state;
        if (s.targets_destroyed < 3) {
            if (s.view_x < 0 || s.view_x > 316 || s.view_x % 4 != 0 || s.view_y < 0 || s.view_y > 199) ++bad_views;
            if (s.target_x < 0 || s.target_x > 319 || s.target_y < 0 || s.target_y > 199) ++bad_views;
        } else {
            ++landing_views;
            if (s.view_y < 0 || s.view_y > 134 || s.view_x < 0 || s.view_x > 319) ++bad_views;
        }
        player(machine);
    }
};

// Bytes of the view window's screen rows that are not colour 0, outside the two text lines.
int lit_window_bytes(const Machine& machine) {
    int lit = 0;
    for (int y = 6; y < 72; ++y) {
        if (y >= 32 && y < 48) continue;
        const int offset = (y % 2) * 8192 + (y / 2) * 80;
        for (int b = 20; b < 58; ++b) lit += machine.screen()[offset + b] != 0;
    }
    return lit;
}

TEST(Player, ShootsThreeTargetsHoldsTheGridAndPasses) {
    MissionMachine pc;
    {
        std::ofstream old(pc.directory / "RUZ.001");
        old << "an older qualification";
    }
    CheckingPlayer checker;
    pc.host.on_view = [&](Machine& m) { checker(m); };
    pc.key_at(0.5, kWordLetterS);
    const int code = pc.run_main(3);

    EXPECT_EQ(code, 1);
    EXPECT_EQ(pc.machine.video_mode(), 4);
    EXPECT_EQ(mission_state.mission_passed, 1);
    EXPECT_EQ(mission_state.targets_destroyed, 3);
    EXPECT_EQ(mission_state.hidden_sequence_state, 0);
    EXPECT_GE(mission_state.shield_level, 0);
    EXPECT_EQ(checker.player.shots_fired, 3) << "every shot fired at a locked target destroys it";
    EXPECT_GE(checker.landing_views, 79);
    EXPECT_EQ(checker.bad_views, 0);
    ASSERT_TRUE(std::filesystem::exists(pc.directory / "RUZ.001"));
    EXPECT_EQ(std::filesystem::file_size(pc.directory / "RUZ.001"), 0u);

    const std::string& console = pc.host.console_text;
    const auto grid = console.find("Center AutolanderGrid");
    ASSERT_NE(grid, std::string::npos) << console;
    EXPECT_EQ(console.substr(console.size() - 16), " Loading Menu...");
    EXPECT_EQ(lit_window_bytes(pc.machine), 0) << "the view window is cleared for the message";
    // The tick handler was taken out before the program ended, the speaker silent.
    const auto& events = pc.host.events;
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), "exit 1");
    const auto last_remove = std::find(events.rbegin(), events.rend(), "tick-remove");
    const auto last_install = std::find(events.rbegin(), events.rend(), "tick-install");
    EXPECT_LT(last_remove - events.rbegin(), last_install - events.rbegin());
    EXPECT_FALSE(pc.machine.speaker_on());
}

TEST(Player, MenuEntryPassesAndEndsWithFour) {
    MissionMachine pc;
    Player player;
    pc.host.on_view = [&](Machine& m) { player(m); };
    pc.key_at(4.0, kWordDown);
    pc.key_at(4.5, kWordDown);
    pc.key_at(5.0, kWordEnter);
    pc.key_at(8.0, kWordLetterS);
    EXPECT_EQ(pc.run_main(1), 4);
    EXPECT_EQ(mission_state.mission_passed, 1);
    EXPECT_NE(pc.host.console_text.find("Loading Training Mission..."), std::string::npos);
    EXPECT_EQ(pc.host.console_text.substr(pc.host.console_text.size() - 16), " Loading Menu...");
    EXPECT_EQ(std::filesystem::file_size(pc.directory / "RUZ.001"), 0u);
}

TEST(Player, TrainingMissionReturnsOneWhenPassed) {
    MissionMachine pc;
    Player player;
    pc.host.on_view = [&](Machine& m) { player(m); };
    pc.key_at(0.5, kWordLetterS);
    int result = 0;
    pc.machine.run([&] {
        const PcInterruptHandler bios = pc_get_tick_vector();
        reset_graphics_state();
        reset_sound_state();
        reset_mission_state();
        build_screen_tables();
        for (uint8_t** buffer : {&picture_a, &picture_b, &picture_c, &picture_d})
            *buffer = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
        result = training_mission();
        // Everything the mission held is freed, and the tick handler is out.
        EXPECT_EQ(cockpit_file, nullptr);
        EXPECT_EQ(base_b_file, nullptr);
        EXPECT_EQ(pc_get_tick_vector(), bios);
        return 0;
    });
    EXPECT_EQ(result, 1);
}

// Plays the mission in-process and returns the keys it received as a key script.
std::string passing_key_script() {
    MissionMachine pc;
    Player player;
    pc.host.on_view = [&](Machine& m) { player(m); };
    pc.key_at(0.5, kWordLetterS);
    EXPECT_EQ(pc.run_main(3), 1);
    return vorth::testing::received_key_script(pc.machine);
}

TEST(Player, KeysOfAPassReplayHeadlessToThePass) {
    MissionMachine pc;  // only its directory, with the data files
    {
        std::ofstream script(pc.directory / "pass.keys");
        script << passing_key_script();
    }
    EXPECT_EQ(vorth::testing::run_headless_vorth(pc.directory, "--keys pass.keys --console console.txt"), 1);
    std::ifstream console(pc.directory / "console.txt");
    const std::string text((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(text.size() - 16), " Loading Menu...");
    EXPECT_TRUE(std::filesystem::exists(pc.directory / "RUZ.001"));
}

TEST(Player, AQualificationFileThatCannotBeCreatedIsReportedOnStandardError) {
    MissionMachine pc;
    std::filesystem::create_directory(pc.directory / "RUZ.001");  // in the way of the file
    std::ofstream(pc.directory / "pass.keys") << passing_key_script();
    EXPECT_EQ(vorth::testing::run_headless_vorth(pc.directory, "--keys pass.keys --console console.txt"), 1);
    std::ifstream console(pc.directory / "console.txt");
    const std::string text((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(text.size() - 16), " Loading Menu...") << "the screen stays as it is";
    std::ifstream errors(pc.directory / "stderr.txt");
    const std::string warning((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_NE(warning.find("vorth: warning: could not create RUZ.001"), std::string::npos) << warning;
}

// Writes the golden replay's key script (run by hand after an intended change of the mission's play).
TEST(Player, DISABLED_WriteGoldenPassScript) {
    std::ofstream(std::filesystem::path(VORTH_SOURCE_DIR) / "tests" / "golden" / "mission_pass.keys")
        << "# A whole training mission passed at standard speed: three targets shot, the grid landed.\n"
        << passing_key_script();
}

}  // namespace
