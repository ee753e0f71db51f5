// machine.h: the emulated PC as a host drives it: state, the one virtual clock, and the run of a program.
//
// The machine is pure and deterministic. A host (window or headless) owns one Machine, gives it keys,
// shows its screen, renders its speaker timeline and paces its clock; the game code reaches the same
// machine only through pc.h while Machine::run executes a program on it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace vorth {

// PIT input clock as the game uses it, in cycles a second; a timer tick every 65536 cycles.
constexpr uint64_t kPitHz = 1193180;
constexpr uint64_t kCyclesPerTick = 65536;
// The clock counts in 1/256 of a PIT cycle, so that costs below one cycle add up exactly.
constexpr uint64_t kUnitsPerCycle = 256;
constexpr uint64_t kUnitsPerTick = kCyclesPerTick * kUnitsPerCycle;
// The BIOS tick counter wraps to 0 at midnight, after 0x1800B0 ticks.
constexpr uint32_t kTicksPerDay = 0x1800B0;
// The BIOS keyboard buffer holds 15 key words.
constexpr size_t kKeyBufferSize = 15;

// Exit statuses that the hosts give besides the program's own codes 0..255.
constexpr int kExitRunLimit = 124;       // headless: the --limit was reached
constexpr int kExitSessionClosed = 200;  // the player ended an interactive session (the batch loop stops)
constexpr int kExitHostError = 125;      // vorth itself failed: a bad option, key script or output file

// Thrown through the game code to end a run: by pc_exit, by the run limit and by a host that closes.
struct ProcessEnded {
    int code;
};

// One change of the speaker's output: from `cycle` on it sounds the square wave of `divisor` (0 = 65536)
// when `on`, or is silent.
struct SpeakerChange {
    uint64_t cycle;
    bool on;
    uint32_t divisor;
};

// A key word that reached the BIOS buffer, with the cycle (and the exact clock unit) at which it arrived.
struct ReceivedKey {
    uint64_t cycle;
    uint16_t word;
    uint64_t units;
};

// The machine's state between two runs of programs: what the next run starts from (its clock, screen,
// keyboard buffer and ports; the files are the directory's). A host keeps it to run a run again.
// The display's settings besides screen memory: the video mode, the colour-select register and the
// cursor. Whatever keeps a display keeps these as one record, so that none of them is left behind.
struct DisplaySettings {
    uint8_t mode = 3;
    uint8_t colour_select = 0x30;
    uint8_t cursor_row = 0;
    uint8_t cursor_column = 0;

    bool operator==(const DisplaySettings&) const = default;
};

// What the display shows: its settings and screen memory.
struct DisplayState : DisplaySettings {
    std::array<uint8_t, kScreenBytes> screen{};

    bool operator==(const DisplayState&) const = default;
};

struct MachineStart {
    uint64_t clock_units = 0;
    uint32_t ticks = 0;
    DisplayState display;
    std::vector<uint16_t> keys;  // the BIOS buffer
    uint8_t pending_scan = 0;
    uint8_t port61 = 0;
    uint8_t pit_control = 0;
    bool pit_low_next = true;
    uint16_t pit_latch_low = 0;
    uint16_t pit_divisor = 0;
    // How many keys the machine had received before the run (received_keys() is cut back to it).
    size_t keys_received = 0;

    bool operator==(const MachineStart&) const = default;
};

// The most of a file's bytes that the machine keeps as they were before a run wrote it (a DOS program's
// file is a few kilobytes; the kept run holds no more of one either).
constexpr size_t kMostKeptFileBytes = size_t(1) << 20;

// A file of the program's directory as it was before the current run first wrote it: its name there and
// its bytes, or none when it did not exist. A file larger than kMostKeptFileBytes is not read: its bytes
// are unknown (`too_large`), and the file is left as it is where a rewind would put them back.
struct FileBefore {
    std::string name;
    std::optional<std::vector<uint8_t>> bytes;
    bool too_large = false;

    bool operator==(const FileBefore&) const = default;
};

class Machine;

// What a host does for the machine. Every member has a neutral default.
class MachineHost {
public:
    virtual ~MachineHost() = default;
    // The clock has moved (often: after every charged call). The host delivers due keys, paces against wall
    // time, presents the screen. May throw ProcessEnded to stop the run.
    virtual void clock_advanced(Machine&) {}
    // The program waits for a key and none is buffered. The host must move the clock on (to its next
    // scripted key, or as wall time passes) or put a key in, then return; the machine asks again.
    // The default runs the clock on by one tick.
    virtual void wait_for_input(Machine& machine);
    // A trace event: "mode 4", "tone 1809", "key 011B", "exit 1", ...
    virtual void trace(Machine&, std::string_view /*event*/) {}
    // Text the program printed (in any mode), exactly as it was printed.
    virtual void console(Machine&, std::string_view /*text*/) {}
    // The program asked to create (or empty) a file that could not be: the DOS call only fails, and the
    // program may not look, so the host tells the player. `reason` is the system's error text.
    virtual void file_not_created(Machine&, std::string_view /*name*/, std::string_view /*reason*/) {}
    // The program asks to open the file `name` of its directory (for reading, or `writing`), at the clock's
    // moment now, whether or not it can be opened: what a host sees of where the program is (a rewind stops
    // where the program began a part of itself).
    virtual void file_opened(Machine&, std::string_view /*name*/, bool /*writing*/) {}
};

// The one line a host prints for file_not_created: "vorth: warning: could not create NAME in DIR (REASON)".
std::string file_not_created_warning(const Machine& machine, std::string_view name, std::string_view reason);

struct MachineConfig {
    // The program's current directory: files are opened here by bare name.
    std::filesystem::path directory = ".";
    // Time of day at the start of the machine, in hundredths of a second since midnight.
    uint32_t start_hundredths = 0;
    // Virtual time after which a run is stopped with kExitRunLimit; 0 = no limit.
    double limit_seconds = 0;
};

// Parses "HH:MM:SS.hh" into hundredths since midnight.
std::optional<uint32_t> parse_clock(std::string_view text);
std::string format_clock(uint32_t hundredths);

class Machine {
public:
    explicit Machine(MachineConfig config, MachineHost* host = nullptr);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Runs a program (the game's entry) on this machine and returns its exit code. The program ends by
    // returning its status or through pc_exit; either way the vector is restored, the speaker silenced,
    // and the blocks and files it still held are reclaimed. The clock, screen and keyboard carry over to
    // the next run, as a PC's do from one program of a batch file to the next.
    int run(const std::function<int()>& program);
    bool running() const { return running_; }

    // ---- Clock ----
    uint64_t now_units() const { return clock_units_; }
    uint64_t now_cycles() const { return clock_units_ / kUnitsPerCycle; }
    double now_seconds() const { return double(clock_units_) / double(kUnitsPerCycle * kPitHz); }
    // Moves the clock on, delivering every tick crossed, then tells the host.
    void advance_units(uint64_t units);
    void advance_to_units(uint64_t units);
    // Units of the next tick boundary.
    uint64_t next_tick_units() const;
    uint32_t ticks_since_midnight() const { return ticks_; }
    PcTimeOfDay time_of_day() const;

    // ---- Keyboard ----
    // Puts a key word into the BIOS buffer; false (the key is lost) when the buffer holds 15 already.
    bool push_key(uint16_t word);
    size_t buffered_keys() const { return keys_.size(); }
    const std::vector<ReceivedKey>& received_keys() const { return received_; }

    // ---- Display ----
    uint8_t video_mode() const { return mode_; }
    uint8_t colour_select() const { return colour_select_; }
    const uint8_t* screen() const { return screen_.data(); }
    // A cell of the text screen of mode 3, which lives in screen memory as character and attribute bytes:
    // character in the low byte, attribute in the high.
    uint16_t text_cell(int row, int column) const {
        const int at = (row * 80 + column) * 2;
        return uint16_t(screen_[at] | screen_[at + 1] << 8);
    }
    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    // Increments whenever the mode, the palette or the text screen changed (screen memory is written
    // directly by the program: hosts compare it themselves).
    uint64_t display_generation() const { return video_generation_; }
    // The 16 CGA colours as 0xRRGGBB.
    static const std::array<uint32_t, 16>& cga_colours();
    // The four colours of mode 4 under the current colour-select register, as CGA colour numbers.
    std::array<uint8_t, 4> mode4_palette() const;
    // The display as colour indices: mode 4 gives 320 x 200 colour numbers 0..3; mode 3 gives 640 x 200
    // CGA colours 0..15. `blink_on` decides the blinking cursor and blinking characters of text mode.
    // Only display rows [first_row, end_row) are written (in text mode, the rows of text that hold them)
    // into a picture already of full size; a picture of another size is made whole.
    void render_indices(std::vector<uint8_t>& pixels, int& width, int& height, bool blink_on = true, int first_row = 0,
                        int end_row = 200) const;

    // ---- Speaker ----
    bool speaker_on() const { return speaker_on_; }
    uint32_t speaker_divisor() const { return pit_divisor_ ? pit_divisor_ : 65536; }
    // Every change of the speaker's output since the machine started, in order.
    const std::vector<SpeakerChange>& speaker_changes() const { return speaker_; }
    // Drops the changes before `cycle` that are no longer needed to know the state from `cycle` on; every
    // change at `cycle` itself is kept.
    void forget_speaker_before(uint64_t cycle);

    const MachineConfig& config() const { return config_; }
    MachineHost* host() const { return host_; }

    // ---- Running a run again ----
    // The state the next run starts from; between runs only.
    MachineStart start_state() const;
    // Puts the machine back to a state that start_state gave (between runs only): the run that follows
    // starts exactly as the one that started there did. The display counts as changed.
    void restore_start(const MachineStart& start);
    // Sets the time of day at the start of the machine (between runs only): the clock starts again at 0
    // there. A run kept with another start clock is run again so.
    void set_start_clock(uint32_t start_hundredths);
    DisplayState display_state() const;
    // Shows a display state that display_state gave (between runs only: a rewind shows its steps so).
    void restore_display(const DisplayState& display);
    // Every file the current run has written, as it was before the run first wrote it, in the order of
    // the first writes. The machine records an entry when a program opens a file for writing; a host
    // clears the list when a new run starts, and gives it back to a machine that runs the run again.
    const std::vector<FileBefore>& files_before() const { return files_before_; }
    void set_files_before(std::vector<FileBefore> files) { files_before_ = std::move(files); }
    // While replaying, the program's files are as they were at the same moment of the first time through:
    // a file of files_before() reads as it was before its first write until the replay writes it, and
    // what the replay writes stays in memory. Nothing in the directory changes.
    void set_replaying(bool on);
    bool replaying() const { return replaying_; }
    // Ends a replay at its moment: every file of files_before() in the directory is made to hold what the
    // replay gave it, or what it held before the run when the replay has not written it yet (a file that
    // did not exist then is removed). Only files whose bytes differ are touched. False with the reason
    // when one of them could not be written or removed (the others are still settled).
    // A run kept elsewhere (a resume file) is not trusted with the directory: settled `written_only`, only
    // the files the replay itself wrote and closed are written, nothing is removed, and the entries of
    // files the replay never opened for writing are dropped from files_before().
    bool settle_files(std::string& error, bool written_only = false);

    // ---- Called by the pc_* services; not for hosts ----
    void service_cost();
    void emit_trace(std::string_view event);
    void set_video_mode(uint8_t mode);
    void set_cursor(uint8_t row, uint8_t column);
    void set_colour_palette(uint8_t id, uint8_t value);
    void console_write(std::string_view text);
    uint16_t peek_key() const { return keys_.empty() ? 0 : keys_.front(); }
    uint16_t take_key();
    void wait_for_key();
    void flush_keys() {
        keys_.clear();
        pending_scan_ = 0;
    }
    uint8_t read_char();
    bool input_status() const { return pending_scan_ != 0 || !keys_.empty(); }
    PcInterruptHandler tick_vector() const { return vector_; }
    // Traces "tick-install" when a handler replaces the BIOS's own, "tick-remove" when the BIOS's returns.
    void set_tick_vector(PcInterruptHandler handler);
    void port_out(uint16_t port, uint8_t value);
    uint8_t port_in(uint16_t port) const;
    uint8_t* screen_memory() { return screen_.data(); }
    PcFile* open_file(const char* name, const char* mode);
    void close_file(PcFile* file);
    size_t read_file(void* buffer, size_t size, size_t count, PcFile* file);
    size_t write_file(const void* buffer, size_t size, size_t count, PcFile* file);
    long file_length(PcFile* file);
    void* allocate(size_t bytes);
    void release(void* block);
    void seed_random(uint16_t seed) { random_ = seed; }
    int next_random();
    [[noreturn]] void end_process(int code);

private:
    void deliver_tick();
    void restore_at_end();
    [[noreturn]] void stop_run(int status);
    void teletype(uint8_t ch);
    void put_glyph(uint8_t ch);
    void draw_glyph_mode4(int row, int column, uint8_t ch, uint8_t colour);
    void beep();
    bool text_mode() const { return mode_ < 4; }
    void scroll_up();
    void update_speaker();
    void reclaim();
    std::filesystem::path resolve_file(std::string_view bare) const;
    const std::vector<uint8_t>* replay_view(const std::string& name, bool& exists) const;
    const FileBefore* before_entry(std::string_view name) const;
    void commit_memory_file(PcFile* file);

    MachineConfig config_;
    MachineHost* host_;
    MachineHost default_host_;
    bool running_ = false;

    uint64_t clock_units_ = 0;
    uint64_t start_offset_units_ = 0;  // how far into its tick the start clock lies
    uint64_t limit_units_ = 0;
    uint32_t ticks_ = 0;
    bool in_tick_ = false;

    std::array<uint8_t, kScreenBytes> screen_{};
    uint8_t mode_ = 3;
    uint8_t colour_select_ = 0x30;
    int cursor_row_ = 0;
    int cursor_column_ = 0;
    uint64_t video_generation_ = 0;

    std::deque<uint16_t> keys_;
    uint8_t pending_scan_ = 0;
    std::vector<ReceivedKey> received_;

    PcInterruptHandler vector_;

    uint8_t port61_ = 0;
    uint8_t pit_control_ = 0;
    bool pit_low_next_ = true;
    uint16_t pit_latch_low_ = 0;
    uint16_t pit_divisor_ = 0;
    bool speaker_on_ = false;
    std::vector<SpeakerChange> speaker_;

    uint32_t random_ = 1;
    std::set<PcFile*> files_;
    std::set<void*> blocks_;

    std::vector<FileBefore> files_before_;
    bool replaying_ = false;
    // What a replay has written, by name in the directory.
    std::map<std::string, std::vector<uint8_t>> replay_files_;
    // The names a replay has opened for writing (by files_before's names).
    std::set<std::string> replay_opened_;
};

// The machine that pc.h calls reach: the one whose run is in progress.
Machine& current_machine();

}  // namespace vorth
