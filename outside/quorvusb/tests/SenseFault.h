// The emulator fault that makes a writer's next command end in CHECK CONDITION with a row of the
// sense table.
#pragma once

#include "emulator/Emulator.h"
#include "platform/testing/SenseTable.h"

namespace quorvusb_test {

inline emulator::FaultRule NextCommandSense(const fwtest::SenseRow& row) {
    emulator::FaultRule rule;
    rule.count = 1;
    rule.senseKey = row.key;
    rule.asc = row.asc;
    rule.ascq = row.ascq;
    return rule;
}

}  // namespace quorvusb_test
