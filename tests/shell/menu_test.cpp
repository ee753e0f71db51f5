// menu_test.cpp: the main menu run mode end to end: the keys that move the highlight, each entry's action
// and exit code, the qualification file and the missing-file report.
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "shell/shell.h"
#include "shell_fixture.h"

namespace {

using namespace vorth::testing;

// The menu has shown its pictures well before this (busy_delay(1000) and the dissolve take about a second).
constexpr double kMenuReady = 2.0;

struct MenuOutcome {
    int code;
    std::string console;
    uint8_t mode;
};

// The training entry's mission asks for the speed and then flies until Esc: its keys follow the menu's.
std::vector<uint16_t> then_leave_the_mission(std::vector<uint16_t> keys) {
    keys.push_back(kKeyLetterS);
    keys.push_back(kKeyEsc);
    return keys;
}

MenuOutcome run_menu(GameMachine& pc, std::vector<uint16_t> keys, int entry = -1) {
    if (entry == 2) keys = then_leave_the_mission(keys);
    double at = kMenuReady;
    for (uint16_t word : keys) {
        pc.key_at(at, word);
        at += 0.5;
    }
    const int code = pc.run_program([] { return vorth::main(1); });
    return {code, pc.host.console_text, pc.machine.video_mode()};
}

// The text each entry's action prints first; entry 3 prints nothing.
const char* const kEntryText[5] = {"Loading Introduction...", "Loading Instructions...", "Loading Training Mission...",
                                   "", "Quitting Already!\n"};
const int kEntryCode[5] = {3, 3, 4, 2, 1};
// The display each entry leaves: the instructions page and the mission end in graphics mode.
const int kEntryMode[5] = {3, 4, 4, 4, 3};

TEST(MainMenu, EachEntryEndsWithItsExitCodeAndText) {
    for (int entry : {0, 1, 2, 4}) {
        GameMachine pc;
        std::vector<uint16_t> keys(size_t(entry), kKeyDown);
        keys.push_back(kKeyEnter);
        if (entry <= 1) keys.push_back(kKeySpace);  // skips the text crawl, or leaves the instructions page
        const MenuOutcome out = run_menu(pc, keys, entry);
        EXPECT_EQ(out.code, kEntryCode[entry]) << "entry " << entry;
        EXPECT_EQ(out.console.rfind(kEntryText[entry], 0), 0u) << out.console;
        // Text mode after the introduction; the instructions page and the mission stay on the graphics screen.
        EXPECT_EQ(out.mode, kEntryMode[entry]) << "entry " << entry;
    }
}

TEST(MainMenu, SelectionWrapsAndEveryMoveKeyMoves) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        int entry;
    };
    const std::vector<Case> cases = {
        {"Up on entry 0 selects 4", {kKeyUp}, 4},
        {"Down on entry 4 selects 0", {kKeyUp, kKeyDown}, 0},
        {"'H' and 'P' move as Up and Down", {kKeyCapitalP, kKeyCapitalP, kKeyCapitalH}, 1},
        {"'2' and '8' move as Down and Up", {kKeyDigit2, kKeyDigit2, kKeyDigit2, kKeyDigit8}, 2},
        {"keypad 8 and 2 with NumLock on", {kKeyKeypad2, kKeyKeypad2, kKeyKeypad8, kKeyKeypad8, kKeyKeypad8}, 4},
        {"other keys are read and ignored", {kKeyLetterA, kKeySpace, kKeyDown, kKeyEsc}, 1},
    };
    for (const Case& c : cases) {
        GameMachine pc;
        std::vector<uint16_t> keys = c.keys;
        keys.push_back(kKeyEnter);
        if (c.entry <= 1) keys.push_back(kKeySpace);
        const MenuOutcome out = run_menu(pc, keys, c.entry);
        EXPECT_EQ(out.code, kEntryCode[c.entry]) << c.what;
        EXPECT_EQ(out.console.rfind(kEntryText[c.entry], 0), 0u) << c.what << ": " << out.console;
    }
}

TEST(MainMenu, MainMissionEntryNeedsTheQualificationFile) {
    // Without "RUZ.001" Enter on entry 3 changes nothing: the menu goes on blinking until the limit.
    {
        GameMachine pc(8);
        const MenuOutcome out = run_menu(pc, {kKeyUp, kKeyUp, kKeyEnter});
        EXPECT_EQ(out.code, vorth::kExitRunLimit);
        EXPECT_EQ(out.console, "");
        EXPECT_EQ(out.mode, 4);
        // The highlight still blinks on entry 3 after the Enter: Up then selects entry 2.
        GameMachine again(60);
        const MenuOutcome moved = run_menu(again, {kKeyUp, kKeyUp, kKeyEnter, kKeyUp, kKeyEnter}, 2);
        EXPECT_EQ(moved.code, 4);
    }
    // An empty "RUZ.001" qualifies: the menu ends with 2 in graphics mode, printing nothing.
    {
        GameMachine pc;
        pc.write_file("RUZ.001", {});
        const MenuOutcome out = run_menu(pc, {kKeyUp, kKeyUp, kKeyEnter});
        EXPECT_EQ(out.code, 2);
        EXPECT_EQ(out.console, "");
        EXPECT_EQ(out.mode, 4);
    }
}

TEST(MainMenu, TheHighlightIsOffWheneverTheMenuEnds) {
    GameMachine pc;
    pc.write_file("RUZ.001", {'x'});  // contents never matter
    std::vector<uint8_t> shown;
    pc.key_at(kMenuReady, kKeyUp);
    pc.key_at(kMenuReady + 0.3, kKeyUp);
    pc.key_at(kMenuReady + 0.6, kKeyEnter);
    const int code = pc.run_program([] { return vorth::main(1); });
    ASSERT_EQ(code, 2);
    // The screen ends as the menu picture, unmarked: decode menu2 the same way and compare.
    GameMachine reference;
    reference.run([&] {
        build_screen_tables();
        uint8_t* file = nullptr;
        load_file("menu2.cpr", &file);
        uint8_t* image = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
        uncompress(file, image);
        shown.assign(image, image + kImageBytes);
    });
    const uint8_t* screen = pc.machine.screen();
    for (int y = 0; y < 200; ++y)
        for (int b = 0; b < 80; ++b) {
            const int at = (y & 1) * 8192 + (y >> 1) * 80 + b;
            ASSERT_EQ(screen[at], shown[size_t(at)]) << "row " << y << " byte " << b;
        }
}

TEST(MainMenu, MissingFilesGiveTheReportAndExitCodeZero) {
    for (const char* missing : {"menu1.cpr", "menu2.cpr", "rnd2.dat"}) {
        GameMachine pc(60, {missing});
        pc.key_at(5, kKeySpace);
        const MenuOutcome out = run_menu(pc, {});
        EXPECT_EQ(out.code, 0) << missing;
        EXPECT_EQ(out.mode, 3) << missing;
        EXPECT_NE(out.console.find("Error in accessing file"), std::string::npos) << out.console;
        EXPECT_NE(out.console.find("Hit any key...\n"), std::string::npos) << out.console;
    }
    // The dissolve order is reported under its shown name.
    GameMachine pc(60, {"rnd2.dat"});
    pc.key_at(5, kKeySpace);
    const MenuOutcome out = run_menu(pc, {});
    EXPECT_NE(out.console.find("Error in accessing file RND2.DAT\n"), std::string::npos) << out.console;
}

}  // namespace
