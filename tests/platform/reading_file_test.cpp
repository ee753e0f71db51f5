// reading_file_test.cpp: bounded reads of regular files: what each kind of name gives, and the bound.
#include "platform/reading_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using vorth::FileRead;

TEST(ReadingFile, ReadsOnlyRegularFilesAndNoMoreThanItsBound) {
    const fs::path directory = vorth::testing::fresh_directory("vorth-reading");
    const fs::path file = directory / "file";
    struct Case {
        const char* what;
        std::function<void()> make;
        FileRead expected;
        // What the caller's string must hold after the call. When the file is too large, that is
        // the first 8 bytes rather than nothing.
        std::string bytes;
    };
    const Case cases[] = {
        {"a small file", [&] { std::ofstream(file) << "abc"; }, FileRead::done, "abc"},
        {"an empty file", [&] { std::ofstream{file}; }, FileRead::done, ""},
        {"just the bound", [&] { std::ofstream(file) << "abcdefgh"; }, FileRead::done, "abcdefgh"},
        {"one byte past it", [&] { std::ofstream(file) << "abcdefghi"; }, FileRead::too_large, "abcdefgh"},
        {"far past it", [&] { std::ofstream(file) << std::string(100000, 'x'); }, FileRead::too_large, "xxxxxxxx"},
        {"nothing there", [] {}, FileRead::absent, ""},
        {"a dangling link", [&] { fs::create_symlink(directory / "gone", file); }, FileRead::absent, ""},
        {"a link to a file",
         [&] {
             std::ofstream(directory / "target") << "linked";
             fs::create_symlink(directory / "target", file);
         },
         FileRead::done, "linked"},
        // Neither waits for anything: a FIFO without a writer would block an ordinary open for good.
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, FileRead::not_regular, ""},
        {"a directory", [&] { fs::create_directory(file); }, FileRead::not_regular, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one name, so what the last one planted must go first: a stream opened on
        // an old link would write to its target, and create_symlink fails on a taken name.
        // remove_all takes the link itself and accepts a missing name.
        fs::remove_all(file);
        fs::remove_all(directory / "target");
        c.make();
        // Starting with text in the string shows that the read clears it, also when the file is
        // absent or not regular.
        std::string bytes = "left over", reason;
        EXPECT_EQ(vorth::read_regular_file(file, 8, bytes, reason), c.expected) << reason;
        EXPECT_EQ(bytes, c.bytes);
        if (c.expected == FileRead::not_regular) { EXPECT_EQ(reason, "not a regular file"); }
    }
    // The character device every system has is no file to read either.
    std::string bytes, reason;
    // This device gives zero bytes without end, so a read that checked the bound but not the kind
    // would answer too_large here.
    EXPECT_EQ(vorth::read_regular_file("/dev/zero", 8, bytes, reason), FileRead::not_regular);
    // The open itself refuses the device with a null result, before there is anything to read.
    EXPECT_EQ(vorth::open_regular_file("/dev/zero"), nullptr);
    fs::remove_all(directory);
}

}  // namespace
