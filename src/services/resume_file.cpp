// resume_file.cpp: encoding, checking, writing and loading the resume file.
#include "services/resume_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/reading_file.h"
#include "services/file_writer.h"
#include "services/game_directory.h"

namespace vorth {
namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'V', 'O', 'R', 'T', 'H', 'R', 'E', 'S'};
constexpr uint32_t kFormat = 1;
// Far more than any real run: a file claiming more is damaged.
constexpr uint64_t kMostKeys = 10'000'000;
constexpr uint64_t kMostFiles = 64;
// The machine keeps no more of a file than this: a file of a run can be no larger.
constexpr uint64_t kMostFileBytes = kMostKeptFileBytes;
// A run's start clock lies well within the clock's range (some 170 days), so that nothing that follows
// it wraps.
constexpr uint64_t kMostStartUnits = uint64_t(1) << 52;
constexpr uint64_t kMostTextBytes = 256;
constexpr size_t kMostResumeBytes = size_t(256) << 20;

class Writer {
public:
    void u8(uint8_t v) { out_.push_back(char(v)); }
    void u16(uint16_t v) { little(v, 2); }
    void u32(uint32_t v) { little(v, 4); }
    void u64(uint64_t v) { little(v, 8); }
    void bytes(const void* data, size_t size) {
        if (size) out_.append(static_cast<const char*>(data), size);
    }
    void text(std::string_view s) {
        u64(s.size());
        bytes(s.data(), s.size());
    }
    std::string& out() { return out_; }

private:
    // Low byte first whatever the host's own order: 0x1234 is stored as 34 12.
    void little(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(char(v >> (8 * i)));
    }
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return ok_; }
    uint8_t u8() { return uint8_t(little(1)); }
    uint16_t u16() { return uint16_t(little(2)); }
    uint32_t u32() { return uint32_t(little(4)); }
    uint64_t u64() { return little(8); }
    bool bytes(void* data, size_t size) {
        if (!take(size)) return false;
        // An empty file's bytes have no address to copy to.
        if (size) std::memcpy(data, in_.data() + at_ - size, size);
        return true;
    }
    // A count that must be at most `most`, each counted item taking at least `each` bytes.
    uint64_t count(uint64_t most, uint64_t each) {
        const uint64_t n = u64();
        if (n > most || (each && n > (in_.size() - at_) / each)) ok_ = false;
        return ok_ ? n : 0;
    }
    std::string text() {
        const uint64_t n = count(kMostTextBytes, 1);
        std::string s(n, '\0');
        if (!bytes(s.data(), n)) s.clear();
        return s;
    }
    bool at_end() const { return at_ == in_.size(); }

private:
    bool take(size_t n) {
        // Compares with the remaining length instead of adding n to at_, which could wrap; at_
        // never passes the end.
        if (!ok_ || n > in_.size() - at_) {
            ok_ = false;
            return false;
        }
        at_ += n;
        return true;
    }
    uint64_t little(int n) {
        if (!take(size_t(n))) return 0;
        uint64_t v = 0;
        // The cast to uint8_t comes first because a signed char of 0x80 or more would fill the
        // higher bytes with ones.
        for (int i = 0; i < n; ++i) v |= uint64_t(uint8_t(in_[at_ - size_t(n) + size_t(i)])) << (8 * i);
        return v;
    }
    std::string_view in_;
    size_t at_ = 0;
    bool ok_ = true;
};

// A name the program could have written: bare, in its own directory.
bool bare_name(const std::string& name) {
    // Refuses separators, a drive colon and the two dot names, which could lead out of the
    // directory, and a NUL, at which the system would cut the name short.
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "." && name != ".." &&
           name.find('\0') == std::string::npos;
}

fs::path resume_path(const fs::path& directory) { return directory / std::string(kResumeFileName); }

// A command's name, or a prefix ending in a blank ("batch " for every run of the batch loop).
bool command_matches(const std::string& found, std::string_view command) {
    const bool prefix = !command.empty() && command.back() == ' ';
    return prefix ? found.rfind(command, 0) == 0 : found == command;
}

}  // namespace

std::string batch_run_name(int run) { return "batch " + std::to_string(run); }

// Counts above 3 share one name: 5 arguments give "run 3".
std::string single_run_name(int argument_count) { return "run " + std::to_string(std::min(argument_count, 3)); }

uint64_t data_fingerprint(const fs::path& directory) {
    uint64_t hash = kFnvStart;
    for (const std::string_view name : kDataFiles) {
        hash = fnv1a(name, hash);
        // Only a regular file is read (a FIFO planted in a data file's place would block the open for
        // good), and no more of it than a data file can hold: anything else counts as no file, and one
        // too large by its first bytes and a mark.
        std::string bytes, reason;
        const FileRead read = read_regular_file(directory / std::string(name), kMostDataFileBytes, bytes, reason);
        if (read != FileRead::done && read != FileRead::too_large) bytes.clear();
        const uint64_t size = read == FileRead::too_large ? ~uint64_t(0) : bytes.size();
        hash = fnv1a(&size, sizeof size, hash);
        hash = fnv1a(bytes, hash);
    }
    return hash;
}

std::string encode_resume(const ResumePoint& point) {
    Writer w;
    w.bytes(kMagic, sizeof kMagic);
    w.u32(kFormat);
    w.text(point.build);
    w.text(point.command);
    w.u64(point.data_fingerprint);
    w.u32(point.start.start_hundredths);
    const MachineStart& m = point.start.machine;
    w.u64(m.clock_units);
    w.u32(m.ticks);
    w.u8(m.display.mode);
    w.u8(m.display.colour_select);
    w.u8(m.display.cursor_row);
    w.u8(m.display.cursor_column);
    w.bytes(m.display.screen.data(), m.display.screen.size());
    w.u64(m.keys.size());
    for (const uint16_t key : m.keys) w.u16(key);
    w.u8(m.pending_scan);
    w.u8(m.port61);
    w.u8(m.pit_control);
    w.u8(m.pit_low_next ? 1 : 0);
    w.u16(m.pit_latch_low);
    w.u16(m.pit_divisor);
    w.u64(point.start.files_before.size());
    for (const FileBefore& file : point.start.files_before) {
        w.text(file.name);
        // 0: the file did not exist, 1: its bytes follow, 2: it was too large to keep (left as it is).
        w.u8(file.bytes ? 1 : file.too_large ? 2 : 0);
        if (file.bytes) {
            w.u64(file.bytes->size());
            w.bytes(file.bytes->data(), file.bytes->size());
        }
    }
    w.u64(point.keys.size());
    for (const RecordedKey& key : point.keys) {
        w.u64(key.units);
        w.u16(key.word);
    }
    w.u64(point.moment);
    w.u64(point.display_fingerprint);
    w.u64(fnv1a(w.out()));
    return std::move(w.out());
}

bool decode_resume(std::string_view bytes, ResumePoint& point, std::string& error) {
    if (bytes.size() < sizeof kMagic + 12 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a resume file";
        return false;
    }
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    Reader tail(bytes.substr(bytes.size() - 8));
    if (tail.u64() != fnv1a(body)) {
        error = "damaged (its checksum does not match)";
        return false;
    }
    Reader r(body);
    char magic[sizeof kMagic];
    r.bytes(magic, sizeof magic);
    if (r.u32() != kFormat) {
        error = "of another format";
        return false;
    }
    ResumePoint p;
    p.build = r.text();
    p.command = r.text();
    p.data_fingerprint = r.u64();
    p.start.start_hundredths = r.u32();
    MachineStart& m = p.start.machine;
    m.clock_units = r.u64();
    m.ticks = r.u32();
    m.display.mode = r.u8();
    m.display.colour_select = r.u8();
    m.display.cursor_row = r.u8();
    m.display.cursor_column = r.u8();
    r.bytes(m.display.screen.data(), m.display.screen.size());
    m.keys.resize(r.count(kKeyBufferSize, 2));
    for (uint16_t& key : m.keys) key = r.u16();
    m.pending_scan = r.u8();
    m.port61 = r.u8();
    m.pit_control = r.u8();
    m.pit_low_next = r.u8() != 0;
    m.pit_latch_low = r.u16();
    m.pit_divisor = r.u16();
    m.keys_received = 0;
    p.start.files_before.resize(r.count(kMostFiles, 9));
    for (FileBefore& file : p.start.files_before) {
        file.name = r.text();
        if (r.ok() && !bare_name(file.name)) {
            error = "damaged (a file name that is not a bare name)";
            return false;
        }
        const uint8_t kept = r.u8();
        if (kept == 1) {
            file.bytes.emplace(r.count(kMostFileBytes, 1), uint8_t(0));
            r.bytes(file.bytes->data(), file.bytes->size());
        } else if (kept == 2) {
            file.too_large = true;
        } else if (kept != 0) {
            error = "damaged";
            return false;
        }
    }
    p.keys.resize(r.count(kMostKeys, 10));
    uint64_t previous = m.clock_units;
    bool ordered = true;
    for (RecordedKey& key : p.keys) {
        key.units = r.u64();
        key.word = r.u16();
        ordered = ordered && key.units >= previous;
        previous = key.units;
    }
    p.moment = r.u64();
    p.display_fingerprint = r.u64();
    if (!r.ok() || !r.at_end() || !ordered || p.moment < m.clock_units || p.moment < previous ||
        p.start.start_hundredths >= 24u * 360000u || m.display.mode > 6 || m.ticks >= kTicksPerDay) {
        error = "damaged";
        return false;
    }
    // Going through the run again takes time of its own: a run kept far longer than any is refused.
    if (m.clock_units > kMostStartUnits) {
        error = "damaged (a clock beyond any run's)";
        return false;
    }
    if (p.moment - m.clock_units > kMostResumeRunUnits) {
        error = "of a run longer than " + std::to_string(kMostResumeRunSeconds / 3600) + " hours";
        return false;
    }
    point = std::move(p);
    return true;
}

bool write_resume_file(const fs::path& directory, const ResumePoint& point, std::string& error) {
    // Written beside it and renamed over it, never through a link planted in its place: a resume file is
    // always whole.
    const uint64_t length = point.moment - std::min(point.moment, point.start.machine.clock_units);
    if (length > kMostResumeRunUnits)
        error = "the run is longer than " + std::to_string(kMostResumeRunSeconds / 3600) + " hours";
    else if (replace_file(resume_path(directory), encode_resume(point), error))
        return true;
    // The run kept before is older than this one: the next start must not go back to it.
    std::error_code failure;
    if (fs::remove(resume_path(directory), failure))
        error += " (the run kept before is removed)";
    else if (failure)
        error += " (the run kept before could not be removed either: " + failure.message() + ")";
    return false;
}

// `reason` continues the sentence "the resume file <path> ...", so it begins with a verb. The
// rename replaces an earlier ".bad" file, so only the latest is kept.
std::string set_resume_file_aside(const fs::path& directory, const std::string& reason) {
    const fs::path path = resume_path(directory);
    const fs::path aside = directory / (std::string(kResumeFileName) + ".bad");
    std::error_code failure;
    fs::rename(path, aside, failure);
    const std::string what = "the resume file " + path.string() + " " + reason;
    if (!failure) return what + ": set aside as " + aside.string() + "; starting afresh";
    // When it cannot be renamed it is deleted, or the next load would meet the same file again.
    fs::remove(path, failure);
    return what + (failure ? ": it could not be removed either (" + failure.message() + ")" : ": removed") +
           "; starting afresh";
}

ResumeFound load_resume_file(const fs::path& directory, std::string_view build, std::string_view command,
                             ResumePoint& point, std::string& warning) {
    std::string bytes, error;
    switch (read_regular_file(resume_path(directory), kMostResumeBytes, bytes, error)) {
        case FileRead::done: break;
        case FileRead::absent:
        case FileRead::not_regular: return ResumeFound::none;
        case FileRead::too_large:
            warning = set_resume_file_aside(directory, "is far too large to be one");
            return ResumeFound::set_aside;
        case FileRead::failed:
            warning = set_resume_file_aside(directory, "cannot be read (" + error + ")");
            return ResumeFound::set_aside;
    }
    ResumePoint found;
    if (!decode_resume(bytes, found, error)) {
        warning = set_resume_file_aside(directory, "is " + error);
        return ResumeFound::set_aside;
    }
    if (!command_matches(found.command, command)) return ResumeFound::none;
    if (found.build != build) {
        warning = set_resume_file_aside(directory, "was made by another build of vorth (" + found.build + ")");
        return ResumeFound::set_aside;
    }
    if (found.data_fingerprint != data_fingerprint(directory)) {
        warning = set_resume_file_aside(directory, "was made with other data files");
        return ResumeFound::set_aside;
    }
    point = std::move(found);
    return ResumeFound::loaded;
}

void remove_resume_file(const fs::path& directory, std::string_view command) {
    // Another command's run stays for it; so does a damaged file, which its next load sets aside.
    const fs::path path = resume_path(directory);
    std::string bytes, error;
    if (read_regular_file(path, kMostResumeBytes, bytes, error) != FileRead::done) return;
    ResumePoint found;
    std::error_code failure;
    // The match is exact here, with no prefix rule. A removal that fails goes into `failure`
    // instead of throwing, and is ignored.
    if (decode_resume(bytes, found, error) && found.command == command) fs::remove(path, failure);
}

bool holds_resume_of(const fs::path& directory, std::string_view command) {
    std::string bytes, error;
    if (read_regular_file(resume_path(directory), kMostResumeBytes, bytes, error) != FileRead::done) return false;
    ResumePoint found;
    return decode_resume(bytes, found, error) && command_matches(found.command, command);
}

}  // namespace vorth
