// rewind_course_test.cpp: how far a held rewind goes back, and the landmarks it stops at.
#include "services/rewind_course.h"

#include <gtest/gtest.h>

#include "services/key_script.h"

namespace vorth {
namespace {

TEST(RewindCourse, TheFirstSecondRunsBackAtTheSpeedOfPlayThenFaster) {
    struct Case {
        double held, back;
    };
    for (const Case c : {Case{0, 0}, Case{0.05, 0.05}, Case{0.5, 0.5}, Case{1, 1}, Case{1.5, 2}, Case{2, 3},
                         Case{4, 15}, Case{10, 1 + 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256 + 256}})
        EXPECT_DOUBLE_EQ(rewind_distance_seconds(c.held), c.back) << "held " << c.held;
}

// A session's run: the menu, the mission started at 30 s, its question answered at 31.5 s, the music
// switched with S at 40 s; then at 100 s the mission again, answered at 101 s.
RewindLandmarks session_landmarks() {
    RewindLandmarks marks;
    marks.file_opened(units_from_seconds(0.2), "menu1.cpr");
    marks.key_read(units_from_seconds(20), 0x1F73);  // an S before any mission: no answer
    marks.file_opened(units_from_seconds(30), "SPACEIN.CPR");
    marks.file_opened(units_from_seconds(30.01), "shps.cpr");
    marks.key_read(units_from_seconds(31), 0x011B);  // Esc: no answer
    marks.key_read(units_from_seconds(31.5), 0x2146);
    marks.key_read(units_from_seconds(40), 0x1F73);  // the music
    marks.file_opened(units_from_seconds(100), "spacein.cpr");
    marks.key_read(units_from_seconds(101), 0x1F73);
    return marks;
}

TEST(RewindCourse, LandmarksAreTheMissionsStartsItsAnswersAndTheIntroductionsStart) {
    RewindLandmarks marks = session_landmarks();
    marks.file_opened(units_from_seconds(150), "teskvrth.cpr");
    const std::set<uint64_t> expected = {units_from_seconds(30), units_from_seconds(31.5) + 1, units_from_seconds(100),
                                         units_from_seconds(101) + 1, units_from_seconds(150)};
    EXPECT_EQ(marks.landmarks(), expected);
    // Seen again while a run is gone through again: the same landmarks.
    marks.file_opened(units_from_seconds(30), "spacein.cpr");
    marks.key_read(units_from_seconds(31.5), 0x2146);
    EXPECT_EQ(marks.landmarks(), expected);
    // Played on from 31 s: the answer and what came after are forgotten, and a new answer counts.
    marks.forget_after(units_from_seconds(31));
    marks.key_read(units_from_seconds(33), 0x1F53);
    EXPECT_EQ(marks.landmarks(), (std::set<uint64_t>{units_from_seconds(30), units_from_seconds(33) + 1}));
}

TEST(RewindCourse, AHoldStopsAtTheFirstLandmarkAndPassesItWhenPressedAgain) {
    RewindLandmarks marks = session_landmarks();
    const uint64_t answer = units_from_seconds(31.5) + 1, start = units_from_seconds(30);
    // Held from 45 s for a long way back: it stops at the answer.
    marks.hold_begins(units_from_seconds(45));
    EXPECT_EQ(marks.stop(units_from_seconds(45), units_from_seconds(40.5)), std::nullopt);
    EXPECT_EQ(marks.stop(units_from_seconds(45), units_from_seconds(10)), answer);
    marks.hold_ends(answer, true);
    // Pressed again half a second of play later: past the answer, it stops at the mission's start.
    const uint64_t again = answer + units_from_seconds(0.5);
    marks.hold_begins(again);
    EXPECT_EQ(marks.stop(again, 0), start);
    marks.hold_ends(start, true);
    // Pressed again: past the start, to the run's start.
    marks.hold_begins(start);
    EXPECT_EQ(marks.stop(start, 0), std::nullopt);
    marks.hold_ends(units_from_seconds(12), false);
    // Played on for long after a stop, a hold stops there again.
    marks.hold_begins(units_from_seconds(45));
    marks.hold_ends(answer, true);
    marks.hold_begins(answer + units_from_seconds(RewindLandmarks::kPassSeconds + 1));
    EXPECT_EQ(marks.stop(answer + units_from_seconds(RewindLandmarks::kPassSeconds + 1), 0), answer);
}

}  // namespace
}  // namespace vorth
