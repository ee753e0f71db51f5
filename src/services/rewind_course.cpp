// rewind_course.cpp: a rewind's distance and its landmarks.
#include "services/rewind_course.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "services/key_script.h"

namespace vorth {
namespace {

// The files whose opening marks the start of a part of the program (the names as it asks for them).
constexpr std::string_view kMissionStartFile = "spacein.cpr";
constexpr std::string_view kIntroductionStartFile = "teskvrth.cpr";
// The fastest a rewind runs back: seconds of the run a second held.
constexpr double kFastestRate = 256.0;

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

double rewind_distance_seconds(double held_seconds) {
    if (!(held_seconds > 0)) return 0;
    // Second n of the hold (from 0) runs back at 2^n seconds a second, up to the fastest rate.
    double distance = 0, rate = 1;
    double left = held_seconds;
    while (left > 0) {
        const double part = std::min(left, 1.0);
        distance += part * rate;
        left -= part;
        rate = std::min(rate * 2, kFastestRate);
    }
    return distance;
}

void RewindLandmarks::file_opened(uint64_t units, std::string_view name) {
    if (same_name(name, kMissionStartFile)) {
        mission_starts_.insert(units);
        landmarks_.insert(units);
    } else if (same_name(name, kIntroductionStartFile)) {
        introduction_starts_.insert(units);
        landmarks_.insert(units);
    }
}

void RewindLandmarks::key_read(uint64_t units, uint16_t word) {
    const char letter = char(std::tolower(word & 0xFF));
    if (letter != 'f' && letter != 's') return;
    // The first F or S read since the latest start of the mission answers its speed question.
    auto start = mission_starts_.upper_bound(units);
    if (start == mission_starts_.begin()) return;
    --start;
    const auto answer = answers_.lower_bound(*start);
    if (answer != answers_.end() && *answer <= units + 1) return;
    answers_.insert(units + 1);
    landmarks_.insert(units + 1);
}

void RewindLandmarks::forget_after(uint64_t units) {
    for (std::set<uint64_t>* set : {&landmarks_, &mission_starts_, &answers_, &introduction_starts_})
        set->erase(set->upper_bound(units), set->end());
    if (stopped_at_ && *stopped_at_ > units) stopped_at_.reset();
}

void RewindLandmarks::clear() {
    landmarks_.clear();
    mission_starts_.clear();
    answers_.clear();
    introduction_starts_.clear();
    stopped_at_.reset();
    passing_.reset();
}

bool RewindLandmarks::in_mission(uint64_t units) const {
    // The latest start of the mission, its latest answer, and the latest start of the introduction, at or
    // before `units`.
    auto latest = [units](const std::set<uint64_t>& set) -> std::optional<uint64_t> {
        auto at = set.upper_bound(units);
        if (at == set.begin()) return std::nullopt;
        return *--at;
    };
    const std::optional<uint64_t> start = latest(mission_starts_), answer = latest(answers_),
                                  introduction = latest(introduction_starts_);
    return start && answer && *answer > *start && (!introduction || *introduction < *start);
}

void RewindLandmarks::hold_begins(uint64_t from) {
    passing_.reset();
    if (stopped_at_ && from >= *stopped_at_ && from - *stopped_at_ <= units_from_seconds(kPassSeconds))
        passing_ = stopped_at_;
    stopped_at_.reset();
}

std::optional<uint64_t> RewindLandmarks::stop(uint64_t from, uint64_t target) const {
    for (auto landmark = landmarks_.lower_bound(from); landmark != landmarks_.begin();) {
        --landmark;
        if (*landmark < target) break;
        if (passing_ && *landmark == *passing_) continue;
        return *landmark;
    }
    return std::nullopt;
}

void RewindLandmarks::hold_ends(uint64_t units, bool stopped) {
    passing_.reset();
    if (stopped) stopped_at_ = units;
}

}  // namespace vorth
