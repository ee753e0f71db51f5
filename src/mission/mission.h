// mission.h: the training mission.
#pragma once

// False while the mission is a stand-in that only says "not built yet" and returns 0: the training run
// mode then ends with exit code 99 instead of reporting a result.
constexpr bool kTrainingMissionBuilt = false;

// Plays the training mission: 1 when passed, -1 when the player abandoned it with Esc. The terminated
// ending ends the process itself with exit code 3.
int training_mission();

// Puts every table and word of the mission back to its start value.
void reset_mission_state();
