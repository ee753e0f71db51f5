// host_tables_test.cpp: the host keys and the gamepad map. Which key a host key is, with its modifiers; and
// the README, vorth(6) and the page's scripts, which repeat the two tables, say what the tables say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "services/browser_key_codes.h"
#include "services/gamepad_map.h"
#include "services/host_keys.h"
#include "services/key_names.h"
#include "services/pc_keyboard.h"

namespace vorth {
namespace {

namespace fs = std::filesystem;

std::string read_source(const std::string& name) {
    std::ifstream in(fs::path(VORTH_SOURCE_DIR) / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of `text` from the line that starts with `from` up to the next line that starts with `to`.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find(from);
    EXPECT_NE(start, std::string::npos) << from;
    if (start == std::string::npos) return {};
    const size_t end = text.find(to, start + from.size());
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct Row {
    std::string first, second;
};

// The rows of the Markdown table that follows the header line `header`: their first two cells.
std::vector<Row> markdown_rows(const std::string& text, const std::string& header) {
    std::vector<Row> rows;
    const size_t at = text.find(header + "\n");
    EXPECT_NE(at, std::string::npos) << header;
    if (at == std::string::npos) return rows;
    std::istringstream in(text.substr(at));
    std::string line;
    std::getline(in, line);  // the header
    std::getline(in, line);  // |---|---|
    while (std::getline(in, line) && line.rfind("| ", 0) == 0) {
        const size_t bar = line.find(" | ", 2);
        const size_t end = line.find(" |", bar + 3);
        rows.push_back({line.substr(2, bar - 2), line.substr(bar + 3, end - bar - 3)});
    }
    return rows;
}

// The entries of a man page's .TP list: the .B line after each .TP, and the text under it.
std::vector<Row> man_entries(const std::string& text) {
    std::vector<Row> entries;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line != ".TP") continue;
        std::string name;
        std::getline(in, name);
        if (name.rfind(".B ", 0) != 0) continue;
        std::string under;
        while (in.peek() != '.' && std::getline(in, line)) under += line + " ";
        entries.push_back({name.substr(3), under});
    }
    return entries;
}

// True when `text` has `word` as a whole word, ignoring case.
bool has_word(const std::string& text, const std::string& word) {
    std::string lower_text = text, lower_word = word;
    for (char& c : lower_text) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : lower_word) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (size_t at = lower_text.find(lower_word); at != std::string::npos; at = lower_text.find(lower_word, at + 1)) {
        const bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(lower_text[at - 1]));
        const size_t end = at + lower_word.size();
        const bool ends = end == lower_text.size() || !std::isalnum(static_cast<unsigned char>(lower_text[end]));
        if (starts && ends) return true;
    }
    return false;
}

// The key script name of a PC key ("Space", "Esc", "s", "Backspace", "F9"), as the documents name it.
std::string key_name(PcKey key) {
    PcKeyboard keyboard;
    const std::optional<uint16_t> word = keyboard.press(key, 0);
    EXPECT_TRUE(word) << int(key);
    const std::optional<std::string> name = word ? key_name_from_word(*word) : std::nullopt;
    EXPECT_TRUE(name) << int(key);
    return name.value_or("?");
}

// A document's name of a control, or of a key, is the table's, perhaps followed by a note in brackets.
bool names(const std::string& cell, const std::string& name) { return cell == name || cell.rfind(name + " (", 0) == 0; }

std::set<std::string> firsts(const std::vector<Row>& rows) {
    std::set<std::string> names;
    for (const Row& row : rows) names.insert(row.first);
    return names;
}

TEST(HostKeys, AKeyIsTheHostKeyOfTheModifierHeldThatComesFirst) {
    struct Case {
        PcKey key;
        bool alt, ctrl, shift, page;
        const char* name;  // null: the program's key
    };
    for (const Case& c : {
             Case{PcKey::F12, false, false, false, false, "F12"},
             Case{PcKey::F12, false, false, true, false, "Shift+F12"},
             Case{PcKey::F12, false, true, true, false, "Ctrl+F12"},
             Case{PcKey::F12, true, false, false, false, "F12"},
             Case{PcKey::Enter, true, false, false, false, "Alt+Enter"},
             Case{PcKey::KeypadEnter, true, false, false, false, "Alt+Enter"},
             Case{PcKey::Enter, false, false, false, false, nullptr},
             Case{PcKey::F10, true, true, false, false, "F10"},
             Case{PcKey::Backspace, false, false, false, true, "Backspace (held)"},
             Case{PcKey::Tab, false, false, false, false, "Tab (held)"},
             Case{PcKey::Tab, false, false, false, true, "Tab (held)"},
             Case{PcKey::F9, false, false, false, true, "F9"},
             Case{PcKey::F11, false, false, false, true, nullptr},
             Case{PcKey::A, false, false, false, false, nullptr},
         }) {
        const HostKey* found = find_host_key(c.key, c.alt, c.ctrl, c.shift, c.page);
        EXPECT_EQ(found ? found->name : "the program's", c.name ? c.name : "the program's")
            << int(c.key) << " alt " << c.alt << " ctrl " << c.ctrl << " shift " << c.shift << " page " << c.page;
    }
    EXPECT_EQ(host_action_key(HostAction::rewind), PcKey::Backspace);
    // --help lists every one, in lines that fit.
    const std::string help = host_keys_help(104);
    for (const HostKey& key : kHostKeys) EXPECT_NE(help.find(key.name), std::string::npos) << key.name;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 104u) << line;
}

TEST(HostKeys, TheReadmeAndTheManualListTheWindowsHostKeys) {
    std::set<std::string> expected;
    for (const HostKey& key : kHostKeys) expected.insert(key.name);
    EXPECT_EQ(firsts(markdown_rows(read_source("README.md"), "| key | what it does |")), expected) << "README.md";
    const std::string man = read_source("man/vorth.6");
    EXPECT_EQ(firsts(man_entries(section(man, "Keys of the window", ".SH"))), expected) << "man/vorth.6";
}

TEST(GamepadMap, TheReadmeAndTheManualSayWhichKeyEachControlPresses) {
    const std::string man = read_source("man/vorth.6");
    for (const auto& [document, rows] :
         {std::pair{"README.md", markdown_rows(read_source("README.md"), "| gamepad | key |")},
          std::pair{"man/vorth.6", man_entries(section(man, ".SH GAMEPAD", ".SH FILES"))}}) {
        SCOPED_TRACE(document);
        // Every button of the map, and the directions, one row each.
        ASSERT_EQ(rows.size(), std::size(kPadButtons) + 1);
        EXPECT_TRUE(names(rows[0].first, "d-pad or left stick")) << rows[0].first;
        for (const PadButton& button : kPadButtons) {
            const auto row =
                std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return names(r.first, button.name); });
            ASSERT_NE(row, rows.end()) << button.name;
            EXPECT_TRUE(has_word(row->second, key_name(button.key))) << button.name << ": " << row->second;
        }
        // The directions: every key of them named in their row.
        for (const auto& line : kPadDirections)
            for (const PcKey key : line) {
                if (key == PcKey::None) continue;
                const std::string name = key_name(key);
                const std::string said =
                    name == "Up" || name == "Down" || name == "Left" || name == "Right" ? "arrows" : name;
                EXPECT_TRUE(has_word(rows[0].second, said)) << name << ": " << rows[0].second;
            }
    }
}

TEST(GamepadMap, ThePagesGamepadScriptHasTheMapOfTheKeysThePageHas) {
    const std::string script = read_source("src/web/vorth-gamepad.js");
    // buttons: [[0, 'Space'], ...], by the standard mapping's number of each button.
    const std::string buttons = section(script, "buttons:", "]],") + "]";
    std::set<std::pair<int, std::string>> in_script;
    const std::regex pair(R"(\[(\d+), '(\w+)'\])");
    for (auto it = std::sregex_iterator(buttons.begin(), buttons.end(), pair); it != std::sregex_iterator(); ++it)
        in_script.insert({std::stoi((*it)[1]), (*it)[2]});
    // The map less the host keys that the page does not have (they would be the program's keys there).
    std::set<std::pair<int, std::string>> expected;
    for (const PadButton& button : kPadButtons) {
        const HostKey* host = find_host_key(button.key, false, false, false);
        if (host && !host->page) continue;
        ASSERT_TRUE(browser_key_code(button.key)) << button.name;
        expected.insert({int(button.control), browser_key_code(button.key)});
    }
    EXPECT_EQ(in_script, expected);

    // dpad: { up: 12, down: 13, left: 14, right: 15 }
    std::smatch dpad;
    ASSERT_TRUE(std::regex_search(script, dpad,
                                  std::regex(R"(dpad: \{ up: (\d+), down: (\d+), left: (\d+), right: (\d+) \})")));
    EXPECT_EQ(std::stoi(dpad[1]), int(PadControl::dpad_up));
    EXPECT_EQ(std::stoi(dpad[2]), int(PadControl::dpad_down));
    EXPECT_EQ(std::stoi(dpad[3]), int(PadControl::dpad_left));
    EXPECT_EQ(std::stoi(dpad[4]), int(PadControl::dpad_right));
    // directions: [['Home', 'ArrowUp', 'PageUp'], ['ArrowLeft', null, 'ArrowRight'], ...]
    std::string expected_directions = "directions: [";
    for (const auto& line : kPadDirections) {
        expected_directions += expected_directions.back() == '[' ? "[" : ", [";
        for (const PcKey key : line) {
            if (expected_directions.back() != '[') expected_directions += ", ";
            if (key == PcKey::None) {
                expected_directions += "null";
            } else {
                expected_directions += '\'';
                expected_directions += browser_key_code(key);
                expected_directions += '\'';
            }
        }
        expected_directions += "]";
    }
    expected_directions += "]";
    EXPECT_NE(script.find(expected_directions), std::string::npos) << expected_directions;
}

TEST(HostKeys, ThePagesScriptsTakeThePagesHostKeysThatNeverReachTheWorker) {
    // The look is switched by the page itself (the worker's keys never include it); the rewind is the web
    // host's, through the table.
    const std::string keys = read_source("src/web/vorth-keys.js");
    for (const HostKey& key : kHostKeys) {
        if (!key.page || key.action != HostAction::look) continue;
        EXPECT_NE(keys.find("event.code === '" + std::string(browser_key_code(key.key)) + "'"), std::string::npos)
            << key.name;
    }
}

}  // namespace
}  // namespace vorth
