// headless_host.cpp: the headless host: scripted keys, free-running virtual time, snapshots and traces.
#include "headless/headless_host.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/system_text.h"
#include "services/message_text.h"
#include "services/png_io.h"
#include "services/speaker_synth.h"
#include "services/stop_signals.h"
#include "shell/shell.h"

namespace vorth {
namespace {

// How often the speaker timeline is written to the WAV file (or, without one, forgotten), in virtual time.
constexpr double kSpeakerRenderSeconds = 10;

}  // namespace

// The width that comes back from render_indices selects the palette, so each pixel value indexes
// the list built here: 320 means the four mode 4 colours, any other width the whole CGA list.
bool write_display_png(const Machine& machine, const std::filesystem::path& path, std::string& error) {
    IndexedImage image;
    machine.render_indices(image.pixels, image.width, image.height, true);
    const auto& colours = Machine::cga_colours();
    if (image.width == 320) {
        for (const uint8_t colour : machine.mode4_palette()) image.palette.push_back(colours[colour]);
    } else {
        image.palette.assign(colours.begin(), colours.end());
    }
    return write_png(path, image, &error);
}

// ---- The host ----

HeadlessHost::HeadlessHost(const HeadlessOptions& options) : options_(options) {}

// Closes what finish has not: finish nulls each pointer it has dealt with, so a file is not closed
// twice. This also covers a create that gives up halfway. Standard output is left open for the
// rest of the process.
HeadlessHost::~HeadlessHost() {
    if (trace_ && trace_ != stdout) std::fclose(trace_);
    if (console_ && console_ != stdout) std::fclose(console_);
}

std::unique_ptr<HeadlessHost> HeadlessHost::create(const HeadlessOptions& options, std::string& error) {
    std::unique_ptr<HeadlessHost> host(new HeadlessHost(options));
    if (!options.keys_file.empty() && !load_key_script(options.keys_file, host->script_, error)) return nullptr;
    const auto open_output = [&](const std::filesystem::path& path, std::FILE*& file) {
        if (path.empty()) return true;
        file = path == "-" ? stdout : open_path(path, "wb");
        if (!file) error = "cannot create " + shown_name(path.string()) + ": " + std::strerror(errno);
        return file != nullptr;
    };
    if (!open_output(options.trace_file, host->trace_) || !open_output(options.console_file, host->console_))
        return nullptr;
    if (!options.record_file.empty() && !host->record_.open(options.record_file, error)) return nullptr;
    if (!options.wav_file.empty()) {
        host->wav_ = std::make_unique<WavWriter>(kWavSampleRateHz);
        if (!host->wav_->open(options.wav_file, error)) return nullptr;
    }

    MachineConfig config;
    config.directory = options.directory;
    config.start_hundredths = options.start_hundredths.value_or(host->script_.start_hundredths.value_or(0));
    config.limit_seconds = options.limit_seconds > 0 ? options.limit_seconds : HeadlessOptions{}.limit_seconds;
    host->machine_ = std::make_unique<Machine>(config, host.get());
    if (!host->script_.events.empty()) host->next_event_units_ = host->script_.events.front().units;
    return host;
}

int HeadlessHost::run(const std::function<int()>& program) { return machine_->run(program); }

void HeadlessHost::fail(const std::string& message) { failures_.push_back(message); }

bool HeadlessHost::finish(std::string& error) {
    std::string message;
    if (!options_.screenshot_file.empty() && !write_display_png(*machine_, options_.screenshot_file, message))
        fail(message);
    if (wav_ && !wav_->finish(*machine_, message)) fail(message);
    if (record_.is_open() && !record_.write(machine_->config().start_hundredths, machine_->received_keys(), message))
        fail(message);
    const auto close_output = [&](std::FILE*& file, const std::filesystem::path& path) {
        if (!file) return;
        // Whatever the stream held goes out here: a full disk or a closed pipe shows now, with its reason.
        errno = 0;
        const bool failed =
            (std::ferror(file) != 0) | (file == stdout ? std::fflush(file) != 0 : std::fclose(file) != 0);
        if (failed)
            fail("cannot write " + (path == "-" ? std::string("standard output") : shown_name(path.string())) + ": " +
                 std::strerror(errno ? errno : EIO));
        file = nullptr;
    };
    close_output(trace_, options_.trace_file);
    close_output(console_, options_.console_file);
    error.clear();
    for (const std::string& failure : failures_) error += (error.empty() ? "" : "\n") + failure;
    failures_.clear();
    return error.empty();
}

// Events go first, so a key or snapshot already due is handled before a stop signal ends the run.
// Signal 2, for example, ends it with status 130.
void HeadlessHost::clock_advanced(Machine& machine) {
    // Called after nearly every charged call: two comparisons unless an event is due.
    if (machine.now_units() >= next_event_units_) deliver_due_events(machine);
    // Interrupted: the run stops here, and its outputs are finished before the process ends.
    if (const int signal = stop_signal()) throw ProcessEnded{128 + signal};
    if (machine.now_units() >= next_render_units_) render_speaker(machine);
}

void HeadlessHost::render_speaker(Machine& machine) {
    // The machine keeps every speaker change until a host has used it: write it out, or let it go.
    if (wav_)
        wav_->render(machine);
    else
        machine.forget_speaker_before(machine.now_cycles());
    // Counted from the present time, not from the missed deadline: a jump of 35 seconds causes one
    // rendering, not three.
    next_render_units_ = machine.now_units() + units_from_seconds(kSpeakerRenderSeconds);
}

void HeadlessHost::deliver_due_events(Machine& machine) {
    const auto& events = script_.events;
    while (next_event_ < events.size() && events[next_event_].units <= machine.now_units()) {
        const KeyScriptEvent& event = events[next_event_++];
        if (event.kind == KeyScriptEvent::Kind::key) {
            if (!machine.push_key(event.word)) {
                char stamp[32];
                std::snprintf(stamp, sizeof stamp, "%.6f", machine.now_seconds());
                std::fprintf(stderr, "vorth: %s:%d: key lost at %s s, the keyboard buffer is full\n",
                             shown_name(script_.source).c_str(), event.line, stamp);
            }
        } else {
            std::string message;
            if (!write_display_png(machine, path_from_utf8(event.file), message))
                fail(script_.source + ":" + std::to_string(event.line) + ": " + message);
        }
    }
    next_event_units_ = next_event_ < events.size() ? events[next_event_].units : UINT64_MAX;
}

// Skips idle time by jumping the clock: with the time at 100 and the next event at 250, it
// advances straight to 250. That event may be a snapshot, so returning does not promise a key.
void HeadlessHost::wait_for_input(Machine& machine) {
    if (next_event_units_ == UINT64_MAX) {
        // Nothing more is scripted: the program waits until the run's limit stops it.
        machine.advance_to_units(UINT64_MAX);
        return;
    }
    // An event already overdue needs no jump, and the clock is not asked to go backwards.
    if (next_event_units_ > machine.now_units()) machine.advance_to_units(next_event_units_);
    // The clock_advanced of that jump has delivered the event, unless the wait happens inside a tick.
    if (machine.now_units() >= next_event_units_) deliver_due_events(machine);
}

void HeadlessHost::trace(Machine& machine, std::string_view event) {
    if (!trace_) return;
    // The view need not end in a null byte, so its length is passed as the precision.
    std::fprintf(trace_, "%.6f %.*s\n", machine.now_seconds(), int(event.size()), event.data());
}

void HeadlessHost::console(Machine&, std::string_view text) {
    if (console_) std::fwrite(text.data(), 1, text.size(), console_);
}

void HeadlessHost::file_not_created(Machine& machine, std::string_view name, std::string_view reason) {
    std::fprintf(stderr, "%s\n", shown_message(file_not_created_warning(machine, name, reason)).c_str());
}

int run_headless(const HeadlessOptions& options, int argument_count) {
    std::string error;
    auto host = HeadlessHost::create(options, error);
    if (!host) {
        std::fprintf(stderr, "vorth: %s\n", shown_message(error).c_str());
        return kExitHostError;
    }
    const int status = host->run([argument_count] { return vorth::main(argument_count); });
    const bool finished = host->finish(error);
    if (!finished) std::fprintf(stderr, "vorth: %s\n", shown_message(error).c_str());
    // Stopped by a signal: the outputs are whole, and the process ends by it.
    end_by_stop_signal();
    return finished ? status : kExitHostError;
}

}  // namespace vorth
