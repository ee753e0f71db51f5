// machine.cpp: the emulated PC's clock, keyboard buffer, ports, files, memory, random numbers and runs.
#include "platform/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/costs.h"
#include "platform/reading_file.h"
#include "platform/replacing_file.h"

// A file the program opened: one of the directory's, or (while replaying) one held in memory. One of the
// directory's opened for writing is written to a temporary file beside its name, which takes the name
// when the program closes it (or its run ends): the old file stays whole until then.
struct PcFile {
    std::FILE* handle = nullptr;
    std::unique_ptr<vorth::ReplacingFile> writer;
    int write_error = 0;  // the first failed write's
    bool memory = false;
    bool writing = false;
    std::string name;  // a memory file's name in the directory; another's as the program gave it
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

namespace vorth {
namespace {

Machine* g_current = nullptr;

// The BIOS's own user-tick handler: an IRET.
void bios_tick_handler() {}

}  // namespace

Machine& current_machine() {
    if (!g_current) {
        std::fputs("vorth: a PC service was called with no program running\n", stderr);
        std::abort();
    }
    return *g_current;
}

void MachineHost::wait_for_input(Machine& machine) { machine.advance_to_units(machine.next_tick_units()); }

std::optional<uint32_t> parse_clock(std::string_view text) {
    // Exactly HH:MM:SS.hh: two digits each, so that "0:0:0.5" cannot pass for half a second.
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return std::nullopt;
    const auto two_digits = [&](size_t at) -> int {
        const char a = text[at], b = text[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        return (a - '0') * 10 + (b - '0');
    };
    const int h = two_digits(0), m = two_digits(3), s = two_digits(6), hs = two_digits(9);
    if (h < 0 || m < 0 || s < 0 || hs < 0 || h > 23 || m > 59 || s > 59) return std::nullopt;
    return uint32_t(((h * 60 + m) * 60 + s) * 100 + hs);
}

std::string format_clock(uint32_t hundredths) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%02u", hundredths / 360000, hundredths / 6000 % 60,
                  hundredths / 100 % 60, hundredths % 100);
    return buffer;
}

Machine::Machine(MachineConfig config, MachineHost* host)
    : config_(std::move(config)), host_(host ? host : &default_host_), vector_(bios_tick_handler) {
    set_start_clock(config_.start_hundredths);
    // A limit shorter than one clock unit is still a limit: it stops the run at the first unit.
    const double limit_units = std::ceil(config_.limit_seconds * double(kPitHz * kUnitsPerCycle));
    limit_units_ = config_.limit_seconds > 0 ? std::max<uint64_t>(1, uint64_t(limit_units)) : 0;
    // The PC comes up in 80-column text mode with a cleared screen.
    for (int i = 0; i < kScreenBytes; i += 2) {
        screen_[i] = 0x20;
        screen_[i + 1] = 0x07;
    }
}

Machine::~Machine() {
    // The host may be gone by now: what a file left open could not keep is not reported.
    host_ = &default_host_;
    reclaim();
}

void Machine::set_start_clock(uint32_t start_hundredths) {
    // The BIOS counts ticks since midnight: the start clock gives the count, and the clock starts at the
    // matching place within the current tick.
    config_.start_hundredths = start_hundredths;
    const uint64_t start_cycles = uint64_t(start_hundredths) * kPitHz / 100;
    ticks_ = uint32_t(start_cycles / kCyclesPerTick);
    clock_units_ = 0;
    start_offset_units_ = (start_cycles % kCyclesPerTick) * kUnitsPerCycle;
}

int Machine::run(const std::function<int()>& program) {
    Machine* previous = g_current;
    g_current = this;
    running_ = true;
    // The random generator belongs to the program's C library: every program starts it at seed 1.
    random_ = 1;
    int code;
    try {
        code = program() & 0xFF;
        restore_at_end();
        emit_trace("exit " + std::to_string(code));
    } catch (const ProcessEnded& ended) {
        // A host that ends the run (its window closed) leaves the vector and the speaker to the machine;
        // after pc_exit or the run limit they are restored already and this changes nothing.
        restore_at_end();
        code = ended.code;
    }
    reclaim();
    running_ = false;
    g_current = previous;
    return code;
}

void Machine::set_tick_vector(PcInterruptHandler handler) {
    if (!handler) handler = bios_tick_handler;
    const bool was_bios = vector_ == bios_tick_handler;
    vector_ = handler;
    if (was_bios && handler != bios_tick_handler) emit_trace("tick-install");
    if (!was_bios && handler == bios_tick_handler) emit_trace("tick-remove");
}

void Machine::restore_at_end() {
    set_tick_vector(bios_tick_handler);
    port_out(0x61, port61_ & ~0x03);
}

void Machine::end_process(int code) {
    code &= 0xFF;
    restore_at_end();
    emit_trace("exit " + std::to_string(code));
    throw ProcessEnded{code};
}

void Machine::stop_run(int status) {
    restore_at_end();
    throw ProcessEnded{status};
}

void Machine::reclaim() {
    // DOS closes the files a program leaves open, keeping what it wrote.
    while (!files_.empty()) close_file(*files_.begin());
    for (void* block : blocks_) std::free(block);
    blocks_.clear();
}

// ---- Clock ----

uint64_t Machine::next_tick_units() const {
    const uint64_t position = clock_units_ + start_offset_units_;
    return (position / kUnitsPerTick + 1) * kUnitsPerTick - start_offset_units_;
}

void Machine::advance_units(uint64_t units) { advance_to_units(clock_units_ + units); }

void Machine::advance_to_units(uint64_t target) {
    if (target < clock_units_) return;
    // No tick past the run's limit is delivered: a long wait that crosses it stops at the limit.
    const bool reaches_limit = limit_units_ && target >= limit_units_;
    if (reaches_limit) target = std::max(limit_units_, clock_units_);
    if (!in_tick_) {
        for (uint64_t tick = next_tick_units(); tick <= target; tick = next_tick_units()) {
            clock_units_ = tick;
            deliver_tick();
        }
    }
    // A handler that called a charged service has moved the clock on by itself: time never runs back.
    clock_units_ = std::max(clock_units_, target);
    if (reaches_limit) stop_run(kExitRunLimit);
    if (!in_tick_) host_->clock_advanced(*this);
}

void Machine::deliver_tick() {
    ++ticks_;
    if (ticks_ >= kTicksPerDay) ticks_ = 0;
    // The handler runs like an interrupt: ticks it would cross itself are not delivered inside it.
    in_tick_ = true;
    try {
        vector_();
    } catch (...) {
        in_tick_ = false;
        throw;
    }
    in_tick_ = false;
}

PcTimeOfDay Machine::time_of_day() const {
    const uint64_t cycles = uint64_t(config_.start_hundredths) * kPitHz / 100 + now_cycles();
    uint64_t hundredths = cycles * 100 / kPitHz % (24ull * 360000);
    PcTimeOfDay t;
    t.hundredths = uint8_t(hundredths % 100);
    t.seconds = uint8_t(hundredths / 100 % 60);
    t.minutes = uint8_t(hundredths / 6000 % 60);
    t.hours = uint8_t(hundredths / 360000);
    return t;
}

void Machine::service_cost() { advance_units(costs::kServiceCall); }

void Machine::emit_trace(std::string_view event) { host_->trace(*this, event); }

// ---- Keyboard ----

bool Machine::push_key(uint16_t word) {
    if (keys_.size() >= kKeyBufferSize) return false;
    keys_.push_back(word);
    received_.push_back({now_cycles(), word, clock_units_});
    return true;
}

uint16_t Machine::take_key() {
    const uint16_t word = keys_.front();
    keys_.pop_front();
    char event[16];
    std::snprintf(event, sizeof event, "key %04X", word);
    emit_trace(event);
    return word;
}

void Machine::wait_for_key() {
    while (keys_.empty()) host_->wait_for_input(*this);
}

uint8_t Machine::read_char() {
    if (pending_scan_) {
        const uint8_t scan = pending_scan_;
        pending_scan_ = 0;
        return scan;
    }
    wait_for_key();
    const uint16_t word = take_key();
    const uint8_t ascii = uint8_t(word & 0xFF);
    if (ascii == 0) pending_scan_ = uint8_t(word >> 8);
    return ascii;
}

// ---- Ports ----

void Machine::port_out(uint16_t port, uint8_t value) {
    switch (port) {
        case 0x43:
            // Only channel 2 is emulated; a control byte for it restarts the low/high byte sequence.
            if ((value >> 6) == 2) {
                pit_control_ = value;
                pit_low_next_ = true;
            }
            break;
        case 0x42: {
            const int access = (pit_control_ >> 4) & 3;
            bool loaded = false;
            if (access == 1) {
                pit_divisor_ = value;
                loaded = true;
            } else if (access == 2) {
                pit_divisor_ = uint16_t(value << 8);
                loaded = true;
            } else if (pit_low_next_) {
                pit_latch_low_ = value;
                pit_low_next_ = false;
            } else {
                pit_divisor_ = uint16_t(pit_latch_low_ | (value << 8));
                pit_low_next_ = true;
                loaded = true;
            }
            if (loaded && speaker_on_) {
                speaker_.push_back({now_cycles(), true, speaker_divisor()});
                emit_trace("tone " + std::to_string(speaker_divisor()));
            }
            break;
        }
        case 0x61:
            port61_ = value;
            update_speaker();
            break;
        case 0x3D9:
            colour_select_ = value;
            ++video_generation_;
            break;
        default: break;
    }
}

uint8_t Machine::port_in(uint16_t port) const {
    switch (port) {
        case 0x61: return port61_;
        case 0x3D9: return colour_select_;
        default: return 0xFF;
    }
}

void Machine::update_speaker() {
    const bool on = (port61_ & 0x03) == 0x03;
    if (on == speaker_on_) return;
    speaker_on_ = on;
    speaker_.push_back({now_cycles(), on, speaker_divisor()});
    if (on)
        emit_trace("tone " + std::to_string(speaker_divisor()));
    else
        emit_trace("silence");
}

void Machine::forget_speaker_before(uint64_t cycle) {
    // Keeps the last change before `cycle` (the state there) and every change at or after it, so that
    // several changes at one cycle, not all rendered yet, are never dropped.
    size_t keep = 0;
    while (keep + 1 < speaker_.size() && speaker_[keep + 1].cycle < cycle) ++keep;
    if (keep) speaker_.erase(speaker_.begin(), speaker_.begin() + long(keep));
}

// ---- Files ----

namespace {

bool same_name_in_any_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
           });
}

}  // namespace

// The file a bare name opens in the directory: the file of that name in any case (DOS names are not
// case-sensitive), or the name as given when there is none.
std::filesystem::path Machine::resolve_file(std::string_view bare) const {
    std::filesystem::path path = config_.directory / std::string(bare);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        for (const auto& entry : std::filesystem::directory_iterator(config_.directory, error)) {
            if (same_name_in_any_case(entry.path().filename().string(), bare)) {
                path = entry.path();
                break;
            }
        }
    }
    return path;
}

namespace {

// A file as it is now, for files_before: its bytes, none when there is no regular file of that name, or
// `too_large` (and no bytes) past kMostKeptFileBytes: a 1 GiB file in the program's place costs no memory.
FileBefore file_as_it_is(const std::filesystem::path& path, std::string name) {
    FileBefore file{std::move(name), std::nullopt, false};
    std::string bytes, reason;
    switch (read_regular_file(path, kMostKeptFileBytes, bytes, reason)) {
        case FileRead::done: file.bytes.emplace(bytes.begin(), bytes.end()); break;
        case FileRead::too_large: file.too_large = true; break;
        case FileRead::absent:
        case FileRead::not_regular:
        case FileRead::failed: break;
    }
    return file;
}

// DOS refuses to create a file over one marked read-only: a regular file here with no write permission
// for anyone (the name itself, not what a link there points to).
bool read_only_file(const std::filesystem::path& path) {
#ifdef _WIN32
    // Windows's read-only attribute, which the file system library shows as no write permission.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && std::filesystem::is_regular_file(status) &&
           (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
#else
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
#endif
}

// Replaces a file of the directory whole, as a program's write does. False with the reason.
bool write_whole_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& reason) {
    ReplacingFile file;
    return file.open(path.parent_path(), path.filename().string(), reason) &&
           file.write(bytes.data(), bytes.size(), reason) && file.commit(reason);
}

}  // namespace

// While replaying: what the program finds under a name that the run has written (the replay's bytes, or
// the file as it was before the run), with `exists` false for a file that was not there. Null for a name
// the run has not written: the directory's file is the one.
const std::vector<uint8_t>* Machine::replay_view(const std::string& name, bool& exists) const {
    static const std::vector<uint8_t> kAbsent;
    for (const auto& [written, bytes] : replay_files_)
        if (same_name_in_any_case(written, name)) {
            exists = true;
            return &bytes;
        }
    // A file too large to keep is read as the directory has it now.
    if (const FileBefore* before = before_entry(name); before && !before->too_large) {
        exists = before->bytes.has_value();
        return exists ? &*before->bytes : &kAbsent;
    }
    return nullptr;
}

const FileBefore* Machine::before_entry(std::string_view name) const {
    for (const FileBefore& before : files_before_)
        if (same_name_in_any_case(before.name, name)) return &before;
    return nullptr;
}

PcFile* Machine::open_file(const char* name, const char* mode) {
    // A bare name only: the program reads and writes its own directory and nothing else.
    const std::string_view bare(name);
    if (bare.empty() || bare.find_first_of("/\\:") != std::string_view::npos || bare == "." || bare == "..")
        return nullptr;
    const std::string_view m(mode);
    if (m != "rb" && m != "wb") return nullptr;
    const bool writing = m == "wb";
    host_->file_opened(*this, bare, writing);
    if (replaying_) {
        bool exists = false;
        const std::vector<uint8_t>* seen = replay_view(std::string(bare), exists);
        if (seen || (writing && before_entry(bare))) {
            if (!writing && !exists) return nullptr;
            auto* file = new PcFile;
            file->memory = true;
            file->writing = writing;
            // The name the run wrote it under: the first write's (the files_before entry's) or the replay's.
            for (const auto& [written, bytes] : replay_files_)
                if (same_name_in_any_case(written, bare)) file->name = written;
            if (const FileBefore* before = before_entry(bare); file->name.empty() && before) file->name = before->name;
            if (writing) replay_opened_.insert(file->name);
            if (!writing) file->bytes = *seen;
            files_.insert(file);
            return file;
        }
        // Every write of the first time through that succeeded is in files_before: one that is not there
        // failed then, and fails again (the host has told the player already).
        if (writing) return nullptr;
    }
    const std::filesystem::path path = resolve_file(bare);
    std::optional<FileBefore> before;
    if (writing && !replaying_) {
        if (read_only_file(path)) {
            host_->file_not_created(*this, bare, std::strerror(EACCES));
            return nullptr;
        }
        const std::string on_disk = path.filename().string();
        bool known = false;
        for (const FileBefore& entry : files_before_) known = known || entry.name == on_disk;
        if (!known) before = file_as_it_is(path, on_disk);
    }
    auto file = std::make_unique<PcFile>();
    file->name = std::string(bare);
    if (writing) {
        // Written beside the name and renamed over it at the close: a link there is replaced, never
        // followed out of the directory, and the old file stays whole until the new one is.
        file->writer = std::make_unique<ReplacingFile>();
        std::string reason;
        const int fd =
            file->writer->open(config_.directory, path.filename().string(), reason) ? ::dup(file->writer->fd()) : -1;
        if (fd >= 0) file->handle = ::fdopen(fd, "wb");
        if (!file->handle) {
            if (fd >= 0) {
                reason = std::strerror(errno);
                ::close(fd);
            }
            host_->file_not_created(*this, bare, reason);
            return nullptr;
        }
    } else {
        file->handle = open_regular_file(path);
        if (!file->handle) return nullptr;
    }
    if (before) files_before_.push_back(std::move(*before));
    files_.insert(file.get());
    return file.release();
}

std::string file_not_created_warning(const Machine& machine, std::string_view name, std::string_view reason) {
    return "vorth: warning: could not create " + std::string(name) + " in " + machine.config().directory.string() +
           " (" + std::string(reason) + ")";
}

// A memory file written by a replay is kept as the replay's; one still open when the replay reached its
// moment is written into the directory when it is closed, as the file it stands for would have been.
void Machine::commit_memory_file(PcFile* file) {
    if (!file->writing) return;
    if (replaying_) {
        replay_files_[file->name] = std::move(file->bytes);
        return;
    }
    std::string reason;
    if (!write_whole_file(config_.directory / file->name, file->bytes, reason))
        host_->file_not_created(*this, file->name, reason);
}

void Machine::close_file(PcFile* file) {
    if (!file || !files_.count(file)) return;
    files_.erase(file);
    const std::unique_ptr<PcFile> owned(file);
    if (file->memory) {
        commit_memory_file(file);
        return;
    }
    const int write_error = file->write_error;
    // What is still buffered goes out at the close: a full disk shows there.
    const bool closed = std::fclose(file->handle) == 0;
    const int close_error = errno;
    if (!file->writer) return;
    // The program is not told (a DOS close does not fail); the host names the reason.
    std::string reason;
    if (write_error != 0 || !closed) {
        file->writer->abandon();
        reason = std::strerror(write_error != 0 ? write_error : close_error);
    } else if (file->writer->commit(reason)) {
        return;
    }
    host_->file_not_created(*this, file->name, reason);
}

size_t Machine::read_file(void* buffer, size_t size, size_t count, PcFile* file) {
    if (!file || !files_.count(file)) return 0;
    if (!file->memory) return std::fread(buffer, size, count, file->handle);
    if (file->writing || size == 0) return 0;
    const size_t left = file->bytes.size() - file->position;
    const size_t items = std::min(count, left / size);
    std::memcpy(buffer, file->bytes.data() + file->position, items * size);
    file->position += items * size;
    return items;
}

size_t Machine::write_file(const void* buffer, size_t size, size_t count, PcFile* file) {
    if (!file || !files_.count(file)) return 0;
    if (!file->memory) {
        errno = 0;
        const size_t written = std::fwrite(buffer, size, count, file->handle);
        if (written < count && file->write_error == 0) file->write_error = errno ? errno : EIO;
        return written;
    }
    if (!file->writing) return 0;
    const auto* from = static_cast<const uint8_t*>(buffer);
    file->bytes.insert(file->bytes.end(), from, from + size * count);
    return count;
}

long Machine::file_length(PcFile* file) {
    if (!file || !files_.count(file)) return -1;
    if (file->memory) return long(file->bytes.size());
    const long here = std::ftell(file->handle);
    std::fseek(file->handle, 0, SEEK_END);
    const long length = std::ftell(file->handle);
    std::fseek(file->handle, here, SEEK_SET);
    return length;
}

void Machine::set_replaying(bool on) {
    replaying_ = on;
    replay_opened_.clear();
    if (on) replay_files_.clear();
}

bool Machine::settle_files(std::string& error, bool written_only) {
    error.clear();
    for (const FileBefore& before : files_before_) {
        const auto replayed = replay_files_.find(before.name);
        if (replayed == replay_files_.end() && (written_only || before.too_large)) continue;
        const std::optional<std::vector<uint8_t>>& target =
            replayed != replay_files_.end() ? std::optional<std::vector<uint8_t>>(replayed->second) : before.bytes;
        const std::filesystem::path path = config_.directory / before.name;
        const FileBefore now = file_as_it_is(path, before.name);
        if (!now.too_large && now.bytes == target) continue;
        std::error_code failure;
        std::string reason;
        const bool done = target ? write_whole_file(path, *target, reason) : std::filesystem::remove(path, failure);
        if (!done && error.empty())
            error = "could not restore " + before.name + " in " + config_.directory.string() + ": " +
                    (target ? reason : failure.message());
    }
    if (written_only)
        std::erase_if(files_before_, [&](const FileBefore& before) { return !replay_opened_.count(before.name); });
    replaying_ = false;
    replay_files_.clear();
    replay_opened_.clear();
    return error.empty();
}

// ---- Running a run again ----

DisplayState Machine::display_state() const {
    DisplayState display;
    display.mode = mode_;
    display.colour_select = colour_select_;
    display.cursor_row = uint8_t(cursor_row_);
    display.cursor_column = uint8_t(cursor_column_);
    display.screen = screen_;
    return display;
}

void Machine::restore_display(const DisplayState& display) {
    mode_ = display.mode;
    colour_select_ = display.colour_select;
    cursor_row_ = display.cursor_row;
    cursor_column_ = display.cursor_column;
    screen_ = display.screen;
    ++video_generation_;
}

MachineStart Machine::start_state() const {
    MachineStart start;
    start.clock_units = clock_units_;
    start.ticks = ticks_;
    start.display = display_state();
    start.keys.assign(keys_.begin(), keys_.end());
    start.pending_scan = pending_scan_;
    start.port61 = port61_;
    start.pit_control = pit_control_;
    start.pit_low_next = pit_low_next_;
    start.pit_latch_low = pit_latch_low_;
    start.pit_divisor = pit_divisor_;
    start.keys_received = received_.size();
    return start;
}

void Machine::restore_start(const MachineStart& start) {
    clock_units_ = start.clock_units;
    ticks_ = start.ticks;
    restore_display(start.display);
    keys_.assign(start.keys.begin(), start.keys.end());
    pending_scan_ = start.pending_scan;
    port61_ = start.port61;
    pit_control_ = start.pit_control;
    pit_low_next_ = start.pit_low_next;
    pit_latch_low_ = start.pit_latch_low;
    pit_divisor_ = start.pit_divisor;
    if (received_.size() > start.keys_received) received_.resize(start.keys_received);
    vector_ = bios_tick_handler;
    // Between runs the speaker is off; its timeline starts again at the restored clock.
    speaker_on_ = false;
    speaker_.clear();
    ++video_generation_;
}

// ---- Memory ----

void* Machine::allocate(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* block = std::calloc(1, bytes);
    if (block) blocks_.insert(block);
    return block;
}

void Machine::release(void* block) {
    if (!block) return;
    auto found = blocks_.find(block);
    if (found == blocks_.end()) return;
    blocks_.erase(found);
    std::free(block);
}

// ---- Random numbers: the classic C library generator, 15 bits out of a 32-bit state ----

int Machine::next_random() {
    random_ = random_ * 1103515245u + 12345u;
    return int((random_ >> 16) & 0x7FFF);
}

}  // namespace vorth
