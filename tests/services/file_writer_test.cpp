// file_writer_test.cpp: files written into a folder against what may be planted there (links out of it,
// a directory, a FIFO) and against a full disk: nothing written outside, no torn or empty file, the
// reason named, and no temporary file left behind.
#include "services/file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/replacing_file.h"
#include "services/game_directory.h"
#include "services/screen_view.h"
#include "support/small_disk.h"
#include "support/test_machine.h"

namespace vorth {
namespace {

namespace fs = std::filesystem;

using vorth::testing::read_text;

// The temporary stream is closed at the end of the statement, so the whole text is in the file
// before the next step looks at it. It would follow a link at `path`, so the tests write a target
// before they plant the link to it.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The names in a folder other than those listed: a temporary file left behind shows here.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    // The iterator also gives names that start with a dot, as the temporary files' names do. Its
    // order is unspecified, hence the sort before lists are compared.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A pair of folders for one test or one case: the code under test is given names in `inside`, and
// `outside` holds what links lead to, so a write that followed a link would show there.
struct Folders {
    fs::path inside = testing::fresh_directory("vorth-writer-in");
    fs::path outside = testing::fresh_directory("vorth-writer-out");
    ~Folders() {
        // The overloads with an error code do not throw on a failed removal; an exception leaving
        // a destructor would end the whole test program. This also runs when an ASSERT returns
        // early from the test.
        std::error_code ignored;
        fs::remove_all(inside, ignored);
        fs::remove_all(outside, ignored);
    }
};

// What is at the name before the write.
enum class Planted { nothing, file, link_out, dangling_link_out, directory, fifo };

struct Case {
    const char* what;
    Planted planted;
    bool exclusive;      // create_new_file rather than replace_file
    bool written;        // the write succeeds
    const char* reason;  // in the message when it does not
};

// The two calls differ at a taken name. replace_file puts a new file in place of an old one or of
// a link, and refuses a directory or a FIFO. create_new_file refuses whatever has the name, even a
// link that leads nowhere.
const Case kCases[] = {
    {"a new name", Planted::nothing, false, true, ""},
    {"an old file", Planted::file, false, true, ""},
    {"a link out of the folder", Planted::link_out, false, true, ""},
    {"a dangling link out", Planted::dangling_link_out, false, true, ""},
    {"a directory", Planted::directory, false, false, "Is a directory"},
    {"a FIFO", Planted::fifo, false, false, "not a regular file"},
    {"new: a new name", Planted::nothing, true, true, ""},
    {"new: an old file", Planted::file, true, false, "File exists"},
    {"new: a link out", Planted::link_out, true, false, "File exists"},
    {"new: a dangling link out", Planted::dangling_link_out, true, false, "File exists"},
};

TEST(FileWriter, NeverWritesThroughALinkNorLeavesATemporaryFile) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // New folders for each case, so nothing planted or written by the case before is counted
        // in the lists of names.
        Folders folders;
        const fs::path file = folders.inside / "RUZ.001";
        const fs::path target = folders.outside / "victim";
        switch (c.planted) {
            case Planted::nothing: break;
            case Planted::file:
                // The mode set here is compared after the write: a replacement is a new file, and
                // it must take over the permissions of the one it replaces.
                write_text(file, "old");
                ::chmod(file.c_str(), 0640);
                break;
            case Planted::link_out:
                write_text(target, "precious");
                fs::create_symlink(target, file);
                break;
            case Planted::dangling_link_out: fs::create_symlink(target, file); break;
            case Planted::directory: fs::create_directory(file); break;
            case Planted::fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
        }
        // Taken after the planting, so it holds RUZ.001 in each case but those with nothing
        // planted, where it is empty.
        const auto before = names_in(folders.inside);
        std::string error;
        const bool written = c.exclusive ? create_new_file(file, "new", error) : replace_file(file, "new", error);
        EXPECT_EQ(written, c.written) << error;
        if (written) {
            // symlink_status looks at the name itself. A plain status would follow a link that was
            // still there and report the regular file behind it.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
            EXPECT_EQ(read_text(file), "new");
            if (c.planted == Planted::file) {
                EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
            }
        } else {
            // The message has to give both the system's reason and the full path of the file,
            // since it is what the caller can show.
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        }
        // Outside the folder nothing changed or appeared.
        if (c.planted == Planted::link_out) { EXPECT_EQ(read_text(target), "precious"); }
        // Creating a file through a dangling link makes its target, so the target's absence shows
        // that the link was not followed.
        if (c.planted == Planted::dangling_link_out) { EXPECT_FALSE(fs::exists(target)); }
        if (c.planted == Planted::file && !written) { EXPECT_EQ(read_text(file), "old"); }
        // A successful write adds a name just where there was none: from {} to {"RUZ.001"}. Over
        // an old file or a link the list stays {"RUZ.001"}, and after a failure it is what it was.
        // A leftover temporary file would be one name more.
        const std::vector<std::string> expected = before.empty() ? std::vector<std::string>{"RUZ.001"} : before;
        EXPECT_EQ(names_in(folders.inside), written ? expected : before);
    }
}

// A temporary file is never left behind: one open when the process ends at once is removed then, and one
// that a killed vorth left is swept at the next start (by its writer's process id), while another running
// vorth's, and anything that is not a temporary file of ours, stays.
TEST(FileWriter, TemporaryFilesAreRemovedAtOnceOrSweptAtTheNextStart) {
    const fs::path directory = vorth::testing::fresh_directory("vorth-sweep");
    {
        ReplacingFile open;
        std::string reason;
        ASSERT_TRUE(open.open(directory, "vorth.resume", reason)) << reason;
        // Exactly one entry, the temporary file: the name vorth.resume is not there yet. The next
        // line relies on this when it reads the first entry without a check for the end.
        ASSERT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
        const std::string name = fs::directory_iterator(directory)->path().filename().string();
        std::string writer = std::to_string(::getpid());
        // Turns the process id into the part of the name that marks the writer: 1234 becomes
        // ".1234-".
        writer.insert(0, 1, '.').push_back('-');
        EXPECT_NE(name.find(writer), std::string::npos) << name;
        EXPECT_EQ(sweep_temporary_files(directory), 0) << "a running writer's file stays";
        // Called while `open` is still in scope, so it is this call and not the destructor that
        // empties the folder.
        remove_temporary_files_now();
        EXPECT_TRUE(fs::is_empty(directory));
    }
    // A process id that is gone: a child's, waited for.
    const pid_t child = ::fork();
    // _exit leaves the child at once, without running the exit handlers or flushing the stream
    // buffers it copied from the test program.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // The wait matters: an ended child keeps its process id until its parent has collected it. The
    // parent of this test serves as the other running process.
    const std::string dead = std::to_string(child), alive = std::to_string(::getppid());
    struct Leftover {
        std::string name;
        bool swept;
    };
    // A name is swept when it starts with a dot and ends in a dead writer's id, a hyphen, eight
    // hex digits and .tmp, or in the older form without an id. "-xyz" is not such a suffix,
    // ".keep" comes after it, and 9999999999 is more than a 32-bit process id can hold.
    const Leftover cases[] = {
        {".vorth.resume." + dead + "-0123abcd.tmp", true},
        {".RUZ.001." + dead + "-ffffffff.tmp", true},
        {".vorth.resume." + alive + "-0123abcd.tmp", false},
        {".vorth.resume.0123abcd.tmp", true},  // an older build's, an hour old
        {".vorth.resume." + dead + "-0123abcd.tmp.keep", false},
        {"vorth.resume." + dead + "-0123abcd.tmp", false},
        {".notes." + dead + "-xyz.tmp", false},
        {".vorth.resume.9999999999-0123abcd.tmp", false},
    };
    // Two hours back, despite the name, so the files are clearly past the hour that a name without
    // a process id has to wait.
    const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const Leftover& c : cases) {
        std::ofstream(directory / c.name) << "partly written";
        // Set after the stream has closed, as writing would renew the time. The files that must
        // stay are made just as old, so it is their names that keep them and not their age.
        fs::last_write_time(directory / c.name, hour_ago);
    }
    std::ofstream(directory / "fresh.old") << "";
    // The directory and the link below have names that would be swept if they were regular files,
    // so here the kind of the entry decides.
    fs::create_directory(directory / (".dir." + dead + "-0123abcd.tmp"));
    fs::create_symlink(directory / "fresh.old", directory / (".link." + dead + "-0123abcd.tmp"));
    std::ofstream(directory / ".new.01234567.tmp") << "an older build's, written now";
    // The two files of the dead writer and the old one without a process id. The one without an id
    // that was written just now is too young.
    EXPECT_EQ(sweep_temporary_files(directory), 3);
    for (const Leftover& c : cases) EXPECT_EQ(fs::exists(directory / c.name), !c.swept) << c.name;
    EXPECT_TRUE(fs::exists(directory / ".new.01234567.tmp"));
    EXPECT_TRUE(fs::is_directory(directory / (".dir." + dead + "-0123abcd.tmp")));
    // Asks about the link itself; its target fresh.old exists either way and would say nothing
    // about the sweep.
    EXPECT_TRUE(fs::is_symlink(directory / (".link." + dead + "-0123abcd.tmp")));
    fs::remove_all(directory);
}

TEST(FileWriter, LinkTargetFollowsAChainAndStopsAtALoop) {
    Folders folders;
    write_text(folders.outside / "real.conf", "x");
    fs::create_symlink(folders.outside / "real.conf", folders.outside / "middle");
    // A relative link counts from the folder it is in, not from the working directory, so this
    // chain works because the two folders have the same parent.
    fs::create_symlink("../" + folders.outside.filename().string() + "/middle", folders.inside / "vorth.conf");
    // weakly_canonical takes out the ".." that the relative link may leave in the result, so that
    // the two paths can be compared.
    EXPECT_EQ(fs::weakly_canonical(link_target(folders.inside / "vorth.conf")), folders.outside / "real.conf");
    // A name that is not a link, here one that does not exist, comes back unchanged.
    EXPECT_EQ(link_target(folders.inside / "plain"), folders.inside / "plain");
    // A link to itself. Coming back from the call is the whole check; what it returns for a loop
    // is left open.
    fs::create_symlink("loop", folders.inside / "loop");
    link_target(folders.inside / "loop");  // ends
}

TEST(FileWriter, AFullDiskLeavesTheOldFileWholeAndSaysWhy) {
    testing::SmallDisk disk(64);
    VORTH_NEED_SMALL_DISK(disk);
    const fs::path file = disk.path() / "menu1.cpr";
    const std::string old_contents(5872, 'o');
    // The old file has to be on the disk before fill() takes the rest, so that it is the new
    // contents that find no room.
    write_text(file, old_contents);
    disk.fill();
    std::string error;
    EXPECT_FALSE(replace_file(file, std::string(9000, 'n'), error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(read_text(file), old_contents);
    EXPECT_FALSE(create_new_file(disk.path() / "new.png", std::string(9000, 'n'), error));
    EXPECT_FALSE(fs::exists(disk.path() / "new.png")) << "no empty file";
    // The filler and the old file are the only names left, so neither failed write kept a
    // temporary file.
    EXPECT_EQ(names_in(disk.path()), (std::vector<std::string>{"filler", "menu1.cpr"}));
}

// The data refresh of a game directory: a link planted as a data file is replaced by the data, and what
// it points to is left alone; a FIFO or a directory in the way is a warning with its reason.
TEST(GameDirectory, ARefreshNeverWritesThroughALink) {
    Folders folders;
    const fs::path data = folders.outside / "data";
    fs::create_directory(data);
    // Each data file holds its own name after "new ", so a copy put under the wrong name would be
    // noticed too.
    for (const std::string_view name : kDataFiles) write_text(data / name, "new " + std::string(name));
    write_text(folders.outside / "victim", "precious");
    fs::create_symlink(folders.outside / "victim", folders.inside / "menu1.cpr");
    fs::create_symlink(data / "menu2.cpr", folders.inside / "menu2.cpr");  // even a link to the current data
    ASSERT_EQ(::mkfifo((folders.inside / "bkg.cpr").c_str(), 0600), 0);
    fs::create_directory(folders.inside / "bkg2.cpr");
    std::string error;
    std::vector<std::string> warnings;
    // Two files that cannot be refreshed do not make the call fail: their names are taken in the
    // game directory, so each gives a warning instead.
    ASSERT_TRUE(prepare_game_directory(folders.inside, data, error, warnings)) << error;
    EXPECT_EQ(read_text(folders.outside / "victim"), "precious");
    for (const char* name : {"menu1.cpr", "menu2.cpr"}) {
        // Needed besides the contents: the link menu2.cpr already read as the current data, so its
        // text would be right even if the link had been left in place.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folders.inside / name))) << name;
        EXPECT_EQ(read_text(folders.inside / name), "new " + std::string(name));
    }
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("bkg.cpr: not a regular file (playing with the old one)"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("bkg2.cpr: Is a directory"), std::string::npos) << warnings[1];
}

// A data file the game could not load (65535 bytes or more) is not read whole, nor copied: a missing copy
// is an error, an old one stays with a warning, each with the reason.
TEST(GameDirectory, ADataFileTooLargeForTheGameIsNotCopied) {
    Folders folders;
    for (const std::string_view name : kDataFiles) write_text(folders.outside / name, std::string(name));
    // Exactly the bound is still copied; one byte more, further down, is refused. The different
    // letters tell which version the game directory holds.
    write_text(folders.outside / "menu1.cpr", std::string(kMostDataFileBytes, 'm'));
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(prepare_game_directory(folders.inside, folders.outside, error, warnings)) << error;
    EXPECT_EQ(read_text(folders.inside / "menu1.cpr").size(), kMostDataFileBytes) << "the largest there may be";
    write_text(folders.outside / "menu1.cpr", std::string(kMostDataFileBytes + 1, 'n'));
    ASSERT_TRUE(prepare_game_directory(folders.inside, folders.outside, error, warnings)) << error;
    EXPECT_EQ(read_text(folders.inside / "menu1.cpr"), std::string(kMostDataFileBytes, 'm'));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("menu1.cpr: it is larger than 65535 bytes, more than the game can load (playing "
                               "with the old one)"),
              std::string::npos)
        << warnings[0];
    // Without an old copy to play with, the same oversized file is now an error: the call returns
    // false and the reason is in `error`.
    fs::remove(folders.inside / "menu1.cpr");
    EXPECT_FALSE(prepare_game_directory(folders.inside, folders.outside, error, warnings));
    EXPECT_NE(error.find("larger than 65535 bytes"), std::string::npos) << error;
}

TEST(GameDirectory, ARefreshOnAFullDiskKeepsTheOldCopyWhole) {
    testing::SmallDisk disk(128);
    VORTH_NEED_SMALL_DISK(disk);
    Folders folders;
    for (const std::string_view name : kDataFiles) write_text(folders.outside / name, std::string(name));
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(prepare_game_directory(disk.path(), folders.outside, error, warnings)) << error;
    // The first refresh ran while there was room. Its copy is read back here, before the source
    // changes, to compare with after the failed refresh.
    const std::string old_copy = read_text(disk.path() / "menu1.cpr");
    write_text(folders.outside / "menu1.cpr", std::string(5872, 'n'));
    disk.fill();
    ASSERT_TRUE(prepare_game_directory(disk.path(), folders.outside, error, warnings)) << error;
    EXPECT_EQ(read_text(disk.path() / "menu1.cpr"), old_copy);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("menu1.cpr: No space left on device (playing with the old one)"), std::string::npos)
        << warnings[0];
}

TEST(Screenshots, ANewFileEachTimeNeverOverAnotherOrThroughALink) {
    Folders folders;
    // The name is taken although the link leads nowhere, so an existence test that follows links
    // would call it free.
    fs::create_symlink(folders.outside / "stolen.png", folders.inside / "shot0001.png");
    write_text(folders.inside / "shot0002.png", "mine");
    std::string error;
    // Numbers 1 and 2 are taken by the link and the file, so the first shot gets 3 and the next
    // one 4.
    EXPECT_EQ(save_screenshot(folders.inside, "png", error).filename(), "shot0003.png") << error;
    EXPECT_EQ(save_screenshot(folders.inside, "png", error).filename(), "shot0004.png") << error;
    EXPECT_FALSE(fs::exists(folders.outside / "stolen.png"));
    EXPECT_EQ(read_text(folders.inside / "shot0002.png"), "mine");
    EXPECT_EQ(read_text(folders.inside / "shot0004.png"), "png");

    // The 10,000th finds every name taken and says so, overwriting none.
    for (int n = 5; n <= 9999; ++n) {
        // "shot9999.png" is 12 characters and the closing zero makes 13, which fits in 16.
        char name[16];
        std::snprintf(name, sizeof name, "shot%04d.png", n);
        write_text(folders.inside / name, "");
    }
    // With 1 to 4 there from before, the loop has filled the range up to 9999. An empty path is
    // the sign of failure.
    EXPECT_TRUE(save_screenshot(folders.inside, "png", error).empty());
    EXPECT_NE(error.find("shot9999.png is taken"), std::string::npos) << error;
    // The files from the loop are empty, so the "png" of a shot written over the last one would
    // show.
    EXPECT_EQ(read_text(folders.inside / "shot9999.png"), "");
}

TEST(Screenshots, AFullDiskLeavesNoEmptyFileAndSaysWhy) {
    testing::SmallDisk disk(64);
    VORTH_NEED_SMALL_DISK(disk);
    disk.fill();
    std::string error;
    // The disk is full before the call, so the name can be created but its 20000 bytes cannot be
    // stored; the empty file must be gone again afterwards.
    EXPECT_TRUE(save_screenshot(disk.path(), std::string(20000, 'p'), error).empty());
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(names_in(disk.path()), (std::vector<std::string>{"filler"}));
}

}  // namespace
}  // namespace vorth
