// The time each action of an on-line download took, from the time tags the writer keeps: the
// table of the download's action steps with their ticks, filled from a time-tag record, and the
// report lines the status page shows. Pure functions, so the writer's bytes are handled the same
// wherever they come from.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/agent/TimeTagInfo.h"

namespace fusewright {

// The step ids of a download as the download run lists them (0xFF fills the unused places).
inline constexpr int kActionStepListSize = 20;
using ActionStepList = std::array<uint8_t, kActionStepListSize>;

inline constexpr uint8_t kActionEnd = 0xFF;

struct tagActionTimeInfo {
    uint8_t id = 0;
    const char* name = "";
    uint32_t timeTick = 0;
};

// Unknow, Initial, Erase, Blank Check, Program, Verify, Serial Number, Secure, Upload, END.
inline constexpr int kActionTimeTableSize = 10;
using ActionTimeTable = std::array<tagActionTimeInfo, kActionTimeTableSize>;
ActionTimeTable MakeActionTimeTable();

// Sets every tick to 0, then takes the tick of each entry whose action id is among the steps, up
// to the end entry. 0 without a record, else 1.
int DecodeTimeTags(ActionTimeTable& table, const tagTimeTagInfo* record, const ActionStepList& steps);

// The report lines, from the last action down to Initial: each action with a tick lasts until the
// next action that has one. With Upload chosen only Initial and Upload get a line.
std::string BuildActionTimeReport(const ActionTimeTable& table, bool uploadSelected);

}  // namespace fusewright
