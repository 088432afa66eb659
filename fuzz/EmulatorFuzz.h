// What the emulator's harnesses (the writers' commands and the legacy boards') take from the input
// alike: a fault rule, a command's data phase, and the check of the command log they leave.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/WriterState.h"
#include "fuzz/FuzzSupport.h"

namespace fwfuzz {

// The most a command's data phase offers.
inline constexpr uint32_t kMaxPhase = 1 << 17;

inline emulator::FaultRule Fault(Input& in) {
    emulator::FaultRule rule;
    rule.count = in.Byte() % 4;
    rule.senseKey = in.Byte();
    rule.asc = in.Byte();
    rule.ascq = in.Byte();
    const uint8_t op = in.Byte();
    const uint8_t sub = in.Byte();
    rule.opcode = (op & 1) ? -1 : in.Byte();
    rule.subCode = (sub & 1) ? -1 : in.Byte();
    return rule;
}

// A data phase of the length the input gives (shifted left by shift), what goes out taken from
// the input.
inline void Phase(Input& in, emulator::Direction direction, unsigned shift, std::vector<uint8_t>& phase) {
    const uint32_t length = (static_cast<uint32_t>(in.U16()) << shift) % (kMaxPhase + 1);
    phase.assign(length, 0xA5);
    if (direction == emulator::Direction::Out) {
        const std::string bytes = in.Text(1024);
        if (bytes.size() > phase.size()) {
            phase.resize(bytes.size());
        }
        std::copy(bytes.begin(), bytes.end(), phase.begin());
    }
}

// The log holds one line per command, in order.
inline void CheckLog(const std::vector<emulator::LogEntry>& log, size_t commands) {
    FW_FUZZ_CHECK(log.size() == commands, "the log holds " + std::to_string(log.size()) + " lines for " +
                                              std::to_string(commands) + " commands");
    for (size_t i = 1; i < log.size(); ++i) {
        FW_FUZZ_CHECK(log[i].sequence == log[i - 1].sequence + 1,
                      "the log's sequence numbers are not in order");
    }
}

}  // namespace fwfuzz
