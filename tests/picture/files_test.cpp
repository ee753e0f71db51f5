// files_test.cpp: load_file and its two zero bytes, write_file, raw screen files, dissolve-order files, the
// file-error report and the two keyboard helpers.
#include <gtest/gtest.h>

#include <algorithm>

#include "picture_fixture.h"
#include "sound/sound.h"

namespace {

using picture_test::Bytes;
using picture_test::CodecMachine;

// Each key is one word with the scan code in the high byte and the character in the low byte:
// 0x1E61 is scan code 0x1E with 0x61, 'a'. A zero low byte, as in kKeyUp, marks an extended key
// that has no character, so it can be told apart by its scan code alone.
constexpr uint16_t kKeyA = 0x1E61;
constexpr uint16_t kKeyY = 0x1579;
constexpr uint16_t kKeyCapitalY = 0x1559;
constexpr uint16_t kKeyN = 0x316E;
constexpr uint16_t kKeyCapitalN = 0x314E;
constexpr uint16_t kKeyF = 0x2166;
constexpr uint16_t kKeyCapitalF = 0x2146;
constexpr uint16_t kKeyS = 0x1F73;
constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyEsc = 0x011B;

// The tests compare this with the whole console text of a run, so anything extra printed before or
// after the report makes them fail too.
std::string report_for(const std::string& name) {
    return "Error in accessing file " + name + "\nCheck if " + name +
           " is in current directory and undamaged\nHit any key...\n";
}

// Gives the position of the first equal event, or events.size() when there is none. An absent
// event therefore sorts after all present ones, and a caller that relies on order must also check
// that the later index is below size().
size_t index_of(const std::vector<std::string>& events, const std::string& event) {
    return size_t(std::find(events.begin(), events.end(), event) - events.begin());
}

TEST(LoadFile, BlockHoldsTheFileThenTwoZeroBytes) {
    // The smallest, an ordinary and the largest length that loads; the next test shows 65536
    // refused. With the two added bytes the largest block is 65537 long, which no longer fits in
    // 16 bits, hence the int32_t comparison below.
    for (size_t length : {size_t(0), size_t(10), size_t(65535)}) {
        SCOPED_TRACE(length);
        CodecMachine machine;
        Bytes contents(length);
        // Bit 7 is set in every byte (values run from 0x80 to 0xE3), so no content byte is zero
        // and the two zeros checked at the end cannot be file data.
        for (size_t i = 0; i < length; ++i) contents[i] = uint8_t(0x80 | (i % 100));
        machine.pc.write_file("pic.cpr", contents);
        Bytes block_copy;
        int16_t decoded = -1;
        machine.run([&] {
            uint8_t* block = nullptr;
            load_file("pic.cpr", &block);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(loaded_block_length(block), int32_t(length + 2));
            // The block is freed before the run ends, so the checks outside the lambda work on
            // this copy.
            block_copy.assign(block, block + length + 2);
            // An empty file loads as just the two zero bytes. Decoding them must return 0 and
            // leave the image as it was, which the 0x5A fill makes visible.
            if (length == 0) {
                Bytes image = picture_test::image_filled(0x5A);
                decoded = uncompress(block, image.data());
                EXPECT_EQ(image, picture_test::image_filled(0x5A));
            }
            pc_farfree(block);
        });
        EXPECT_TRUE(std::equal(contents.begin(), contents.end(), block_copy.begin()));
        EXPECT_EQ(block_copy[length], 0);
        EXPECT_EQ(block_copy[length + 1], 0);
        if (length == 0) { EXPECT_EQ(decoded, 0); }
    }
}

TEST(LoadFile, MissingOrOverlongFileEndsThroughTheReport) {
    struct Case {
        const char* name;
        size_t bytes_present;  // 0: no such file
    };
    // 65536 is one byte more than the longest file that loads. Too long a file must end in the
    // same report as a missing one.
    for (const Case c : {Case{"menu1.cpr", 0}, Case{"big.cpr", 65536}, Case{"huge.cpr", 70000}}) {
        SCOPED_TRACE(c.name);
        CodecMachine machine;
        if (c.bytes_present) machine.pc.write_file(c.name, Bytes(c.bytes_present, 0x11));
        // The report waits for a key, so one has to be scripted for the run to reach its exit.
        machine.pc.key_at(2.0, kKeyA);
        // Stays false because the exit leaves the run from inside load_file, and the statement
        // after the call is not reached.
        bool returned = false;
        const int code = machine.run([&] {
            uint8_t* block = nullptr;
            load_file(c.name, &block);
            returned = true;
        });
        EXPECT_FALSE(returned);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(machine.pc.host.console_text, report_for(c.name));
        EXPECT_EQ(machine.pc.machine.video_mode(), 3);
    }
}

TEST(WriteFile, WritesTheBytesAndCreatesOrEmpties) {
    CodecMachine machine;
    // The old file is longer than the five new bytes, so a write that did not empty it first would
    // leave 0xEE bytes behind them.
    machine.pc.write_file("out.cpr", Bytes(500, 0xEE));
    const Bytes data = {0xA1, 0x80, 0x3E, 0x00, 0x00};
    machine.run([&] {
        write_file("out.cpr", data.data(), uint16_t(data.size()));
        write_file("empty.cpr", data.data(), 0);
    });
    EXPECT_EQ(machine.pc.read_file("out.cpr"), data);
    // Existence is checked apart from the contents, so that an empty read is not taken as proof
    // that a zero-length write created the file.
    EXPECT_TRUE(std::filesystem::exists(machine.pc.directory / "empty.cpr"));
    EXPECT_EQ(machine.pc.read_file("empty.cpr"), Bytes{});
}

TEST(ScreenFile, HeaderLengthAndTheThreeReaders) {
    CodecMachine machine;
    Bytes image(kPictureBufferBytes);
    // i * 7 alone repeats every 256 bytes; adding i / 256 shifts each page by one, so data
    // displaced by a whole page is noticed. Offset 0 holds 0, while offset 256 holds 1793 mod 256
    // = 1.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / 256);
    Bytes read_back = picture_test::image_filled(0x5A);
    Bytes far_loaded = picture_test::image_filled(0x5A);
    machine.run([&] {
        write_screen_file("screen.raw", image.data());
        read_screen_file("screen.raw", read_back.data());
        farload("screen.raw", far_loaded.data());
    });
    const Bytes file = machine.pc.read_file("screen.raw");
    // The 7 header bytes count towards the 16384, which leaves room for 16377 image bytes; the end
    // of the image is not stored.
    ASSERT_EQ(file.size(), 16384u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 7), (Bytes{0x00, 0xB8, 0x00, 0x00, 0x00, 0x00, 0x40}));
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 16377, file.begin() + 7));
    // The readers differ past the stored bytes: from offset 16377 on, read_screen_file leaves the
    // caller's 0x5A in place, while farload has put zeros there.
    for (size_t i = 0; i < read_back.size(); ++i) {
        ASSERT_EQ(read_back[i], i < 16377 ? image[i] : 0x5A) << "read_screen_file, offset " << i;
        ASSERT_EQ(far_loaded[i], i < 16377 ? image[i] : 0) << "farload, offset " << i;
    }
}

TEST(ScreenFile, ReadersOfAMissingFileEndThroughTheReport) {
    // Each reader needs its own machine, since the report ends the run.
    for (int reader = 0; reader < 2; ++reader) {
        CodecMachine machine;
        machine.pc.key_at(1.0, kKeyA);
        Bytes image = picture_test::image_filled(0);
        const int code = machine.run([&] {
            if (reader == 0)
                read_screen_file("gone.raw", image.data());
            else
                farload("gone.raw", image.data());
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(machine.pc.host.console_text, report_for("gone.raw"));
    }
}

// Stores each value as two bytes, low byte first: 8000 (0x1F40) becomes 40 1F, and -1 becomes FF
// FF, which reads back as -1 in an int16_t.
Bytes words(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.insert(out.end(), {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)});
    return out;
}

TEST(DissolveOrder, ShortFileFillsOnlyItsEntries) {
    CodecMachine machine;
    // 100 bytes: entries 0..49, in reverse from 7999; rnd2.dat holds a full permutation.
    Bytes short_file;
    for (int i = 0; i < 50; ++i) {
        const Bytes w = words({7999 - i});
        short_file.insert(short_file.end(), w.begin(), w.end());
    }
    machine.pc.write_file("RND.DAT", short_file);  // names are found in any case
    Bytes full;
    for (int i = 0; i < 8000; ++i) {
        // 7 and 8000 share no factor, so each of 0..7999 occurs exactly once: entry 1142 is 7994,
        // and entry 1143 wraps from 8001 to 1.
        const Bytes w = words({(i * 7) % 8000});
        full.insert(full.end(), w.begin(), w.end());
    }
    machine.pc.write_file("rnd2.dat", full);
    // -7 is not a valid entry, so it marks those the loader did not write.
    std::vector<int16_t> order(8000, -7);
    std::vector<int16_t> order2(8000, -7);
    machine.run([&] {
        load_dissolve_order(order.data(), kDissolveRnd);
        load_dissolve_order(order2.data(), kDissolveRnd2);
    });
    for (int i = 0; i < 8000; ++i) {
        ASSERT_EQ(order[size_t(i)], i < 50 ? 7999 - i : -7) << "entry " << i;
        ASSERT_EQ(order2[size_t(i)], (i * 7) % 8000) << "entry " << i;
    }
}

TEST(DissolveOrder, MissingOrDamagedFileEndsWithItsShownName) {
    struct Case {
        DissolveFile which;
        Bytes contents;  // empty: no file
        const char* shown;
    };
    // Valid entries are 0..7999, so 8000 and -1 lie just outside either end. Both damaged files
    // are also short, which the test above shows to be accepted, so it is the value that gets them
    // refused.
    const Case cases[] = {
        {kDissolveRnd2, {}, "RND2.DAT"},
        {kDissolveRnd, {}, "RND.DAT"},
        {kDissolveRnd, words({0, 1, 8000}), "RND.DAT"},
        {kDissolveRnd2, words({5, -1}), "RND2.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        CodecMachine machine;
        // The files are created in lower case, yet the report must show the capital name.
        if (!c.contents.empty()) machine.pc.write_file(c.which == kDissolveRnd ? "rnd.dat" : "rnd2.dat", c.contents);
        machine.pc.key_at(1.0, kKeyA);
        std::vector<int16_t> order(8000, 0);
        const int code = machine.run([&] { load_dissolve_order(order.data(), c.which); });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(machine.pc.host.console_text, report_for(c.shown));
    }
}

TEST(ReportFileError, SilencesTheTickHandlerWaitsForAKeyAndExitsZero) {
    CodecMachine machine;
    machine.pc.key_at(3.0, kKeyA);
    machine.pc.key_at(3.0, kKeyEsc);  // typed ahead: flushed
    const int code = machine.run([&] {
        reset_sound_state();
        set_video_mode(4);
        // A tune is playing through the tick handler when the error comes, so there is real sound
        // to stop.
        load_intro_tune(32, -1);
        install_tick_handler();
        tone_on(2000);
        busy_delay(1000);  // the theme plays for a while
        report_file_error("RND2.DAT");
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(machine.pc.host.console_text, report_for("RND2.DAT"));
    EXPECT_EQ(machine.pc.machine.video_mode(), 3);
    EXPECT_EQ(machine.pc.machine.buffered_keys(), 0u);
    const auto& events = machine.pc.host.events;
    const size_t removed = index_of(events, "tick-remove");
    const size_t text_mode = index_of(events, "mode 3");
    const size_t key = index_of(events, "key 1E61");
    // index_of gives size() for a missing event, so both later events must be shown to exist
    // before their order means anything. The handler's removal needs no such check, as it has to
    // come before text_mode.
    ASSERT_LT(key, events.size());
    ASSERT_LT(text_mode, events.size());
    // The handler goes and the speaker falls silent before text mode, text mode comes before the key is
    // read, and nothing sounds after that; then exit 0, at the key's time.
    EXPECT_LT(removed, text_mode);
    EXPECT_LT(text_mode, key);
    EXPECT_EQ(events[text_mode - 1], "silence");
    // rfind with position 0 tests for a prefix: it returns 0 just when the event begins with
    // "tone".
    for (size_t i = removed; i < events.size(); ++i) EXPECT_NE(events[i].rfind("tone", 0), 0u) << events[i];
    EXPECT_EQ(index_of(events, "key 011B"), events.size());  // the typed-ahead key was dropped unread
    EXPECT_EQ(events.back(), "exit 0");
    EXPECT_GE(std::stod(machine.pc.host.traces.back()), 3.0);
    EXPECT_FALSE(machine.pc.machine.speaker_on());
}

TEST(QuitToTextMode, TextModeAndExitZero) {
    CodecMachine machine;
    const int code = machine.run([] {
        // Starting in graphics mode makes the final mode 3 the work of quit_to_text_mode.
        set_video_mode(4);
        quit_to_text_mode();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(machine.pc.machine.video_mode(), 3);
}

TEST(PollKeyChoice, IndexOfTheKeyOrMinusOneWithoutWaiting) {
    struct Case {
        std::vector<uint16_t> typed;
        const char* keys;
        int16_t expected;
        size_t keys_left;
    };
    const Case cases[] = {
        {{}, "yn", -1, 0},
        {{kKeyY}, "yn", 0, 0},
        {{kKeyCapitalY}, "yn", 0, 0},
        {{kKeyN}, "yn", 1, 0},
        {{kKeyCapitalN}, "yn", 1, 0},
        {{kKeyA}, "yn", -1, 0},               // consumed
        {{kKeyY, kKeyN, kKeyA}, "yn", 0, 0},  // the keys typed after it are flushed
        {{kKeyUp}, "yn", -1, 0},              // extended: scan code 0x48 ('H') not in the list
        {{kKeyUp}, "xH", 1, 0},               // ...matched by its scan code
        {{kKeyCapitalY}, "YN", -1, 0},        // capitals are folded to lower case before matching
    };
    for (const Case& c : cases) {
        CodecMachine machine;
        for (uint16_t key : c.typed) machine.pc.key_at(0, key);
        // 99 is no possible answer for a two-key list, so a result that was not assigned shows up.
        int16_t result = 99;
        double seconds = 0;
        machine.run([&] {
            pc_key_waiting();  // lets the machine take the scripted keys
            // The clock is read after pc_key_waiting, so the time that call takes is not charged
            // to poll_key_choice.
            const double start = vorth::current_machine().now_seconds();
            result = poll_key_choice(c.keys);
            seconds = vorth::current_machine().now_seconds() - start;
        });
        EXPECT_EQ(result, c.expected) << "keys " << c.keys << ", first typed " << std::hex
                                      << (c.typed.empty() ? 0 : c.typed[0]);
        EXPECT_EQ(machine.pc.machine.buffered_keys(), c.keys_left);
        EXPECT_LT(seconds, 0.01);  // never waits
    }
}

TEST(WaitForKeyIn, WaitsThroughOtherKeysAndReturnsTheCapital) {
    struct Case {
        std::vector<uint16_t> typed;
        uint8_t expected;
        size_t keys_read;
    };
    // keys_read counts the keys taken up to and including the match. In the last case Y is passed
    // over and F ends the wait after two reads, so the S typed later is not read.
    const Case cases[] = {
        {{kKeyF}, 'F', 1},
        {{kKeyCapitalF}, 'F', 1},
        {{kKeyA, kKeyUp, kKeyEsc, kKeyS}, 'S', 4},
        {{kKeyY, kKeyCapitalF, kKeyS}, 'F', 2},
    };
    for (const Case& c : cases) {
        CodecMachine machine;
        double at = 1.0;
        // The first key arrives at 1.5 seconds and the others half a second apart, so
        // wait_for_key_in starts with no key typed and really has to wait.
        for (uint16_t key : c.typed) machine.pc.key_at(at += 0.5, key);
        uint8_t result = 0;
        machine.run([&] { result = wait_for_key_in("FS"); });
        EXPECT_EQ(result, c.expected);
        size_t read = 0;
        for (const std::string& event : machine.pc.host.events) read += event.rfind("key ", 0) == 0;
        EXPECT_EQ(read, c.keys_read);
    }
}

}  // namespace
