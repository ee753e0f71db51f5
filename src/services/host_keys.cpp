// host_keys.cpp: finding a host key in the table, and the table as --help lists it.
#include "services/host_keys.h"

namespace vorth {
namespace {

// How strongly a modifier held claims its key: Ctrl before Shift before Alt before none.
int claim(HostModifier modifier, bool alt, bool ctrl, bool shift) {
    // A modifier that is not held gives -1, which cannot beat the -1 find_host_key starts from, so
    // that row is passed over. A row with no modifier claims 0 whatever is held.
    switch (modifier) {
        case HostModifier::none: return 0;
        case HostModifier::alt: return alt ? 1 : -1;
        case HostModifier::shift: return shift ? 2 : -1;
        case HostModifier::ctrl: return ctrl ? 3 : -1;
    }
    return -1;
}

}  // namespace

// Goes through the whole table and keeps the row with the strongest claim. With Ctrl+Shift+F12 the
// three F12 rows claim 0, 2 and 3, so quit wins.
const HostKey* find_host_key(PcKey key, bool alt, bool ctrl, bool shift, bool page) {
    const HostKey* found = nullptr;
    int strongest = -1;
    for (const HostKey& host_key : kHostKeys) {
        // The test for None keeps a key of None from matching the rows that have no second key.
        if (host_key.key != key && (host_key.also == PcKey::None || host_key.also != key)) continue;
        if (page && !host_key.page) continue;
        const int strength = claim(host_key.modifier, alt, ctrl, shift);
        // Strictly greater, so of two rows with equal claims the earlier one stays.
        if (strength > strongest) {
            strongest = strength;
            found = &host_key;
        }
    }
    return found;
}

PcKey host_action_key(HostAction action) {
    for (const HostKey& host_key : kHostKeys)
        if (host_key.action == action) return host_key.key;
    return PcKey::None;
}

std::string host_keys_help(int width) {
    std::string words = "Keys of the window:";
    for (const HostKey& host_key : kHostKeys) {
        words += ' ';
        words += host_key.name;
        words += ' ';
        words += host_key.help;
        words += &host_key == &kHostKeys[std::size(kHostKeys) - 1] ? "." : ",";
    }
    // Broken into lines at blanks.
    std::string text, line;
    size_t start = 0;
    while (start < words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(start, end - start);
        // The 1 is the blank before the word. A word wider than `width` is not cut: it gets a line
        // to itself.
        if (!line.empty() && int(line.size() + 1 + word.size()) > width) {
            text += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) text += line + '\n';
    return text;
}

}  // namespace vorth
