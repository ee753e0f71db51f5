// mission_stub.cpp: the training mission is not built yet: it says so and returns 0 (neither passed nor
// abandoned).
#include "mission/mission.h"

#include "platform/pc.h"

int training_mission() {
    pc_print("not built yet\n");
    return 0;
}

void reset_mission_state() {}
