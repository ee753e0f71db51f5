// key_names.cpp: key names <-> BIOS key words of a US PC keyboard.
#include "services/key_names.h"

#include <array>
#include <cctype>

namespace vorth {
namespace {

struct NamedKey {
    // The name as a script writes it; case does not matter when it is looked up.
    const char* name;
    // Scan code in the high byte, character in the low one: Enter is 0x1C0D. Keys that type
    // nothing, such as Up, have 0 there.
    uint16_t word;
};

// The size must equal the number of rows: a size too large would leave rows with a null name,
// which the lookups below would read.
constexpr std::array<NamedKey, 34> kNamedKeys = {{
    {"Esc", 0x011B},
    {"Enter", 0x1C0D},
    {"Space", 0x3920},
    {"Tab", 0x0F09},
    {"Backspace", 0x0E08},
    {"Up", 0x4800},
    {"Down", 0x5000},
    {"Left", 0x4B00},
    {"Right", 0x4D00},
    {"Home", 0x4700},
    {"End", 0x4F00},
    {"PgUp", 0x4900},
    {"PgDn", 0x5100},
    {"Ins", 0x5200},
    {"Del", 0x5300},
    {"F1", 0x3B00},
    {"F2", 0x3C00},
    {"F3", 0x3D00},
    {"F4", 0x3E00},
    {"F5", 0x3F00},
    {"F6", 0x4000},
    {"F7", 0x4100},
    {"F8", 0x4200},
    {"F9", 0x4300},
    {"F10", 0x4400},
    // The keypad with NumLock on: the scan code of the keypad key, the digit as its character.
    {"Kp1", 0x4F31},
    {"Kp2", 0x5032},
    {"Kp3", 0x5133},
    {"Kp4", 0x4B34},
    {"Kp5", 0x4C35},
    {"Kp6", 0x4D36},
    {"Kp7", 0x4737},
    {"Kp8", 0x4838},
    {"Kp9", 0x4939},
}};

// Scan codes of the letters A..Z.
constexpr std::array<uint8_t, 26> kLetterScan = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The keys of the main block other than letters: unshifted character, shifted character, scan code.
struct SymbolKey {
    // Both characters share the scan code and differ in the low byte only: '1' is 0x0231 and '!'
    // is 0x0221.
    char plain;
    char shifted;
    uint8_t scan;
};
constexpr std::array<SymbolKey, 21> kSymbolKeys = {{
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},  {'5', '%', 0x06}, {'6', '^', 0x07},
    {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},  {'-', '_', 0x0C}, {'=', '+', 0x0D},
    {'[', '{', 0x1A}, {']', '}', 0x1B}, {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B},
    {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35},
}};

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return true;
}

}  // namespace

std::optional<uint16_t> key_word_from_character(char character) {
    const auto c = uint8_t(character);
    if (c == ' ') return 0x3920;
    // Shift shows in the low byte alone: 'a' gives 0x1E61 and 'A' gives 0x1E41.
    if (c >= 'a' && c <= 'z') return uint16_t(kLetterScan[c - 'a'] << 8 | c);
    if (c >= 'A' && c <= 'Z') return uint16_t(kLetterScan[c - 'A'] << 8 | c);
    for (const SymbolKey& key : kSymbolKeys)
        if (key.plain == character || key.shifted == character) return uint16_t(key.scan << 8 | c);
    return std::nullopt;
}

std::optional<uint16_t> key_word_from_name(std::string_view name) {
    // Taken before the table, whose matching ignores case, so that "a" and "A" stay different
    // keys.
    if (name.size() == 1) return key_word_from_character(name[0]);
    for (const NamedKey& key : kNamedKeys)
        if (same_letters(name, key.name)) return key.word;
    // The low byte is the letter's place in the alphabet, counted from 1: "Ctrl-C", or "ctrl-c",
    // gives 0x2E03.
    if (name.size() == 6 && same_letters(name.substr(0, 5), "Ctrl-")) {
        const int letter = std::toupper(uint8_t(name[5]));
        if (letter >= 'A' && letter <= 'Z')
            return uint16_t(kLetterScan[size_t(letter - 'A')] << 8 | (letter - 'A' + 1));
    }
    return std::nullopt;
}

// The named keys come first, so 0x4F31 is "Kp1" while 0x0231, the same character from the main
// block, is "1". A name given here leads back to the same word through key_word_from_name.
std::optional<std::string> key_name_from_word(uint16_t word) {
    for (const NamedKey& key : kNamedKeys)
        if (key.word == word) return std::string(key.name);
    const auto ascii = uint8_t(word & 0xFF);
    if (ascii >= 32 && ascii <= 126) {
        const auto typed = key_word_from_character(char(ascii));
        // The character alone does not decide: its scan code must be the one the main block gives.
        // 0x1E61 is "a", but 0x0061 has no name.
        if (typed && *typed == word) return ascii == ' ' ? std::string("Space") : std::string(1, char(ascii));
    }
    // The scan code tells control letters from other keys with the same low byte: 0x0F09 was found
    // above as Tab, and 0x1709 is Ctrl-I.
    if (ascii >= 1 && ascii <= 26 && (word >> 8) == kLetterScan[ascii - 1])
        return "Ctrl-" + std::string(1, char('A' + ascii - 1));
    return std::nullopt;
}

}  // namespace vorth
