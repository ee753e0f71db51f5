// dos_files_test.cpp: the machine's DOS files: bare names found in any case for reading and writing, only
// regular files opened, and a run limit of any positive length.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/small_disk.h"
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
        for (const char* name : {"dir.cpr", "fifo.cpr"}) {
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

using vorth::testing::read_text;

// A link planted at the name the program writes (in its own case or another) is replaced by the file;
// what it points to outside the directory is never emptied or created.
TEST(DosFiles, WritingNeverFollowsALinkOutOfTheDirectory) {
    struct Case {
        const char* planted;  // the link's name
        bool target_exists;
    };
    for (const Case c :
         {Case{"RUZ.001", true}, Case{"ruz.001", true}, Case{"RUZ.001", false}, Case{"Ruz.001", false}}) {
        SCOPED_TRACE(std::string(c.planted) + (c.target_exists ? " to a file" : " dangling"));
        vorth::testing::TestMachine pc;
        const fs::path outside = vorth::testing::fresh_directory("vorth-outside");
        const fs::path victim = outside / "victim";
        if (c.target_exists) std::ofstream(victim) << "precious";
        fs::create_symlink(victim, pc.directory / c.planted);
        pc.run([] {
            PcFile* file = pc_fopen("RUZ.001", "wb");
            ASSERT_NE(file, nullptr);
            pc_fwrite("ok", 1, 2, file);
            pc_fclose(file);
        });
        if (c.target_exists) {
            EXPECT_EQ(read_text(victim), "precious");
        } else {
            EXPECT_FALSE(fs::exists(victim));
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pc.directory / c.planted)));
        EXPECT_EQ(read_text(pc.directory / c.planted), "ok");
        EXPECT_EQ(std::distance(fs::directory_iterator(pc.directory), fs::directory_iterator()), 1)
            << "no temporary file";
        fs::remove_all(outside);
    }
}

// The file takes its name only when it is whole: until the close (or the end of the run, which closes
// what the program left open) the old one is there, and a write the disk cannot hold leaves it so, with
// the reason told to the host. The program's own calls answer as before.
TEST(DosFiles, AFileIsReplacedWholeOrNotAtAll) {
    vorth::testing::TestMachine pc;
    pc.write_file("RUZ.001", Bytes(10, 0x33));
    pc.run([&] {
        PcFile* file = pc_fopen("RUZ.001", "wb");
        ASSERT_NE(file, nullptr);
        pc_fwrite("new", 1, 3, file);
        EXPECT_EQ(pc.read_file("RUZ.001"), Bytes(10, 0x33)) << "the old file until the close";
        // Left open: the end of the run closes it.
    });
    EXPECT_EQ(read_text(pc.directory / "RUZ.001"), "new");
    EXPECT_TRUE(pc.host.lost_files.empty());

    vorth::testing::SmallDisk disk(64);
    VORTH_NEED_SMALL_DISK(disk);
    vorth::testing::RecordingHost host;
    vorth::Machine machine(vorth::testing::test_machine_config(disk.path(), 600, 0), &host);
    std::ofstream(disk.path() / "RUZ.001") << "old";
    disk.fill();
    machine.run([] {
        PcFile* file = pc_fopen("RUZ.001", "wb");
        if (!file) return 1;
        const Bytes big(20000, 0x44);
        pc_fwrite(big.data(), 1, big.size(), file);
        pc_fclose(file);
        return 0;
    });
    EXPECT_EQ(read_text(disk.path() / "RUZ.001"), "old");
    ASSERT_EQ(host.lost_files.size(), 1u);
    EXPECT_EQ(host.lost_files[0], "RUZ.001: No space left on device");
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), fs::directory_iterator()), 2) << "no temporary file";
}

// As on DOS, a file marked read-only is not created over: the program's create fails and the host is told;
// a file the run replaces is kept as it was only up to the machine's bound, so that a huge one costs no
// memory (its bytes are then unknown, and a rewind leaves it as it is).
TEST(DosFiles, AReadOnlyFileIsNotCreatedOverAndAHugeOneIsNotKept) {
    struct Case {
        const char* what;
        uintmax_t size;
        fs::perms mode;
        bool created;
        bool kept;
    };
    const Case cases[] = {
        {"read-only, holding data", 40, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false,
         false},
        {"read-only, empty", 0, fs::perms::owner_read, false, false},
        {"writable by its group only", 40, fs::perms::owner_read | fs::perms::group_write, true, true},
        {"larger than the machine keeps", vorth::kMostKeptFileBytes + 1, fs::perms::owner_all, true, false},
        {"as large as it keeps", vorth::kMostKeptFileBytes, fs::perms::owner_all, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vorth::testing::TestMachine pc;
        const fs::path file = pc.directory / "RUZ.001";
        std::ofstream(file) << "";
        fs::resize_file(file, c.size);
        fs::permissions(file, c.mode);
        bool opened = false;
        pc.run([&] {
            PcFile* out = pc_fopen("RUZ.001", "wb");
            opened = out != nullptr;
            if (out) pc_fwrite("new", 1, 3, out);
            pc_fclose(out);
        });
        EXPECT_EQ(opened, c.created);
        EXPECT_EQ(fs::file_size(file), c.created ? 3u : c.size);
        EXPECT_EQ(pc.host.lost_files.size(), c.created ? 0u : 1u);
        if (!c.created) {
            EXPECT_EQ(pc.host.lost_files.at(0), "RUZ.001: Permission denied");
            EXPECT_TRUE(pc.machine.files_before().empty());
            continue;
        }
        ASSERT_EQ(pc.machine.files_before().size(), 1u);
        const vorth::FileBefore& before = pc.machine.files_before()[0];
        EXPECT_EQ(before.too_large, !c.kept);
        EXPECT_EQ(before.bytes.has_value(), c.kept);
        if (c.kept) { EXPECT_EQ(before.bytes->size(), c.size); }
    }
}

TEST(RunLimit, ALimitBelowOneClockUnitStillStopsTheRun) {
    for (const double limit : {1e-9, 1e-12}) {
        SCOPED_TRACE(limit);
        vorth::testing::TestMachine pc(limit);
        EXPECT_EQ(pc.run([] { pc_read_key(); }), vorth::kExitRunLimit);
    }
}

}  // namespace
