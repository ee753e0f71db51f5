// resume_file.h: the run a closed window (or tab) left, kept in the game directory so that the next start
// of the same command goes back to the moment of closing.
//
// The file ("vorth.resume" in the program's directory) holds a run's start, its keys up to the moment and
// that moment, with what the run needs to be known again: the command it belongs to, the build that made
// it, a fingerprint of the data files and of the screen at the moment. Little-endian binary, ending in a
// checksum of everything before it; a few tens of kilobytes (the start's screen, then ten bytes a key).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/run_record.h"

namespace vorth {

inline constexpr std::string_view kResumeFileName = "vorth.resume";
// The longest run kept: one longer takes too long to go through again at the next start (a day of
// virtual time takes some seconds).
inline constexpr uint64_t kMostResumeRunSeconds = 24 * 3600;
inline constexpr uint64_t kMostResumeRunUnits = kMostResumeRunSeconds * kPitHz * kUnitsPerCycle;

struct ResumePoint {
    std::string build;    // the program's version: another build may run the keys differently
    std::string command;  // which command and run it belongs to ("batch 1", "run 3", "page 0", ...)
    uint64_t data_fingerprint = 0;
    RunStart start;
    std::vector<RecordedKey> keys;
    uint64_t moment = 0;
    uint64_t display_fingerprint = 0;  // the screen at the moment, as the run showed it

    bool operator==(const ResumePoint&) const = default;
};

// A fingerprint of the data files (game_directory.h's list) in `directory`: their names and bytes.
uint64_t data_fingerprint(const std::filesystem::path& directory);

std::string encode_resume(const ResumePoint& point);
// False with the reason when the bytes are not a whole, undamaged resume file. Every count, length and
// file name is checked before use: a file name is a bare name of the directory.
bool decode_resume(std::string_view bytes, ResumePoint& point, std::string& error);

// Writes the resume file whole, or not at all: a run that cannot be written (a full disk, a run longer
// than kMostResumeRunSeconds) leaves no older run for the next start, whose file is removed.
bool write_resume_file(const std::filesystem::path& directory, const ResumePoint& point, std::string& error);

// The names of the runs: "batch 0" to "batch 2" for the runs of the batch loop, "run 0" to "run 3" for
// `vorth -- ARG...` (its run mode: three or more arguments are all the training mission).
std::string batch_run_name(int run);
std::string single_run_name(int argument_count);

// What load_resume_file found. `command` is the command's name, or a prefix ending in a blank ("batch "
// matches every run of the batch loop).
enum class ResumeFound {
    none,       // no resume file, or one of another command (left alone)
    loaded,     // `point` is the run to go back to
    set_aside,  // damaged, or made by another build or with other data: renamed to vorth.resume.bad,
                // `warning` is the one line to show
};
ResumeFound load_resume_file(const std::filesystem::path& directory, std::string_view build, std::string_view command,
                             ResumePoint& point, std::string& warning);
// Sets the resume file aside as load_resume_file does (for one whose replay did not come to its screen):
// the warning line to show.
std::string set_resume_file_aside(const std::filesystem::path& directory, const std::string& reason);
// Whether the resume file is an undamaged one holding a run of `command` (as load_resume_file matches it).
bool holds_resume_of(const std::filesystem::path& directory, std::string_view command);
// Removes the resume file when it holds the run of `command` (that run has ended).
void remove_resume_file(const std::filesystem::path& directory, std::string_view command);

}  // namespace vorth
