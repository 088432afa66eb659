/*
 * Copies each request's command bytes into seen, so that a test can check them after the caller's
 * buffer is gone, then returns the preset answer.
 */
#include "platform/testing/RecordingExecutor.h"

#include <algorithm>

namespace fwtest {

platform::scsi::ScsiResult RecordingExecutor::Execute(const platform::scsi::ScsiRequest& r) {
    seen.push_back({r.node, std::vector<uint8_t>(r.cdb, r.cdb + r.cdbLength), r.direction, r.data != nullptr,
                    r.length, r.timeoutMs});
    if (r.direction == platform::scsi::ScsiRequest::In && r.data) {
        std::fill(r.data, r.data + r.length, 0xA5);
    }
    return answer;
}

}  // namespace fwtest
