// mission_stub.cpp: the training mission is not built yet.
#include "mission/mission.h"

#include "platform/pc.h"

int training_mission() {
    pc_print("not built yet\n");
    pc_exit(99);
}

void reset_mission_state() {}
