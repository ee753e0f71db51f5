// dos_files_test.cpp: the machine's DOS files: bare names found in any case for reading and writing, only
// regular files opened, and a run limit of any positive length.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

TEST(DosFiles, WritingANameThatExistsInAnotherCaseWritesThatFile) {
    vorth::testing::TestMachine pc;
    pc.write_file("RUZ.001", Bytes(40, 0x11));
    const Bytes written = {1, 2, 3};
    pc.run([&] {
        PcFile* file = pc_fopen("ruz.001", "wb");
        ASSERT_NE(file, nullptr);
        pc_fwrite(written.data(), 1, written.size(), file);
        pc_fclose(file);
        // A name that exists nowhere is created as given.
        PcFile* fresh = pc_fopen("New.Dat", "wb");
        ASSERT_NE(fresh, nullptr);
        pc_fclose(fresh);
    });
    EXPECT_EQ(pc.read_file("RUZ.001"), written);
    EXPECT_FALSE(fs::exists(pc.directory / "ruz.001"));
    EXPECT_TRUE(fs::exists(pc.directory / "New.Dat"));
}

TEST(DosFiles, OnlyRegularFilesOpen) {
    vorth::testing::TestMachine pc;
    fs::create_directory(pc.directory / "dir.cpr");
    ASSERT_EQ(::mkfifo((pc.directory / "fifo.cpr").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", pc.directory / "zero.cpr");
    fs::create_symlink("/dev/full", pc.directory / "full.cpr");
    pc.write_file("real.cpr", Bytes(3, 0x22));
    fs::create_symlink(pc.directory / "real.cpr", pc.directory / "link.cpr");
    pc.run([&] {
        for (const char* name : {"dir.cpr", "fifo.cpr", "zero.cpr", "DIR.CPR"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(pc_fopen(name, "rb"), nullptr);
        }
        for (const char* name : {"dir.cpr", "fifo.cpr", "full.cpr"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(pc_fopen(name, "wb"), nullptr);
        }
        // A link to a regular file is that file.
        PcFile* file = pc_fopen("link.cpr", "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(pc_filelength(file), 3);
        pc_fclose(file);
    });
}

TEST(RunLimit, ALimitBelowOneClockUnitStillStopsTheRun) {
    for (const double limit : {1e-9, 1e-12}) {
        SCOPED_TRACE(limit);
        vorth::testing::TestMachine pc(limit);
        EXPECT_EQ(pc.run([] { pc_read_key(); }), vorth::kExitRunLimit);
    }
}

}  // namespace
