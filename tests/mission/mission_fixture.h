// mission_fixture.h: a machine over the built data files whose host can play the mission as a person
// would, looking at the mission's state after every view it shows.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "mission/mission.h"
#include "support/test_machine.h"

namespace vorth::testing {

// Key words of the mission's keys.
constexpr uint16_t kWordUp = 0x4800, kWordDown = 0x5000, kWordLeft = 0x4B00, kWordRight = 0x4D00;
constexpr uint16_t kWordHome = 0x4700, kWordPgUp = 0x4900, kWordEnd = 0x4F00, kWordPgDn = 0x5100;
constexpr uint16_t kWordSpace = 0x3920, kWordEsc = 0x011B, kWordEnter = 0x1C0D, kWordLetterS = 0x1F73;
constexpr uint16_t kWordLetterF = 0x2166, kWordLetterK = 0x256B, kWordLetterJ = 0x246A, kWordCtrlE = 0x1205;
constexpr uint16_t kWordLetterP = 0x1970, kWordCapitalP = 0x1950, kWordLetterA = 0x1E61;

// The shortest way from a to b on a ring of n: -n/2 .. n/2 - 1.
inline int ring_delta(int a, int b, int n) { return ((b - a) % n + n + n / 2) % n - n / 2; }

// A host that calls `on_view` once after every view the mission shows (frame_counter moved), in graphics
// mode, and can put keys into the BIOS buffer from there.
class PlayerHost : public RecordingHost {
public:
    std::function<void(Machine&)> on_view;
    void clock_advanced(Machine& machine) override;

private:
    int16_t last_frame_ = -1;
};

// A player who steers the sight onto each target and fires with Space when it is locked, then holds the
// grid in the middle of the landing zone. `fire` false: chases the targets without ever firing.
struct Player {
    bool fire = true;
    bool land = true;
    int views = 0;
    int shots_fired = 0;
    void operator()(Machine& machine);

private:
    void steer(Machine& machine, int dx, int dy, int slack_x, int slack_y);
};

// A machine in a fresh directory holding the built data files, with a PlayerHost.
class MissionMachine {
public:
    explicit MissionMachine(double limit_seconds = 120, uint32_t start_hundredths = 0);
    ~MissionMachine();
    // Runs the program with this many arguments; its exit code.
    int run_main(int arguments);
    void key_at(double seconds, uint16_t word) { host.keys.push_back({seconds, word}); }

    std::filesystem::path directory;
    PlayerHost host;
    Machine machine;
};

// Runs `vorth --headless OPTIONS -- a b c` (or other program arguments) in a directory; its exit status.
int run_headless_vorth(const std::filesystem::path& directory, const std::string& options,
                       const std::string& arguments = "a b c");
// The keys the machine received so far, as a key script that replays them exactly.
std::string received_key_script(const Machine& machine);

}  // namespace vorth::testing
