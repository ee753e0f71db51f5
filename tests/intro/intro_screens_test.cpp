// intro_screens_test.cpp: the introduction run in-process, watched as it draws: the screen at the end of
// the animation and at the yes/no prompt against the pieces the program places there, the laser's seven
// shots, the pace of the crawl, and the light steps after the answer.
#include <gtest/gtest.h>

#include <array>

#include "intro/intro.h"
#include "intro_fixture.h"
#include "shell/shell.h"

namespace {

using namespace vorth::testing;
using Screen = std::array<uint8_t, 16384>;

int pixel(const uint8_t* image, int x, int y) { return (image[offset_of(x, y)] >> (6 - 2 * (x % 4))) & 3; }
void set_pixel(uint8_t* image, int x, int y, int colour) {
    uint8_t& byte = image[offset_of(x, y)];
    const int shift = 6 - 2 * (x % 4);
    byte = uint8_t((byte & ~(3 << shift)) | colour << shift);
}
// A rectangle of w bytes (4 w pixels) x h rows from (sx, sy) of source to (tx, ty) of target; the source
// is read in whole bytes, from byte column sx / 4.
void paste(const std::vector<uint8_t>& source, int sx, int sy, uint8_t* target, int tx, int ty, int w, int h) {
    sx -= sx % 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 4 * w; ++x)
            if (tx + x < 320 && ty + y < 200) set_pixel(target, tx + x, ty + y, pixel(source.data(), sx + x, sy + y));
}

// Watches the run: the last graphics screen, and on every clock move whether the laser row is lit.
class WatchingHost : public RecordingHost {
public:
    Screen last_graphics{};
    int beams_drawn = 0, beams_erased = 0;
    bool beam_lit = false;
    std::function<void(vorth::Machine&)> each_move;

    void clock_advanced(vorth::Machine& machine) override {
        if (machine.video_mode() == 4) {
            std::copy(machine.screen(), machine.screen() + 16384, last_graphics.begin());
            // The laser: colour 2 all along row 71 from column 110 to 227 (the hit frames begin at 228).
            bool lit = true;
            for (int x = 110; x < 228 && lit; ++x) lit = pixel(machine.screen(), x, 71) == 2;
            if (lit && !beam_lit) ++beams_drawn;
            if (!lit && beam_lit) ++beams_erased;
            beam_lit = lit;
        }
        if (each_move) each_move(machine);
        RecordingHost::clock_advanced(machine);
    }
};

class IntroScreens : public ::testing::Test {
protected:
    // Runs the introduction run mode with the keys given, on the watching host.
    int run(std::initializer_list<std::pair<double, uint16_t>> keys, double limit = 60) {
        for (const auto& [at, word] : keys) host.keys.push_back({at, word});
        vorth::MachineConfig config;
        config.directory = pc.directory;
        config.limit_seconds = limit;
        machine.emplace(config, &host);
        return machine->run([] { return vorth::main(2); });
    }
    GameMachine pc;
    WatchingHost host;
    std::optional<vorth::Machine> machine;
};

TEST_F(IntroScreens, TheAnimationEndsWithEveryPieceInPlaceAndTheLaserFiredSevenTimes) {
    const std::vector<uint8_t> background = decoded(pc, "teskvrth.cpr");
    const std::vector<uint8_t> sheet = decoded(pc, "vorthin.cpr");
    EXPECT_EQ(run({{2, kKeyEsc}}), 3);
    // Step 3 runs once on its own and once in each of the six caption repeats: the line is drawn before
    // each run and erased by its first frame.
    EXPECT_EQ(host.beams_drawn, 7);
    EXPECT_EQ(host.beams_erased, 7);

    std::vector<uint8_t> expected = background;
    uint8_t* e = expected.data();
    paste(sheet, 0, 1, e, 98, 110, 27, 32);                   // the banner, open: its left part...
    paste(sheet, 106, 1, e, 202, 110, 27, 32);                // ...and its right part (from byte column 26)
    paste(sheet, 0, 55, e, 106, 94, 52, 16);                  // the plate risen above it
    paste(sheet, 0, 72, e, 98, 142, 52, 11);                  // the scroll unrolled below it
    paste(sheet, 212, 46, e, 130, 68, 26, 9);                 // the last caption
    for (int x = 110; x <= 232; ++x) set_pixel(e, x, 71, 0);  // the last shot's line, erased
    paste(sheet, 192, 34, e, 228, 61, 5, 22);                 // the hit's last frame
    paste(sheet, 0, 83, e, 0, 192, 80, 8);                    // the strip risen from the bottom edge
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(pixel(host.last_graphics.data(), x, y), pixel(e, x, y)) << "pixel " << x << ", " << y;
}

TEST_F(IntroScreens, ASkipBeforeTheTextPagesAreDecodedLeavesTheAnimationsScreen) {
    ASSERT_EQ(run({{2, kKeyEsc}}), 3);
    const Screen skipped_at_once = host.last_graphics;
    // S, then Esc: the poll after the animation takes only the S; the crawl's first poll, after loading
    // the frame picture, takes the Esc.
    GameMachine other;
    WatchingHost watching;
    watching.keys.push_back({2, 0x1F73});
    watching.keys.push_back({2.5, kKeyEsc});
    vorth::MachineConfig config;
    config.directory = other.directory;
    config.limit_seconds = 60;
    vorth::Machine second(config, &watching);
    EXPECT_EQ(second.run([] { return vorth::main(2); }), 3);
    const std::vector<std::string> expected_keys = {"key 1F73", "key 011B"};
    std::vector<std::string> keys;
    for (const std::string& event : watching.events)
        if (event.rfind("key", 0) == 0) keys.push_back(event);
    EXPECT_EQ(keys, expected_keys);
    EXPECT_EQ(watching.last_graphics, skipped_at_once);
}

TEST_F(IntroScreens, AtThePromptThePanelHeadingPromptAndLightsAreInPlace) {
    const std::vector<uint8_t> frame = decoded(pc, "ctext.cpr");
    const std::vector<uint8_t> page2 = decoded(pc, "text2.cpr");
    // Two moments: the second page's heading row 20 appears, then the prompt.
    double heading_row_20 = -1, prompt = -1;
    host.each_move = [&](vorth::Machine& m) {
        const uint8_t* s = m.screen();
        if (m.video_mode() != 4) return;
        if (heading_row_20 < 0 &&
            std::equal(s + offset_of(0, 34), s + offset_of(0, 34) + 80, page2.begin() + offset_of(0, 157)))
            heading_row_20 = m.now_seconds();
        if (prompt < 0 &&
            std::equal(s + offset_of(20, 176), s + offset_of(20, 176) + 61, frame.begin() + offset_of(0, 179)))
            prompt = m.now_seconds();
    };
    EXPECT_EQ(run({}, 40), vorth::kExitRunLimit);
    // Steps 20..109 of the second page lie between the two: a crawl step takes 20 to 50 ms.
    ASSERT_GT(heading_row_20, 0);
    ASSERT_GT(prompt, heading_row_20);
    const double step = (prompt - heading_row_20) / 90;
    EXPECT_GE(step, 0.020);
    EXPECT_LE(step, 0.050);
    // A viewer sits through it: the prompt comes within half a minute.
    EXPECT_LT(prompt, 30);

    const uint8_t* s = machine->screen();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int want;
            const bool light_row = (y >= 4 && y < 11) || (y >= 82 && y < 89);
            const bool light_place = (x - 18) % 28 < 8 && x >= 18 && x < 306;
            if (light_row && light_place) continue;  // checked below
            if (y >= 14 && y <= 76)
                want = pixel(page2.data(), x, y + 123);  // the heading, in full after 63 steps
            else if (y < 92)
                want = pixel(frame.data(), x, y);  // the upper panel
            else if (y >= 170 && y < 184 && x >= 20 && x < 264)
                want = pixel(frame.data(), x - 20, y + 3);  // the prompt
            else if (y >= 116 && y <= 142)
                want = pixel(page2.data(), x, y - 69);  // the second page's rows 47..73
            else if (y >= 143 && y <= 179)
                want = pixel(page2.data(), x, 74);  // its last row, copied up since it ran out
            else
                want = 0;  // cleared
            ASSERT_EQ(pixel(s, x, y), want) << "pixel " << x << ", " << y;
        }
    // Every one of the eleven places on both rows shows one of the four light images.
    for (int place = 0; place < 11; ++place)
        for (const auto& [x, y] : {std::pair{18 + 28 * place, 4}, std::pair{298 - 28 * place, 82}}) {
            bool found = false;
            for (int image = 0; image < 4 && !found; ++image) {
                bool same = true;
                for (int dy = 0; dy < 7 && same; ++dy)
                    for (int dx = 0; dx < 8 && same; ++dx)
                        same = pixel(s, x + dx, y + dy) == pixel(frame.data(), 8 * image + dx, 193 + dy);
                found = same;
            }
            EXPECT_TRUE(found) << "light at " << x << ", " << y;
        }
}

// Light steps from `position`/`frame` on: where they stand after n more steps.
std::pair<int16_t, int16_t> after_light_steps(int16_t position, int16_t frame, int n) {
    for (int i = 0; i < n; ++i) {
        if (position == 326) position = 18;
        if (frame >= 120) frame = 0;
        ++frame;
        position = int16_t(position + 28);
    }
    return {position, frame};
}

// Keeps the lights' state as it was when the program read its first key.
class AnswerHost : public RecordingHost {
public:
    double answer_read = -1;
    std::pair<int16_t, int16_t> lights_at_answer{};
    void trace(vorth::Machine& machine, std::string_view event) override {
        if (event.rfind("key", 0) == 0 && answer_read < 0) {
            lights_at_answer = {lights_position, lights_frame};
            answer_read = machine.now_seconds();
        }
        RecordingHost::trace(machine, event);
    }
};

TEST(IntroAnswer, NRunsTheLights160StepsAndYRuns159BeforeThePage) {
    struct Case {
        uint16_t key;
        int steps;  // after the step that read the answer
    };
    for (const Case c : {Case{0x316E, 160}, {0x314E, 160}, {0x1579, 159}, {0x1559, 159}}) {
        GameMachine pc;
        AnswerHost host;
        host.keys.push_back({25, c.key});
        host.keys.push_back({40, kKeySpace});  // leaves the instructions page
        vorth::MachineConfig config;
        config.directory = pc.directory;
        config.limit_seconds = 60;
        vorth::Machine machine(config, &host);
        EXPECT_EQ(machine.run([] { return vorth::main(2); }), 3);
        ASSERT_GT(host.answer_read, 20);
        // The step that read the answer draws its light too, then the steps of the answer.
        EXPECT_EQ(std::make_pair(lights_position, lights_frame),
                  after_light_steps(host.lights_at_answer.first, host.lights_at_answer.second, 1 + c.steps))
            << std::hex << c.key;
    }
}

}  // namespace
