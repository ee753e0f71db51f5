// headless_host.h: the headless host: no window and no audio device, virtual time running free, scripted
// keys, snapshots, traces, the console text, the speaker as a WAV file and the record of keys received.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "services/key_script.h"
#include "services/wav_writer.h"

namespace vorth {

// The rate of the WAV file.
constexpr int kWavSampleRateHz = 48000;

struct HeadlessOptions {
    std::filesystem::path directory = ".";     // the program's current directory
    std::filesystem::path keys_file;           // --keys (empty: none)
    std::optional<uint32_t> start_hundredths;  // --clock; else the script's clock line; else midnight
    double limit_seconds = 600;                // --limit, positive
    std::filesystem::path screenshot_file;     // --screenshot
    std::filesystem::path console_file;        // --console ("-" for standard output)
    std::filesystem::path trace_file;          // --trace ("-" for standard output)
    std::filesystem::path wav_file;            // --wav
    std::filesystem::path record_file;         // --record
};

// A PNG of the display as colour indices: mode 4 gives 320 x 200 with the four colours of the
// colour-select register, index = colour number; text mode gives 640 x 200 with the 16 CGA colours.
bool write_display_png(const Machine& machine, const std::filesystem::path& path, std::string& error);

class HeadlessHost : public MachineHost {
public:
    // Reads the key script and opens the trace and console files; null with a message on failure.
    static std::unique_ptr<HeadlessHost> create(const HeadlessOptions& options, std::string& error);
    ~HeadlessHost() override;

    // Runs a program on the session's machine (one machine for the host's whole life, as a PC stays on
    // across the programs of a batch file) and returns its exit code, or kExitRunLimit at the limit.
    int run(const std::function<int()>& program);
    // Writes the screenshot, the WAV file and the key record, and flushes the trace and console. Returns
    // false with the messages of every output that failed, including snapshots during the runs.
    bool finish(std::string& error);

    Machine& machine() { return *machine_; }

    void clock_advanced(Machine& machine) override;
    void wait_for_input(Machine& machine) override;
    void trace(Machine& machine, std::string_view event) override;
    void console(Machine& machine, std::string_view text) override;
    void file_not_created(Machine& machine, std::string_view name, std::string_view reason) override;

private:
    explicit HeadlessHost(const HeadlessOptions& options);
    void deliver_due_events(Machine& machine);
    void render_speaker(Machine& machine);
    void fail(const std::string& message);

    HeadlessOptions options_;
    KeyScript script_;
    size_t next_event_ = 0;
    uint64_t next_event_units_ = UINT64_MAX;  // the time of script_.events[next_event_]
    uint64_t limit_units_ = 0;
    std::unique_ptr<Machine> machine_;
    std::FILE* trace_ = nullptr;
    std::FILE* console_ = nullptr;
    std::unique_ptr<WavWriter> wav_;
    uint64_t next_render_units_ = 0;  // when the speaker timeline is next written out or trimmed
    std::vector<std::string> failures_;
    KeyRecordFile record_;
};

// The whole `vorth --headless` run: the program run once with `argument_count` arguments, then the outputs.
// Messages go to standard error. Returns the exit status: the program's code, kExitRunLimit, or
// kExitHostError.
int run_headless(const HeadlessOptions& options, int argument_count);

}  // namespace vorth
