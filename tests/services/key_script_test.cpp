// key_script_test.cpp: key names, the key-script format and the record of received keys.
#include "services/key_script.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "services/key_names.h"
#include "support/small_disk.h"
#include "support/test_machine.h"

namespace {

using namespace vorth;

// A key word holds the scan code in its high byte and the character in its low byte: "a" is
// 0x1E61, where 0x61 is the letter. Keys without a character, such as Up (0x4800), have a zero low
// byte, and the keypad's 8 (0x4838) shares Up's scan code. Case matters for a single letter ("A"
// is 0x1E41) but not for longer names: "esc" and "ctrl-e" find the same words as "Esc" and
// "Ctrl-E".
TEST(KeyNames, WordsOfScriptNames) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"Esc", 0x011B},    {"Enter", 0x1C0D},  {"Space", 0x3920},  {"Tab", 0x0F09},   {"Backspace", 0x0E08},
        {"Up", 0x4800},     {"Down", 0x5000},   {"Left", 0x4B00},   {"Right", 0x4D00}, {"Home", 0x4700},
        {"End", 0x4F00},    {"PgUp", 0x4900},   {"PgDn", 0x5100},   {"Ins", 0x5200},   {"Del", 0x5300},
        {"F1", 0x3B00},     {"F10", 0x4400},    {"Kp1", 0x4F31},    {"Kp5", 0x4C35},   {"Kp8", 0x4838},
        {"Kp9", 0x4939},    {"a", 0x1E61},      {"A", 0x1E41},      {"z", 0x2C7A},     {"P", 0x1950},
        {"1", 0x0231},      {"9", 0x0A39},      {"0", 0x0B30},      {"/", 0x352F},     {"?", 0x353F},
        {"!", 0x0221},      {"*", 0x092A},      {"~", 0x297E},      {"\"", 0x2822},    {"#", 0x0423},
        {"Ctrl-A", 0x1E01}, {"Ctrl-E", 0x1205}, {"Ctrl-Z", 0x2C1A}, {"esc", 0x011B},   {"ctrl-e", 0x1205},
    };
    for (const auto& [name, word] : cases) {
        const auto found = key_word_from_name(name);
        // An assertion, because the next line dereferences the result, which must not be empty.
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(*found, word) << name;
    }
    // A name must match to its end: "Kp5x" fails although "Kp5" is a name, and "Ctrl-" goes with a
    // letter only.
    for (const char* unknown : {"", "F11", "F12", "Kp0", "Kp5x", "Ctrl-1", "Ctrl-", "Shift-Tab", "ab", "é"})
        EXPECT_FALSE(key_word_from_name(unknown)) << unknown;
}

TEST(KeyNames, EveryNamedWordNamesItselfBack) {
    int named = 0;
    // The counter is wider than a key word: a uint16_t would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        const auto name = key_name_from_word(uint16_t(word));
        if (!name) continue;
        ++named;
        // Looking the name up again also proves that no two words share a name, since one of the
        // pair would come back as the other.
        const auto back = key_word_from_name(*name);
        ASSERT_TRUE(back) << *name;
        EXPECT_EQ(*back, word) << *name;
    }
    // 34 named keys, 94 printable characters besides the space, 26 Ctrl letters.
    EXPECT_EQ(named, 34 + 94 + 26);
    // Words a script has no name for: Shift-Tab, F11, the keypad's own * and keypad 0.
    for (const uint16_t word : {0x0F00, 0x8500, 0x372A, 0x5230, 0x0000}) EXPECT_FALSE(key_name_from_word(word));
}

// Returns a value, so it can only use EXPECT: an ASSERT returns void and would not compile here.
// After a failed parse the caller goes on with whatever the script holds, and must check the
// number of events before indexing them.
KeyScript parse_ok(const std::string& text) {
    KeyScript script;
    std::string error;
    EXPECT_TRUE(parse_key_script(text, "keys.txt", script, error)) << error;
    return script;
}

TEST(KeyScript, ParsesTimesActionsAndComments) {
    // A time with a plus counts from the previous line's time: 0.5, then +0.25 gives 0.75, then +1
    // gives 1.75. A # right after "key" is the key's name, while one after the name starts a
    // comment. The carriage return must not end up in the snap's file name.
    const KeyScript script = parse_ok(
        "# a session\n"
        "clock 12:34:56.78\n"
        "\n"
        "0.5 key Enter   # start\n"
        "+0.25 type Hi there  # two words\n"
        "  +1 key #\n"
        "2 snap out.png\r\n"
        "2 word 0f00\n"
        "+0 key Kp8\n");
    // 12:34:56.78 is 45296 whole seconds, so 4529678 hundredths since midnight.
    EXPECT_EQ(script.start_hundredths, ((12 * 60 + 34) * 60 + 56) * 100 + 78);
    struct Expected {
        double seconds;
        KeyScriptEvent::Kind kind;
        uint16_t word;
        int line;
    };
    const auto key = KeyScriptEvent::Kind::key;
    const Expected expected[] = {
        {0.5, key, 0x1C0D, 4},
        {0.75, key, 0x2348, 5},
        {0.75, key, 0x1769, 5},
        {0.75, key, 0x3920, 5},
        {0.75, key, 0x1474, 5},
        {0.75, key, 0x2368, 5},
        {0.75, key, 0x1265, 5},
        {0.75, key, 0x1372, 5},
        {0.75, key, 0x1265, 5},
        {1.75, key, 0x0423, 6},
        {2, KeyScriptEvent::Kind::snap, 0, 7},
        {2, key, 0x0F00, 8},
        {2, key, 0x4838, 9},
    };
    ASSERT_EQ(script.events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(script.events[i].units, units_from_seconds(expected[i].seconds)) << i;
        EXPECT_EQ(script.events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(script.events[i].line, expected[i].line) << i;
        // The snap row's word is only a filler and is not compared.
        if (expected[i].kind == key) { EXPECT_EQ(script.events[i].word, expected[i].word) << i; }
    }
    // Enter is event 0, the typed text 1 to 8 and the # key 9, which puts the snap at 10.
    EXPECT_EQ(script.events[10].file, "out.png");
}

TEST(KeyScript, BadLinesNameFileAndLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"1 key Nope\n", "keys.txt:1: unknown key name 'Nope'"},
        {"# c\n1 key\n", "keys.txt:2: 'key' needs a key name"},
        {"1 key a b\n", "keys.txt:1: unexpected text after the key name"},
        {"x key a\n", "keys.txt:1: bad time 'x'"},
        {"-1 key a\n", "keys.txt:1: bad time '-1'"},
        {"+ key a\n", "keys.txt:1: bad time '+'"},
        {"nan key a\n", "keys.txt:1: bad time 'nan'"},
        {"1e99 key a\n", "keys.txt:1: bad time '1e99'"},
        {"2 key a\n1 key b\n", "keys.txt:2: time 1 lies before the previous line's 2"},
        {"1 press a\n", "keys.txt:1: unknown action 'press'"},
        {"1\n", "keys.txt:1: a time needs an action"},
        {"1 type\n", "keys.txt:1: 'type' needs text"},
        {"1 type caf\xc3\xa9\n", "keys.txt:1: cannot type character code 195"},
        {"1 snap\n", "keys.txt:1: 'snap' needs a file name"},
        {"1 word 12345\n", "keys.txt:1: bad key word '12345'"},
        {"1 word xy\n", "keys.txt:1: bad key word 'xy'"},
        {"1 key a\nclock 00:00:01.00\n", "keys.txt:2: 'clock' may only be the first line"},
        {"clock 25:00:00.00\n", "keys.txt:1: bad clock '25:00:00.00'"},
        {"clock 1:2\n", "keys.txt:1: bad clock '1:2'"},
        // Control bytes are quoted, never sent to the terminal as they stand.
        {"1 key \x1b]0;title\x07\x1b[2J\n", "keys.txt:1: unknown key name '\\x1B]0;title\\x07\\x1B[2J'"},
        {"1 \x9b"
         "2J a\n",
         "keys.txt:1: unknown action '\\x9B2J'"},
        {"\x1b[2J key a\n", "keys.txt:1: bad time '\\x1B[2J'"},
    };
    for (const auto& [text, message] : cases) {
        KeyScript script;
        std::string error;
        EXPECT_FALSE(parse_key_script(text, "keys.txt", script, error)) << text;
        // rfind from position 0 matches only at the very start, so the error must begin with the
        // expected message but may say more after it.
        EXPECT_EQ(error.rfind(message, 0), 0u) << "got: " << error;
    }
}

TEST(KeyScript, OnlyAFileOfBoundedSizeIsReadAsAScript) {
    KeyScript script;
    std::string error;
    const auto directory = std::filesystem::temp_directory_path();
    EXPECT_FALSE(load_key_script(directory, script, error));
    EXPECT_EQ(error, directory.string() + " is a directory, not a key script");
    // This device never ends, so the limit has to stop the reading itself. It does not exist on
    // every platform, hence the check.
    if (std::filesystem::exists("/dev/zero")) {
        EXPECT_FALSE(load_key_script("/dev/zero", script, error));
        EXPECT_EQ(error, "/dev/zero is longer than 16 MiB: not a key script");
    }
}

TEST(KeyScript, ClockIsExactlyHoursMinutesSecondsHundredths) {
    EXPECT_EQ(parse_clock("00:00:00.00"), 0u);
    EXPECT_EQ(parse_clock("23:59:59.99"), 8639999u);
    EXPECT_EQ(parse_clock("07:08:09.10"), ((7 * 60 + 8) * 60 + 9) * 100 + 10u);
    // Each field has a fixed width and its own upper bound: hours stop at 23, minutes and seconds
    // at 59, and a missing leading zero, a sign or a space is refused.
    for (const char* bad : {"24:00:00.00", "00:60:00.00", "00:00:60.00", "0:00:00.00", "00:00:00.5", "1:2:3.4",
                            " 1:02:03.04", "-1:00:00.00", "00:00:00.000", "00-00-00.00", ""})
        EXPECT_FALSE(parse_clock(bad)) << bad;
    EXPECT_EQ(format_clock(8639999), "23:59:59.99");
}

TEST(KeyScript, RecordReplaysEveryKeyAtItsExactClockUnit) {
    // Keys at units that are not whole cycles and far into a long session.
    const std::vector<ReceivedKey> keys = {
        {0, 0x1C0D, 0},
        {1, 0x0F00, 300},
        {0, 0x4838, 12345678901},
        {0, 0x1E41, 183272448000ull + 255},
    };
    const std::string record = format_key_record(4500, keys);
    EXPECT_EQ(record.substr(0, record.find('\n')), "clock 00:00:45.00");
    EXPECT_NE(record.find(" word 0F00\n"), std::string::npos);
    EXPECT_NE(record.find(" key Kp8\n"), std::string::npos);
    const KeyScript script = parse_ok(record);
    EXPECT_EQ(script.start_hundredths, 4500u);
    ASSERT_EQ(script.events.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // Compared exactly, without a tolerance: the times written must carry enough digits to
        // lead back to the same unit, even at 183272448255.
        EXPECT_EQ(script.events[i].units, keys[i].units) << i;
        EXPECT_EQ(script.events[i].word, keys[i].word) << i;
    }
}

// Each record replaces the one before whole: a write that fails (a full disk) leaves that one as it was and
// no temporary file; a link at the record's name stays, and the file it names is the one replaced.
TEST(KeyRecord, AFailedWriteLeavesTheRecordBeforeWholeAndALinkStays) {
    vorth::testing::SmallDisk disk(64);
    VORTH_NEED_SMALL_DISK(disk);
    const std::filesystem::path file = disk.path() / "kept" / "record.keys", link = disk.path() / "record.keys";
    std::filesystem::create_directories(file.parent_path());
    // The link is made before its target exists, so the first write has to create the file through
    // it.
    std::filesystem::create_symlink(file, link);
    KeyRecordFile record;
    std::string error;
    ASSERT_TRUE(record.open(link, error)) << error;
    const std::vector<ReceivedKey> few = {{0, 0x1C0D, 1000}, {0, 0x011B, 2000}};
    ASSERT_TRUE(record.write(0, few, error)) << error;
    const std::string before = vorth::testing::read_text(file);
    EXPECT_EQ(before, format_key_record(0, few));
    // Renaming a new file onto the link's own name would have turned it into a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // Again, longer: written whole in place of the first.
    std::vector<ReceivedKey> more = few;
    more.push_back({0, 0x1E61, 3000});
    ASSERT_TRUE(record.write(0, more, error)) << error;
    EXPECT_EQ(vorth::testing::read_text(file), format_key_record(0, more));

    disk.fill();
    std::vector<ReceivedKey> many;
    // At least 20000 lines ending in " key a" come to well over 100 KB, too much for any scrap of
    // room left on the full disk.
    for (uint64_t i = 0; i < 20000; ++i) many.push_back({0, 0x1E61, 1000 + i});
    EXPECT_FALSE(record.write(0, many, error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    // The survivor is the second, longer record, the last one written successfully.
    EXPECT_EQ(vorth::testing::read_text(file), format_key_record(0, more));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        names.push_back(entry.path().filename().string());
    // Looks in the directory of the link's target; with a single name expected, the order of the
    // listing does not matter.
    EXPECT_EQ(names, std::vector<std::string>{"record.keys"}) << "no temporary file left";
}

}  // namespace
