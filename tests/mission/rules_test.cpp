// rules_test.cpp: the mission's rules one at a time on a machine with the sprite sheet: the view's wrap, the
// relative position on the torus, the target's moves and wrap, the lock, the first target, the cockpit's
// animation steps, the shots taken, the shake and the landing zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "graphics/graphics.h"
#include "mission_fixture.h"
#include "picture/picture.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace {

using vorth::testing::MissionMachine;

// Runs body on a fresh machine after the mission's set-up of its sheet and shapes, in graphics mode with a
// black screen; returns the exit code.
int with_mission(const std::function<void()>& body, MissionMachine* machine = nullptr) {
    MissionMachine own;
    MissionMachine& pc = machine ? *machine : own;
    return pc.machine.run([&] {
        reset_graphics_state();
        reset_sound_state();
        reset_mission_state();
        build_screen_tables();
        for (uint8_t** buffer : {&picture_a, &picture_b, &picture_c, &picture_d})
            *buffer = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
        cockpit_image = picture_a;
        sprite_sheet = picture_b;
        background_a = picture_c;
        background_b = picture_d;
        load_file("shps.cpr", &sheet_file);
        uncompress(sheet_file, sprite_sheet);
        set_video_mode(4);
        register_mission_sprites();
        view_shape_a = register_shape(background_a, 80, 80, kViewBytes, kViewRows);
        view_shape_b = register_shape(background_b, 80, 80, kViewBytes, kViewRows);
        body();
        return 0;
    });
}

MissionState& s = mission_state;

TEST(View, WrapsByTheTorusInFourPixelSteps) {
    struct Case {
        int16_t x, y, key, want_x, want_y;
    };
    const Case cases[] = {
        {316, 80, 77, 0, 80},   // Right from the last column
        {0, 80, 75, 316, 80},   // Left from column 0
        {80, 196, 80, 80, 0},   // Down from the last row step
        {80, 0, '8', 80, 196},  // keypad 8 from row 0
        {0, 0, '7', 316, 196},  // Home from the corner
        {316, 196, 81, 0, 0},   // PgDn from the far corner
    };
    with_mission([&] {
        for (const Case& c : cases) {
            s.view_x = c.x;
            s.view_y = c.y;
            EXPECT_EQ(steer_view(c.key), 1);
            wrap_view();
            EXPECT_EQ(s.view_x, c.want_x) << c.x << "," << c.y << " key " << c.key;
            EXPECT_EQ(s.view_y, c.want_y) << c.x << "," << c.y << " key " << c.key;
        }
        // Keys that are not movement keys move nothing.
        for (const int key : {int('5'), int('a'), 32, 27, int('p'), 83}) EXPECT_EQ(steer_view(int16_t(key)), 0) << key;
    });
}

TEST(Target, RelativePositionOnTheTorus) {
    struct Case {
        int16_t view_x, view_y, x, y, want_x, want_y, in_view;
    };
    const Case cases[] = {
        {0, 0, 300, 10, 300, 10, 0},    // its right part wraps into the window, yet it counts as out
        {200, 0, 10, 10, 130, 10, 1},   // window wraps (ex = 32): a column left of the wrap
        {200, 0, 100, 10, 219, 10, 0},  // between the window's end and its start
        {80, 150, 80, 10, 0, 60, 1},    // rows wrap (ey = 16): row 10 lies 60 rows in
        {80, 150, 80, 100, 0, 149, 0}, {80, 80, 52, 65, -28, -15, 1},  // just touching the window's corner
        {80, 80, 51, 65, -29, -15, 0},
    };
    with_mission([&] {
        for (const Case& c : cases) {
            s.view_x = c.view_x;
            s.view_y = c.view_y;
            s.target_x = c.x;
            s.target_y = c.y;
            track_target();
            EXPECT_EQ(s.relative_x, c.want_x) << c.view_x << " " << c.x;
            EXPECT_EQ(s.relative_y, c.want_y) << c.view_y << " " << c.y;
            EXPECT_EQ(s.target_in_view, c.in_view) << c.view_x << " " << c.x;
        }
    });
}

TEST(Target, LockedWithinFifteenColumnsAndFourRowsOfTheSight) {
    struct Case {
        int16_t dx, dy, locked;
    };
    const Case cases[] = {{0, 0, 1}, {15, 4, 1}, {-15, -4, 1}, {16, 0, 0}, {-16, 0, 0}, {0, 5, 0}, {0, -5, 0}};
    with_mission([&] {
        for (const Case& c : cases) {
            s.view_x = 80;
            s.view_y = 80;
            s.target_x = int16_t(80 + 59 + c.dx);
            s.target_y = int16_t(80 + 26 + c.dy);
            track_target();
            EXPECT_EQ(s.target_locked, c.locked) << c.dx << "," << c.dy;
        }
    });
}

// Where move_target takes a target from (x, y) with the view at (vx, vy), over many random numbers.
std::set<std::pair<int, int>> moves_from(int16_t vx, int16_t vy, int16_t x, int16_t y, int16_t chase) {
    std::set<std::pair<int, int>> seen;
    with_mission([&] {
        spawn_target();
        for (int i = 0; i < 200; ++i) {
            s.view_x = vx;
            s.view_y = vy;
            s.target_x = x;
            s.target_y = y;
            s.target_chase_chance = chase;
            move_target();
            seen.insert({s.target_x, s.target_y});
        }
    });
    return seen;
}

TEST(Target, HomingStepsTowardTheViewCentreAndMovesLeftOrUpWhenLevel) {
    using Moves = std::set<std::pair<int, int>>;
    // Always homing. Home point level with the target: left and up, by 4 or 8; row 4 - 8 wraps to 195.
    EXPECT_EQ(moves_from(239, 171, 316, 4, 99), (Moves{{312, 0}, {312, 195}, {308, 0}, {308, 195}}));
    // Home point right of and below: 316 + 4 and + 8 wrap by 319 to 1 and 5, 196 + 4 and + 8 by 199.
    EXPECT_EQ(moves_from(242, 166, 316, 196, 99), (Moves{{1, 1}, {1, 5}, {5, 1}, {5, 5}}));
    // Never homing: a jitter of -8, -4, 4 or 8 on each axis, never 0.
    std::set<int> dxs, dys;
    for (const auto& [x, y] : moves_from(0, 0, 100, 100, -1)) {
        dxs.insert(x - 100);
        dys.insert(y - 100);
    }
    EXPECT_EQ(dxs, (std::set<int>{-8, -4, 4, 8}));
    EXPECT_EQ(dys, (std::set<int>{-8, -4, 4, 8}));
}

TEST(Target, TheFirstTargetIsNeverPlacedInView) {
    for (uint16_t seed = 0; seed < 300; seed += 3) {
        with_mission([&] {
            pc_srand(seed);
            spawn_target();
            EXPECT_EQ(s.target_in_view, 0) << seed;
            EXPECT_FALSE(s.relative_x >= -28 && s.relative_x <= 180 && s.relative_y >= -15 && s.relative_y <= 81);
            EXPECT_EQ(s.target_x % 4, 0);
            EXPECT_LE(s.target_x, 284);
            EXPECT_LE(s.target_y, 183);
        });
    }
}

// Screen bytes that are not 0 in a rectangle of pixels.
int lit_bytes(int x, int y, int width, int height) {
    int lit = 0;
    for (int row = y; row < y + height; ++row)
        for (int b = x / 4; b < (x + width + 3) / 4; ++b) lit += pc_screen_memory()[RowOffsetTable[row] + b] != 0;
    return lit;
}

TEST(Cockpit, TheFirstStepDrawsEveryInstrumentAndTheTwelfthNone) {
    with_mission([] {
        s.cockpit_tick = 0;
        animate_cockpit();  // n = 1
        for (const auto& [x, y, w, h] : std::initializer_list<std::array<int, 4>>{{40, 174, 24, 16},
                                                                                  {88, 82, 36, 16},
                                                                                  {196, 82, 36, 16},
                                                                                  {132, 155, 52, 20},
                                                                                  {100, 133, 16, 8},
                                                                                  {204, 133, 16, 8}})
            EXPECT_GT(lit_bytes(x, y, w, h), 0) << x << "," << y;
        EXPECT_EQ(s.monitor_idle_count, 1);
        set_video_mode(4);  // a black screen again
        s.cockpit_tick = 11;
        animate_cockpit();  // n = 12: a multiple of 3 and 4, and even
        EXPECT_EQ(lit_bytes(0, 0, 320, 200), 0);
        // The counter wraps and the steps go on.
        s.cockpit_tick = 32767;
        animate_cockpit();
        EXPECT_EQ(s.cockpit_tick, -32768);
    });
}

TEST(Cockpit, APanelShownInvertedIsRestoredWhenTheTargetLeaves) {
    with_mission([] {
        s.target_in_view = 1;
        s.cockpit_tick = 0;
        animate_cockpit();  // odd step in view: the panel inverts, the monitor shows contact
        EXPECT_EQ(s.indicator_flash_count, 1);
        EXPECT_EQ(lit_bytes(120, 109, 80, 15), 20 * 15) << "255 over black lights every byte";
        s.target_in_view = 0;
        animate_cockpit();  // even step, out of view: restored in the same call
        EXPECT_EQ(s.indicator_flash_count, 2);
        EXPECT_LT(lit_bytes(120, 109, 80, 15), 20 * 15);
    });
}

TEST(Cockpit, FourShotsLeaveGaugeZeroAndTheWarningTheFifthTerminates) {
    MissionMachine pc;
    int16_t level_after_four = -9;
    const int code = with_mission(
        [&] {
            for (int i = 0; i < 4; ++i) player_hit();
            level_after_four = s.shield_level;
            // The shield gauge at level 0 is on the screen, as in the sheet.
            for (int row = 0; row < 32; ++row)
                for (int b = 0; b < 7; ++b)
                    ASSERT_EQ(pc_screen_memory()[RowOffsetTable[118 + row] + 16 + b],
                              sprite_sheet[RowOffsetTable[48 + row] + 48 + b]);
            set_video_mode(4);
            s.cockpit_tick = 0;
            animate_cockpit();  // odd: the warning bars and the note
            EXPECT_GT(lit_bytes(72, 12, 4, 54), 0);
            EXPECT_GT(lit_bytes(236, 12, 4, 54), 0);
            player_hit();
            ADD_FAILURE() << "the fifth shot returned";
        },
        &pc);
    EXPECT_EQ(level_after_four, 0);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(pc.machine.video_mode(), 3);
    // The warning note, A5, sounded after the four shots' sweeps.
    const auto& events = pc.host.events;
    EXPECT_NE(std::find(events.begin(), events.end(), "tone " + std::to_string(note_divisor(5 * 12 + 9))),
              events.end());
    const std::string& console = pc.host.console_text;
    EXPECT_NE(console.find(" You have Been   Terminated!  "), std::string::npos) << console;
}

TEST(Endings, ShakeStepsAndClamp) {
    with_mission([] {
        // Find random numbers that give the steps 16 and then 4.
        uint16_t seed = 0;
        for (;; ++seed) {
            pc_srand(seed);
            const int first = pc_rand() % 4, second = pc_rand() % 4;
            if (first == 3 && second == 0) break;
        }
        pc_srand(seed);
        int16_t x = 156, y = 39;
        shake_move(1, x, y);
        EXPECT_EQ(x, 160);
        EXPECT_EQ(y, 23);
        for (int i = 0; i < 50; ++i) {
            const int16_t step = random_shake_step();
            EXPECT_TRUE(step == 4 || step == 8 || step == 12 || step == 16) << step;
        }
        struct Case {
            int16_t x, y, want_x, want_y;
        };
        for (const Case& c : {Case{-4, -16, 0, 0}, Case{300, 190, 291, 176}, Case{291, 176, 291, 176}, Case{0, 0, 0, 0},
                              Case{150, 100, 150, 100}}) {
            int16_t cx = c.x, cy = c.y;
            clamp_shake(cx, cy);
            EXPECT_EQ(cx, c.want_x);
            EXPECT_EQ(cy, c.want_y);
        }
    });
}

TEST(Landing, TheZoneAroundTheGridsLastPlace) {
    struct Case {
        int16_t view_x, view_y, in_zone;
    };
    const Case cases[] = {{15, 51, 1}, {15, 97, 1},  {15, 74, 1},  {14, 51, 0}, {15, 50, 0},
                          {15, 98, 0}, {132, 97, 1}, {133, 97, 0}, {15, 134, 0}};
    with_mission([&] {
        s.grid_x = 132;
        s.grid_y = 97;
        for (const Case& c : cases) {
            s.view_x = c.view_x;
            s.view_y = c.view_y;
            track_grid();
            EXPECT_EQ(s.target_in_view, c.in_zone) << c.view_x << "," << c.view_y;
        }
    });
    // The path: 40 letters that end at (132, 97) from (60, 33).
    int x = 60, y = 33;
    for (const char* p = autolander_path; *p != 'E'; ++p) {
        x += *p == 'R' ? 8 : *p == 'L' ? -8 : 0;
        y += *p == 'D' ? 8 : *p == 'U' ? -8 : 0;
    }
    EXPECT_EQ(x, 132);
    EXPECT_EQ(y, 97);
}

}  // namespace
