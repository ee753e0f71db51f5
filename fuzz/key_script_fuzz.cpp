// key_script_fuzz.cpp: the key-script parser on arbitrary text. A script it accepts has its events in time
// order with their lines, and replays through its record; a script it refuses names its line, and quotes
// nothing that a terminal would act on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/key_script.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vorth::KeyScript script;
    std::string error;
    if (!vorth::parse_key_script(text, "fuzz.keys", script, error)) {
        check(error.rfind("fuzz.keys:", 0) == 0);
        for (const char c : error) check(uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F);
        return 0;
    }
    check(error.empty());
    uint64_t previous = 0;
    int previous_line = 0;
    std::vector<vorth::ReceivedKey> keys;
    for (const vorth::KeyScriptEvent& event : script.events) {
        check(event.units >= previous && event.line >= previous_line && event.line >= 1);
        previous = event.units;
        previous_line = event.line;
        if (event.kind == vorth::KeyScriptEvent::Kind::key)
            keys.push_back({event.units / vorth::kUnitsPerCycle, event.word, event.units});
        else
            check(!event.file.empty());
    }
    // The keys written as a record come back as the same words at the same clock units.
    const std::string record = vorth::format_key_record(script.start_hundredths.value_or(0), keys);
    vorth::KeyScript replay;
    check(vorth::parse_key_script(record, "record", replay, error));
    check(replay.events.size() == keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        check(replay.events[i].word == keys[i].word && replay.events[i].units == keys[i].units);
    return 0;
}
