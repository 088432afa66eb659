// A SCSI executor for tests: keeps every request it is given, answers each with a scripted
// result, and fills a data-in buffer with 0xA5. Not for use from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scsi/ScsiExecutor.h"

namespace fwtest {

class RecordingExecutor : public platform::scsi::ScsiExecutor {
public:
    struct Seen {
        std::string node;
        std::vector<uint8_t> cdb;
        platform::scsi::ScsiRequest::Direction direction = platform::scsi::ScsiRequest::None;
        bool hasData = false;
        uint32_t length = 0;
        uint32_t timeoutMs = 0;
    };

    platform::scsi::ScsiResult Execute(const platform::scsi::ScsiRequest& request) override;

    platform::scsi::ScsiResult answer{};
    std::vector<Seen> seen;
};

}  // namespace fwtest
