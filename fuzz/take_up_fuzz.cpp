// take_up_fuzz.cpp: taking up a kept run that is outside input. The bytes give a resume point (its
// checksum put right), which a machine goes through again in a directory of its own with a small
// program that reads and writes DOS files by its keys, to the moment, and settles there. Whatever the
// file claims, the replay ends, the program's only file (OUT.DAT) is the one that may change, no other
// file is written, created or removed, no temporary file is left, and only OUT.DAT stays in the list.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "platform/pc.h"
#include "services/resume_file.h"
#include "services/run_record.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
    if (!condition) std::abort();
}

// The player's files, which a taken-up run must leave as they are.
const std::map<std::string, std::string> kPlayersFiles = {
    {"IN.DAT", "what the program reads"}, {"LETTER.TXT", "the player's"}, {"RUZ.001", "qualified"}};

std::map<std::string, std::string> directory_files(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
}

// Reads IN.DAT and OUT.DAT, then for each key writes OUT.DAT anew with what it read and the key.
int program() {
    char seen[64] = {};
    size_t got = 0;
    if (PcFile* in = pc_fopen("IN.DAT", "rb")) {
        got = pc_fread(seen, 1, sizeof seen, in);
        pc_fclose(in);
    }
    if (PcFile* old = pc_fopen("OUT.DAT", "rb")) pc_fclose(old);
    for (int i = 0; i < 8; ++i) {
        const uint16_t key = pc_read_key();
        if (key == 0x011B) return 1;
        PcFile* out = pc_fopen("OUT.DAT", "wb");
        if (!out) continue;
        pc_fwrite(seen, 1, got, out);
        pc_fwrite(&key, sizeof key, 1, out);
        if (key & 1) pc_fclose(out);  // an even key leaves it open for the next
    }
    return 0;
}

// Replays from the record as a host does, and stops the run at the moment.
class TakeUpHost : public vorth::MachineHost {
public:
    vorth::RunRecord record;
    bool reached = false;

    void clock_advanced(vorth::Machine& machine) override {
        record.observe(machine);
        if (record.replaying() && record.advance(machine)) stop();
    }
    void wait_for_input(vorth::Machine& machine) override {
        if (record.replaying()) {
            if (record.wait(machine)) stop();
            return;
        }
        stop();
    }

private:
    void stop() {
        reached = true;
        throw vorth::ProcessEnded{250};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const uint64_t sum = vorth::fnv1a(bytes);  // the checksum put right
    for (int i = 0; i < 8; ++i) bytes.push_back(char(sum >> (8 * i)));
    vorth::ResumePoint point;
    std::string error;
    if (!vorth::decode_resume(bytes, point, error)) return 0;
    // A short run: the fuzzer looks at the files, not at the length of a wait.
    const uint64_t start = point.start.machine.clock_units;
    if (point.moment - start > 10 * vorth::kPitHz * vorth::kUnitsPerCycle) return 0;

    static const fs::path directory = [] {
        const fs::path made = fs::temp_directory_path() / ("vorth-take-up-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(made);
        return made;
    }();
    for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
    for (const auto& [name, text] : kPlayersFiles) std::ofstream(directory / name, std::ios::binary) << text;

    vorth::MachineConfig config;
    config.directory = directory;
    config.limit_seconds = 60;
    TakeUpHost host;
    vorth::Machine machine(config, &host);
    host.record.replay_to(machine, point.start, point.keys, point.moment);
    machine.run(program);

    std::map<std::string, std::string> after = directory_files(directory);
    after.erase("OUT.DAT");
    check(after == kPlayersFiles);
    // A run that ended before its moment was not settled: the host sets it aside.
    if (host.reached)
        for (const vorth::FileBefore& file : machine.files_before()) check(file.name == "OUT.DAT");
    return 0;
}
