// mission_fixture.cpp: the player host, the player and the machine over the data files.
#include "mission_fixture.h"

#include <sys/wait.h>

#include <cstdlib>

#include "services/key_script.h"
#include "shell/shell.h"

namespace vorth::testing {

void PlayerHost::clock_advanced(Machine& machine) {
    RecordingHost::clock_advanced(machine);
    if (!on_view || machine.video_mode() != 4) return;
    const MissionState& s = mission_state;
    // The clock can advance many times within one view, so only a changed frame number counts. It
    // is stored before the callback runs, so a clock advance inside the callback cannot call it
    // again for the same frame. Frame 0 is stored but not reported.
    if (s.frame_counter == last_frame_) return;
    last_frame_ = s.frame_counter;
    if (s.frame_counter > 0) on_view(machine);
}

void Player::steer(Machine& machine, int dx, int dy, int slack_x, int slack_y) {
    // The view moves 4 a frame toward the aim; within the slack it keeps its last movement.
    const int sx = dx > slack_x ? 1 : dx < -slack_x ? -1 : 0;
    const int sy = dy > slack_y ? 1 : dy < -slack_y ? -1 : 0;
    if (sx == 0 && sy == 0) return;
    // Rows follow sy and columns sx, each shifted by one: sx = 1, sy = -1 reads kWords[0][2],
    // PgUp. The centre 0 is never reached.
    static const uint16_t kWords[3][3] = {
        {kWordHome, kWordUp, kWordPgUp}, {kWordLeft, 0, kWordRight}, {kWordEnd, kWordDown, kWordPgDn}};
    const uint16_t word = kWords[sy + 1][sx + 1];
    // The high byte is the scan code, 0x4B for kWordLeft. A direction already held, or a key still
    // waiting, means no push, so stale turns cannot pile up.
    if (mission_state.current_key == (word >> 8) || machine.buffered_keys() > 0) return;
    machine.push_key(word);
}

void Player::operator()(Machine& machine) {
    ++views;
    const MissionState& s = mission_state;
    if (s.mission_over) return;
    if (s.targets_destroyed < 3) {
        // Returning after the shot skips steering, so a view adds at most one key.
        if (fire && s.target_locked && machine.buffered_keys() == 0) {
            machine.push_key(kWordSpace);
            ++shots_fired;
            return;
        }
        // The sight point lies 59 columns and 26 rows into the view window.
        steer(machine, ring_delta(s.view_x + 59, s.target_x, 320), ring_delta(s.view_y + 26, s.target_y, 200), 4, 2);
    } else if (land) {
        // The middle of the zone: the grid's corner 58 columns and 23 rows into the window.
        steer(machine, ring_delta(s.view_x + 58, s.grid_x, 320), s.grid_y - s.view_y - 23, 12, 6);
    }
}

namespace {
std::filesystem::path fresh_data_directory() {
    auto path = fresh_directory("vorth-mission");
    copy_game_data(std::filesystem::path(VORTH_BUILD_DIR) / "data", path);
    return path;
}
}  // namespace

// Members are built in declaration order: the directory must be filled before the configuration
// uses it, and the host must precede the machine that takes its address.
MissionMachine::MissionMachine(double limit_seconds, uint32_t start_hundredths)
    : directory(fresh_data_directory()),
      machine(test_machine_config(directory, limit_seconds, start_hundredths), &host) {}

MissionMachine::~MissionMachine() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

int MissionMachine::run_main(int arguments) {
    return machine.run([arguments] { return vorth::main(arguments); });
}

int run_headless_vorth(const std::filesystem::path& directory, const std::string& options,
                       const std::string& arguments) {
    // The cd makes relative names in the options, and stderr.txt, land in the given directory.
    const std::string command = "cd '" + directory.string() + "' && '" VORTH_BUILD_DIR "/vorth' --headless " + options +
                                " -- " + arguments + " > /dev/null 2> stderr.txt";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code; -1 lies outside the codes 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string received_key_script(const Machine& machine) {
    return format_key_record(machine.config().start_hundredths, machine.received_keys());
}

}  // namespace vorth::testing
