// intro_fixture.h: what the introduction's tests share: the game's data files, decoded pictures, and when
// the animation ends.
#pragma once

#include "shell/shell_fixture.h"

namespace vorth::testing {

// The introduction run mode's animation ends (and its skip poll reads a key) about this many virtual
// seconds after the start.
constexpr double kAnimationEnds = 6.74;

}  // namespace vorth::testing
