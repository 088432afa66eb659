/*
 * Turns a record of packed time tags into text lines telling how long the actions of a download
 * took. MakeActionTimeTable supplies the rows, DecodeTimeTags fills in their ticks, and
 * BuildActionTimeReport subtracts neighbouring ticks to get durations. The row order matters: the
 * report takes it as the order in which the actions ran, with the end row last.
 */
#include "fusewright/support/ActionTimeReport.h"

#include <algorithm>
#include <cstdio>

namespace fusewright {

namespace {

enum : uint8_t {
    kUnknow = 0,
    kInitial = 1,
    kErase = 2,
    kBlankCheck = 3,
    kProgram = 4,
    kVerify = 5,
    kSerialNumber = 6,
    kSecure = 7,
    kUpload = 8,
};

// The line format of an action in the report; nothing for an action without a line.
const char* LineFormat(uint8_t id, bool uploadSelected) {
    if (uploadSelected) {
        switch (id) {
            case kInitial:
                return "%s:\t%d(ms).\r\n";
            case kUpload:
                return "%s:\t\t%d(ms).\r\n";
            default:
                return nullptr;
        }
    }
    switch (id) {
        case kInitial:
        case kBlankCheck:
        case kSerialNumber:
            return "%s:\t%d(ms).\r\n";
        case kErase:
        case kProgram:
        case kVerify:
        case kSecure:
            return "%s:\t\t%d(ms).\r\n";
        default:
            return nullptr;
    }
}

}  // namespace

ActionTimeTable MakeActionTimeTable() {
    return {{
        {kUnknow, "Unknow", 0},
        {kInitial, "Initial", 0},
        {kErase, "Erase", 0},
        {kBlankCheck, "Blank Check", 0},
        {kProgram, "Program", 0},
        {kVerify, "Verify", 0},
        {kSerialNumber, "Serial Number", 0},
        {kSecure, "Secure", 0},
        {kUpload, "Upload", 0},
        {kActionEnd, "END", 0},
    }};
}

int DecodeTimeTags(ActionTimeTable& table, const tagTimeTagInfo* record, const ActionStepList& steps) {
    if (record == nullptr) {
        return 0;
    }
    // Ticks left from an earlier record would otherwise show up as actions of this one.
    for (tagActionTimeInfo& info : table) {
        info.timeTick = 0;
    }
    for (const uint32_t entry : record->dwEntry) {
        // The top byte is the action id and the low 24 bits are the tick, so 0x04000BB8 gives
        // Program the tick 3000.
        const uint8_t id = static_cast<uint8_t>(entry >> 24);
        if (std::find(steps.begin(), steps.end(), id) == steps.end()) {
            continue;
        }
        const auto info =
            std::find_if(table.begin(), table.end(), [id](const tagActionTimeInfo& i) { return i.id == id; });
        if (info != table.end()) {
            info->timeTick = entry & 0x00FFFFFF;
        }
        if (id == kActionEnd) {
            break;
        }
    }
    return 1;
}

std::string BuildActionTimeReport(const ActionTimeTable& table, bool uploadSelected) {
    std::string lines;
    const tagActionTimeInfo* following = &table.back();
    // With Program at 5000, Verify at 8000 and END at 9500, Verify lasts 1500 and Program 3000.
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        const tagActionTimeInfo& info = *it;
        if (info.id == kActionEnd) {
            following = &info;
            continue;
        }
        // A zero tick leaves the following row as it is, so the action before it lasts across the
        // gap.
        if (info.timeTick == 0) {
            continue;
        }
        if (const char* format = LineFormat(info.id, uploadSelected)) {
            // The ticks are 24-bit, so the difference always fits an int.
            const int duration = static_cast<int>(following->timeTick) - static_cast<int>(info.timeTick);
            char line[320];
            std::snprintf(line, sizeof line, format, info.name, duration);
            lines += line;
        }
        // An action without a line still moves this on, since its tick ends the action before it.
        following = &info;
    }
    return lines;
}

}  // namespace fusewright
