// resume_file_test.cpp: the resume file's round trip, its damage checks and what loading it finds.
#include "services/resume_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "services/game_directory.h"
#include "support/small_disk.h"
#include "support/test_machine.h"

namespace {

using namespace vorth;
namespace fs = std::filesystem;

ResumePoint sample_point() {
    ResumePoint point;
    point.build = "0.1.0";
    point.command = "run 3";
    point.data_fingerprint = 0x1234;
    point.start.start_hundredths = 4500;
    point.start.machine.clock_units = 77;
    point.start.machine.ticks = 5;
    point.start.machine.display.mode = 4;
    point.start.machine.display.screen[100] = 0x55;
    point.start.machine.keys = {0x011B};
    point.start.files_before = {{"RUZ.001", std::nullopt}, {"NOTES.TXT", std::vector<uint8_t>{1, 2, 3}}};
    point.keys = {{100, 0x1F73}, {250, 0x4800}};
    point.moment = 300;
    point.display_fingerprint = 99;
    return point;
}

TEST(ResumeFile, RoundTripsAndRefusesEveryDamage) {
    const ResumePoint point = sample_point();
    const std::string bytes = encode_resume(point);
    ResumePoint back;
    std::string error;
    ASSERT_TRUE(decode_resume(bytes, back, error)) << error;
    EXPECT_EQ(back, point);
    EXPECT_LT(bytes.size(), 17000u);

    // A file name that leaves the directory is refused even with a good checksum.
    ResumePoint escaping = point;
    escaping.start.files_before[0].name = "../RUZ.001";
    EXPECT_FALSE(decode_resume(encode_resume(escaping), back, error));
    EXPECT_NE(error.find("bare name"), std::string::npos);
    // Keys out of order, a moment before the last key.
    ResumePoint unordered = point;
    std::swap(unordered.keys[0], unordered.keys[1]);
    EXPECT_FALSE(decode_resume(encode_resume(unordered), back, error));
    ResumePoint early = point;
    early.moment = 200;
    EXPECT_FALSE(decode_resume(encode_resume(early), back, error));

    // An empty file (a passed mission's RUZ.001) and one too large to keep come back as they went.
    ResumePoint files = point;
    files.start.files_before = {{"RUZ.001", std::vector<uint8_t>{}}, {"BIG.DAT", std::nullopt, true}};
    ASSERT_TRUE(decode_resume(encode_resume(files), back, error)) << error;
    EXPECT_EQ(back, files);

    // Every cut and every flipped byte is found.
    for (size_t at = 0; at < bytes.size(); at += 97) {
        std::string flipped = bytes;
        flipped[at] = char(flipped[at] ^ 0x20);
        EXPECT_FALSE(decode_resume(flipped, back, error)) << at;
        EXPECT_FALSE(decode_resume(std::string_view(bytes).substr(0, at), back, error)) << at;
    }
}

// A kept run is outside input: one whose checksum is right but whose clock or moment lies beyond any run,
// or that claims more than the machine keeps, is refused before anything is replayed.
TEST(ResumeFile, ARunBeyondItsBoundsIsRefused) {
    struct Case {
        const char* what;
        std::function<void(ResumePoint&)> craft;
        const char* says;
    };
    const uint64_t day = kMostResumeRunUnits;
    const Case cases[] = {
        {"a moment 2^62 units on", [](ResumePoint& p) { p.moment = uint64_t(1) << 62; }, "longer than 24 hours"},
        {"a day and a unit long", [&](ResumePoint& p) { p.moment = p.start.machine.clock_units + day + 1; },
         "longer than 24 hours"},
        {"a clock that wraps",
         [](ResumePoint& p) {
             p.start.machine.clock_units = ~uint64_t(0) - 5;
             p.keys.clear();
             p.moment = ~uint64_t(0);
         },
         "a clock beyond any run's"},
        {"ticks past midnight", [](ResumePoint& p) { p.start.machine.ticks = kTicksPerDay; }, "damaged"},
        {"a file larger than the machine keeps",
         [](ResumePoint& p) { p.start.files_before[1].bytes->resize(kMostKeptFileBytes + 1); }, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResumePoint point = sample_point();
        c.craft(point);
        ResumePoint back;
        std::string error;
        EXPECT_FALSE(decode_resume(encode_resume(point), back, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // A day long exactly is a run still.
    ResumePoint longest = sample_point();
    longest.moment = longest.start.machine.clock_units + day;
    ResumePoint back;
    std::string error;
    EXPECT_TRUE(decode_resume(encode_resume(longest), back, error)) << error;
}

// A run that cannot be kept (a full disk, or far too long) leaves no older run for the next start.
TEST(ResumeFile, AFailedWriteRemovesTheOlderRun) {
    vorth::testing::SmallDisk disk(64);
    VORTH_NEED_SMALL_DISK(disk);
    ResumePoint point = sample_point();
    std::string error;
    ASSERT_TRUE(write_resume_file(disk.path(), point, error)) << error;
    point.start.files_before[1].bytes->resize(200000, 7);
    disk.fill();
    EXPECT_FALSE(write_resume_file(disk.path(), point, error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_NE(error.find("the run kept before is removed"), std::string::npos) << error;
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), fs::directory_iterator()), 1)
        << "only the disk's filler: nothing kept, no temporary file";

    const fs::path directory = vorth::testing::fresh_directory("vorth-resume-long");
    ASSERT_TRUE(write_resume_file(directory, sample_point(), error)) << error;
    point = sample_point();
    point.moment = point.start.machine.clock_units + kMostResumeRunUnits + 1;
    EXPECT_FALSE(write_resume_file(directory, point, error));
    EXPECT_NE(error.find("longer than 24 hours"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(directory));
    fs::remove_all(directory);
}

TEST(ResumeFile, LoadingFindsItsCommandAndSetsAsideWhatDoesNotFit) {
    const fs::path directory = vorth::testing::fresh_directory("vorth-resume");
    for (const std::string_view name : kDataFiles) std::ofstream(directory / std::string(name)) << name;
    ResumePoint point = sample_point();
    point.data_fingerprint = data_fingerprint(directory);
    std::string error, warning;
    ResumePoint found;
    EXPECT_EQ(load_resume_file(directory, "0.1.0", "run 3", found, warning), ResumeFound::none);

    ASSERT_TRUE(write_resume_file(directory, point, error)) << error;
    EXPECT_FALSE(fs::exists(directory / "vorth.resume.new"));
    // Another command's file is left for it.
    EXPECT_EQ(load_resume_file(directory, "0.1.0", "batch 1", found, warning), ResumeFound::none);
    EXPECT_TRUE(fs::exists(directory / "vorth.resume"));
    EXPECT_EQ(load_resume_file(directory, "0.1.0", "run ", found, warning), ResumeFound::loaded);
    EXPECT_TRUE(holds_resume_of(directory, "run "));
    EXPECT_TRUE(holds_resume_of(directory, "run 3"));
    EXPECT_FALSE(holds_resume_of(directory, "batch "));
    EXPECT_EQ(load_resume_file(directory, "0.1.0", "run 3", found, warning), ResumeFound::loaded);
    EXPECT_EQ(found, point);

    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* build;
        const char* says;
    };
    const fs::path file = directory / "vorth.resume";
    for (const Case& c : {
             Case{"damaged", [&] { std::ofstream(file, std::ios::app) << "x"; }, "0.1.0", "damaged"},
             Case{"not one", [&] { std::ofstream(file) << "hello"; }, "0.1.0", "not a resume file"},
             Case{"another build", [] {}, "0.2.0", "another build"},
             Case{"other data", [&] { std::ofstream(directory / "rnd.dat") << "changed"; }, "0.1.0",
                  "other data files"},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_resume_file(directory, point, error)) << error;
        c.spoil();
        warning.clear();
        EXPECT_EQ(load_resume_file(directory, c.build, "run 3", found, warning), ResumeFound::set_aside);
        EXPECT_NE(warning.find(c.says), std::string::npos) << warning;
        EXPECT_NE(warning.find("starting afresh"), std::string::npos) << warning;
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(fs::exists(directory / "vorth.resume.bad"));
        EXPECT_EQ(load_resume_file(directory, c.build, "run 3", found, warning), ResumeFound::none);
    }
    // Only the run's own command removes its file.
    ASSERT_TRUE(write_resume_file(directory, point, error)) << error;
    remove_resume_file(directory, "batch 1");
    EXPECT_TRUE(fs::exists(file));
    remove_resume_file(directory, "run 3");
    EXPECT_FALSE(fs::exists(file));
    fs::remove_all(directory);
}

TEST(ResumeFile, DataFingerprintReadsOnlyRegularFiles) {
    // A FIFO in a data file's place counts as no file; opening it would wait for a writer for good.
    const fs::path directory = vorth::testing::fresh_directory("vorth-resume-fifo");
    const uint64_t none = data_fingerprint(directory);
    const fs::path data = directory / std::string(kDataFiles.front());
    ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);
    EXPECT_EQ(data_fingerprint(directory), none);
    // A data file larger than any the game can load is read no further than that, and still tells apart.
    fs::remove(data);
    std::ofstream(data) << std::string(kMostDataFileBytes, 'x');
    const uint64_t largest = data_fingerprint(directory);
    std::ofstream(data) << std::string(kMostDataFileBytes + 1, 'x');
    const uint64_t larger = data_fingerprint(directory);
    EXPECT_NE(largest, none);
    EXPECT_NE(larger, largest);
    EXPECT_NE(larger, none);
    fs::remove_all(directory);
}

// The resume file itself: a FIFO or a folder in its place is no resume file (never waited on), and one
// that cannot be read is set aside with the reason it could not.
TEST(ResumeFile, OnlyARegularFileIsRead) {
    const fs::path directory = vorth::testing::fresh_directory("vorth-resume-kinds");
    const fs::path file = directory / "vorth.resume";
    ResumePoint found;
    std::string warning;
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(load_resume_file(directory, "0.1.0", "run 3", found, warning), ResumeFound::none);
    remove_resume_file(directory, "run 3");
    EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(load_resume_file(directory, "0.1.0", "run 3", found, warning), ResumeFound::none);
    fs::remove(file);
    // Unreadable (root reads it all the same).
    if (::geteuid() != 0) {
        std::ofstream(file) << "kept";
        fs::permissions(file, fs::perms::none);
        EXPECT_EQ(load_resume_file(directory, "0.1.0", "run 3", found, warning), ResumeFound::set_aside);
        EXPECT_NE(warning.find("cannot be read (Permission denied)"), std::string::npos) << warning;
    }
    fs::remove_all(directory);
}

}  // namespace
