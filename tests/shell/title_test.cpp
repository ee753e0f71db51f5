// title_test.cpp: the title sequence: the screen after the reveal, the dissolve and the 50 animation frames,
// and the frame arithmetic of title_frame.
#include <gtest/gtest.h>

#include <array>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "shell/shell.h"
#include "shell_fixture.h"

namespace {

using namespace vorth::testing;

// Keeps a copy of screen memory as it was when the introduction began right after the title animation: at
// its first printed text, or at the tick handler it installs before it leaves graphics mode, whichever
// comes first.
class ScreenAtFirstPrint : public RecordingHost {
public:
    std::array<uint8_t, 16384> screen{};
    bool seen = false;
    void keep(vorth::Machine& machine) {
        if (!seen) std::copy(machine.screen(), machine.screen() + 16384, screen.begin());
        seen = true;
    }
    void console(vorth::Machine& machine, std::string_view text) override {
        keep(machine);
        RecordingHost::console(machine, text);
    }
    void trace(vorth::Machine& machine, std::string_view event) override {
        if (event == "tick-install") keep(machine);
        RecordingHost::trace(machine, event);
    }
};

TEST(TitleSequence, EndsWithEverySpriteAtItsFrameOverTheTitlePicture) {
    GameMachine pc;
    const std::vector<uint8_t> sheet = decoded(pc, "kq_shp.cpr");
    std::vector<uint8_t> expected = decoded(pc, "kq_scr.cpr");
    // Each sprite k shows frame 4k + ((k + 2) mod 4): tile 220 + frame of the sheet, 4 bytes x 11 rows.
    const int16_t start[20][2] = {{16, 107},  {48, 107},  {80, 107}, {116, 107}, {148, 107}, {188, 107}, {220, 107},
                                  {256, 107}, {288, 107}, {16, 69},  {48, 63},   {64, 40},   {84, 21},   {116, 7},
                                  {152, 2},   {188, 7},   {220, 21}, {240, 40},  {256, 63},  {288, 70}};
    for (int k = 0; k < 20; ++k) {
        const int tile = 220 + 4 * k + (k + 2) % 4;
        const int sx = (tile % 20) * 16, sy = (tile / 20) * 11;
        for (int row = 0; row < 11; ++row)
            for (int b = 0; b < 4; ++b)
                expected[size_t(offset_of(start[k][0] + 4 * b, start[k][1] + row))] =
                    sheet[size_t(offset_of(sx + 4 * b, sy + row))];
    }

    ScreenAtFirstPrint host;
    vorth::MachineConfig config;
    config.directory = pc.directory;
    config.limit_seconds = 60;
    vorth::Machine machine(config, &host);
    machine.run([] { return vorth::main(0); });
    ASSERT_TRUE(host.seen);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; x += 4)
            ASSERT_EQ(host.screen[size_t(offset_of(x, y))], expected[size_t(offset_of(x, y))])
                << "pixel column " << x << " row " << y;
}

// Keeps a copy of screen memory each time the clock moves while the display is in graphics mode: the last
// copy is the graphics screen as it was when the program left it.
class LastGraphicsScreen : public RecordingHost {
public:
    std::array<uint8_t, 16384> screen{};
    void clock_advanced(vorth::Machine& machine) override {
        if (machine.video_mode() == 4) std::copy(machine.screen(), machine.screen() + 16384, screen.begin());
        RecordingHost::clock_advanced(machine);
    }
};

// Without "rnd.dat" the sequence stops right after the reveal: the screen then holds rows 0..119 of the
// first picture and nothing below, and the report names the title's own dissolve order.
TEST(TitleSequence, RevealsTheTopRowsOfTheFirstPictureThenLoadsRndDat) {
    GameMachine pc(60, {"rnd.dat"});
    const std::vector<uint8_t> sheet = decoded(pc, "kq_shp.cpr");
    LastGraphicsScreen host;
    host.keys.push_back({10, kKeySpace});
    vorth::MachineConfig config;
    config.directory = pc.directory;
    config.limit_seconds = 60;
    vorth::Machine machine(config, &host);
    EXPECT_EQ(machine.run([] { return vorth::main(0); }), 0);
    EXPECT_EQ(host.console_text.rfind("Error in accessing file RND.DAT\n", 0), 0u) << host.console_text;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; x += 4) {
            const size_t at = size_t(offset_of(x, y));
            ASSERT_EQ(host.screen[at], y < 120 ? sheet[at] : 0) << "pixel column " << x << " row " << y;
        }
}

TEST(TitleSequence, TitleFrameLoopsEachSpriteThroughItsFourFrames) {
    TestMachine pc;
    pc.run([] {
        reset_title_state();
        build_screen_tables();
        auto* sheet = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
        picture_a = sheet;
        title_sprites[0].frame = 3;
        title_sprites[1].frame = 7;
        title_sprites[19].frame = 79;
        title_frame();
        EXPECT_EQ(title_sprites[0].frame, 0);
        EXPECT_EQ(title_sprites[1].frame, 4);
        EXPECT_EQ(title_sprites[19].frame, 76);
        reset_title_state();
        for (int i = 0; i < 50; ++i) title_frame();
        for (int k = 0; k < 20; ++k) EXPECT_EQ(title_sprites[k].frame, 4 * k + (k + 2) % 4) << "sprite " << k;
    });
}

TEST(TitleSequence, TheAnimationIsSeen) {
    // Fifty frames of twenty tile copies last 0.5 to 2 s of virtual time.
    TestMachine pc;
    double animation_start = 0, animation_end = 0;
    pc.run([&] {
        build_screen_tables();
        reset_title_state();
        picture_a = static_cast<uint8_t*>(pc_farcalloc(kPictureBufferBytes));
        auto& machine = vorth::current_machine();
        animation_start = machine.now_seconds();
        for (int i = 0; i < 50; ++i) title_frame();
        animation_end = machine.now_seconds();
    });
    EXPECT_GE(animation_end - animation_start, 0.5);
    EXPECT_LE(animation_end - animation_start, 2.0);
}

}  // namespace
