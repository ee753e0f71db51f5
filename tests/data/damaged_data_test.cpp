// damaged_data_test.cpp: every data file missing, empty, cut, random, overlong or a directory, read by the
// run mode that needs it: each run ends in the file-error report or shows a picture, never crashes or
// hangs (the sanitizer build turns any bad access into a failure here). A damaged picture is also decoded
// straight from its loaded block, as the mission decodes its base pictures only once it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "picture/picture.h"
#include "shell/shell.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path kDataDir = fs::path(VORTH_BUILD_DIR) / "data";

constexpr uint16_t kKeyN = 0x316E, kKeyS = 0x1F73, kKeyDown = 0x5000, kKeyEnter = 0x1C0D;

// A data file, the name its report shows, and how a player reaches the place that reads it.
struct DataFile {
    const char* name;
    const char* shown;
    int argument_count;
    std::vector<uint16_t> first_keys;  // one every half second from 3 s on
};

const DataFile kFiles[] = {
    {"kq_shp.cpr", "kq_shp.cpr", 0, {}},
    {"kq_scr.cpr", "kq_scr.cpr", 0, {}},
    {"rnd.dat", "RND.DAT", 0, {}},
    {"menu1.cpr", "menu1.cpr", 1, {}},
    {"menu2.cpr", "menu2.cpr", 1, {}},
    {"rnd2.dat", "RND2.DAT", 1, {}},
    {"inst.cpr", "inst.cpr", 1, {kKeyDown, kKeyEnter}},  // the menu's instructions entry
    {"teskvrth.cpr", "teskvrth.cpr", 2, {}},
    {"vorthin.cpr", "vorthin.cpr", 2, {}},
    {"ctext.cpr", "ctext.cpr", 2, {}},
    {"text1.cpr", "text1.cpr", 2, {}},
    {"text2.cpr", "text2.cpr", 2, {}},
    {"spacein.cpr", "spacein.cpr", 3, {kKeyS}},  // standard speed
    {"shps.cpr", "shps.cpr", 3, {kKeyS}},
    {"bkg.cpr", "bkg.cpr", 3, {kKeyS}},
    {"bkg2.cpr", "bkg2.cpr", 3, {kKeyS}},
    {"vrtbase.cpr", "vrtbase.cpr", 3, {kKeyS}},
    {"vb2.cpr", "vb2.cpr", 3, {kKeyS}},
};

enum class Damage { missing, empty, one_byte, cut_10, cut_50, cut_99, random, long_70000, directory };
const std::pair<Damage, const char*> kDamages[] = {
    {Damage::missing, "missing"},       {Damage::empty, "empty"},
    {Damage::one_byte, "one byte"},     {Damage::cut_10, "cut at 10 %"},
    {Damage::cut_50, "cut at 50 %"},    {Damage::cut_99, "cut at 99 %"},
    {Damage::random, "random bytes"},   {Damage::long_70000, "70000 bytes"},
    {Damage::directory, "a directory"},
};

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes random_bytes(size_t count, std::mt19937& random) {
    Bytes bytes(count);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

// Puts the damaged file in place of the good one.
void damage(const fs::path& path, const Bytes& good, Damage how, std::mt19937& random) {
    fs::remove(path);
    const auto write = [&](const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const auto prefix = [&](size_t count) { write(Bytes(good.begin(), good.begin() + long(count))); };
    switch (how) {
        case Damage::missing: break;
        case Damage::empty: write({}); break;
        case Damage::one_byte: prefix(1); break;
        case Damage::cut_10: prefix(good.size() / 10); break;
        case Damage::cut_50: prefix(good.size() / 2); break;
        case Damage::cut_99: prefix(good.size() * 99 / 100); break;
        case Damage::random: write(random_bytes(good.size(), random)); break;
        case Damage::long_70000: {
            Bytes bytes = good;
            const Bytes tail = random_bytes(70000 - good.size(), random);
            bytes.insert(bytes.end(), tail.begin(), tail.end());
            write(bytes);
            break;
        }
        case Damage::directory: fs::create_directory(path); break;
    }
}

struct Outcome {
    int status = -1;
    std::string console;
    std::vector<std::string> events;
    bool reported(const std::string& shown) const {
        return console.find("Error in accessing file " + shown + "\n") != std::string::npos;
    }
    bool showed_picture() const { return std::find(events.begin(), events.end(), "mode 4") != events.end(); }
};

// Runs the mode that reads the file, with the keys that lead there.
Outcome run_mode(vorth::testing::TestMachine& pc, const DataFile& file) {
    double at = 3;
    for (const uint16_t key : file.first_keys) pc.key_at(at += 0.5, key);
    // Then an answer to whatever waits: the report's key, the introduction's question.
    for (int i = 0; i < 12; ++i) pc.key_at(at += 5, kKeyN);
    Outcome outcome;
    const int count = file.argument_count;
    outcome.status = pc.run_program([count] { return vorth::main(count); });
    outcome.console = pc.host.console_text;
    outcome.events = pc.host.events;
    return outcome;
}

class DamagedData : public ::testing::TestWithParam<DataFile> {};

TEST_P(DamagedData, EndsInTheReportOrAPicture) {
    const DataFile& file = GetParam();
    const Bytes good = read_bytes(kDataDir / file.name);
    ASSERT_FALSE(good.empty()) << "the build draws " << file.name;
    ASSERT_LT(good.size(), 70000u);
    std::mt19937 random(uint32_t(good.size()));
    for (const auto& [how, what] : kDamages) {
        SCOPED_TRACE(std::string(file.name) + " " + what);
        vorth::testing::TestMachine pc(60);
        for (const auto& entry : fs::directory_iterator(kDataDir))
            if (entry.is_regular_file()) fs::copy_file(entry.path(), pc.directory / entry.path().filename());
        damage(pc.directory / file.name, good, how, random);
        const Outcome outcome = run_mode(pc, file);
        if (how == Damage::missing && !outcome.reported(file.shown) &&
            outcome.console.find("not built yet") != std::string::npos)
            GTEST_SKIP() << "the part of the program that reads " << file.name << " is not built yet";
        if (how == Damage::missing || how == Damage::directory) {
            EXPECT_TRUE(outcome.reported(file.shown)) << outcome.console;
        } else {
            EXPECT_TRUE(outcome.reported(file.shown) || outcome.showed_picture()) << outcome.console;
        }
        if (outcome.reported(file.shown)) { EXPECT_EQ(outcome.status, 0); }
        // The decoder on the damaged picture itself: only the image's 200 rows are written.
        const std::string name = file.name;
        if (name.substr(name.size() - 4) != ".cpr" || how == Damage::missing || how == Damage::directory ||
            how == Damage::long_70000)
            continue;
        Bytes image(kPictureBufferBytes, 0xA5);
        vorth::testing::TestMachine decoder;
        fs::copy_file(pc.directory / file.name, decoder.directory / file.name);
        decoder.run([&] {
            reset_picture_state();
            build_screen_tables();
            uint8_t* block = nullptr;
            load_file(file.name, &block);
            uncompress(block, image.data());
            pc_farfree(block);
        });
        for (size_t offset = 0; offset < image.size(); ++offset) {
            const bool in_rows = offset < 8000 || (offset >= 8192 && offset < 16192);
            if (!in_rows) { ASSERT_EQ(image[offset], 0xA5) << "offset " << offset; }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDataFile, DamagedData, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<DataFile>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
