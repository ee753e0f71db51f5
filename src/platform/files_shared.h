// files_shared.h: what the POSIX and the Windows forms of the reading and the replacing file share
// (reading_file.cpp and reading_file_windows.cpp, replacing_file.cpp and replacing_file_windows.cpp): the
// bounded read of an opened regular file (reading_file.h's read_regular_file, defined in files_shared.cpp),
// the temporary file's name and how a sweep reads one, the table of the temporary files open now; each
// form keeps only its system's calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorth {

// A temporary name stays within a file name's 255 bytes whatever the name it stands in for.
constexpr size_t kLongestNamePart = 200;

// The temporary file that stands in for `name` while it is written: `.NAME.PID-XXXXXXXX.tmp`, its writer's
// process id and a random number in it (NAME cut to kLongestNamePart bytes).
std::string temporary_name(std::string_view name, unsigned long pid, unsigned random);

// Removes from `directory` the temporary files whose writer is gone: `.NAME.PID-XXXXXXXX.tmp` of a process
// that `ended` says has ended (never called for this process's own id, which `self` is), and
// `.NAME.XXXXXXXX.tmp` of an older build once an hour has passed since it was written. `remove` removes one
// when it is a plain file of this user's, true when it did. The count removed.
int sweep_temporary_files(const std::filesystem::path& directory, unsigned long self, bool (*ended)(unsigned long pid),
                          bool (*remove)(const std::filesystem::path& path));

// The temporary files open now, for a process that ends at once: a slot is claimed (1), filled, then
// ready (2); whoever ends the process reads only ready slots, and a slot is let go (0) before its file or
// folder is closed. `Place` is what a system needs to remove the file.
template <typename Place>
class TemporarySlots {
public:
    // A free slot given `fill(place)`, or -1 when all are taken (that file is left to the next start's sweep).
    template <typename Fill>
    int claim(Fill fill) {
        for (int i = 0; i < kSlots; ++i) {
            int free = 0;
            if (!slots_[i].state.compare_exchange_strong(free, 1)) continue;
            fill(slots_[i].place);
            slots_[i].state.store(2);
            return i;
        }
        return -1;
    }
    void release(int& slot) {
        if (slot >= 0) slots_[slot].state.store(0);
        slot = -1;
    }
    // `remove(place)` for each ready slot; as safe in a signal handler as `remove` is (atomics only).
    template <typename Remove>
    void each_ready(Remove remove) {
        for (Slot& slot : slots_)
            if (slot.state.load() == 2) remove(slot.place);
    }

private:
    static constexpr int kSlots = 64;
    struct Slot {
        std::atomic<int> state{0};
        Place place;
    };
    Slot slots_[kSlots];
};

}  // namespace vorth
