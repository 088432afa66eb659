// The executor for real writers: one SG_IO request on a SCSI generic node per command. The
// system calls go through a replaceable table so tests run without devices.
#pragma once

#include <string_view>

#include "platform/scsi/ScsiExecutor.h"

namespace platform::scsi {

struct SgSystemCalls {
    int (*open)(const char* path, int flags);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    int (*close)(int fd);
};

// open(2), ioctl(2) and close(2).
SgSystemCalls RealSgSystemCalls();

class SgIoExecutor : public ScsiExecutor {
public:
    explicit SgIoExecutor(SgSystemCalls calls = RealSgSystemCalls());

    // Opens the node, sends the block, closes the node. A request with a node that is not
    // "/dev/sg<digits>", a block length outside 6..16 or a missing buffer is refused with EINVAL
    // before anything is opened.
    ScsiResult Execute(const ScsiRequest& request) override;

    // True for "/dev/sg" followed by one to six decimal digits and nothing else.
    static bool IsSgNodePath(std::string_view path);

    // Bytes of sense data requested from the driver.
    static constexpr unsigned kSenseBufferSize = 32;

private:
    SgSystemCalls calls_;
};

}  // namespace platform::scsi
