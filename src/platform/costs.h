// costs.h: what each kind of work of the old PC costs on the virtual clock, all in one place.
//
// The figures give the pace of a slow PC of the time: about 6 us an empty-loop iteration, 20 us a BIOS or
// DOS service call, 0.4 ms to set up a drawing call, 4 us a byte copied in a row or block, 45 us a byte
// moved singly by the cell-wise transitions. Units are 1/256 of a PIT cycle (1193180 cycles a second).
#pragma once

#include <cstdint>

namespace vorth::costs {

constexpr uint64_t units_from_microseconds(double us) { return uint64_t(us * 1193180.0 * 256.0 / 1e6 + 0.5); }

constexpr uint64_t kLoopIteration = units_from_microseconds(6.0);
constexpr uint64_t kServiceCall = units_from_microseconds(20.0);
constexpr uint64_t kDrawCall = units_from_microseconds(400.0);
constexpr uint64_t kBlockByte = units_from_microseconds(4.0);
constexpr uint64_t kCellByte = units_from_microseconds(45.0);

}  // namespace vorth::costs
