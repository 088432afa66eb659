/*
 * Sends one SCSI command through the Linux SG_IO ioctl and translates the driver's answer into a
 * ScsiResult. The request is checked first, then the node is opened, the header filled, the ioctl
 * issued and the node closed, so no descriptor outlives a call. Failures before or in the ioctl
 * come back as an errno value with transportOk false. Otherwise the status fields, residual and
 * decoded sense are filled in.
 */
#include "platform/scsi/SgIoExecutor.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::scsi {

namespace {

// Set in driver_status whenever sense data was returned; not an error by itself.
constexpr uint16_t kDriverSense = 0x08;

ScsiResult Refused(int error) {
    ScsiResult result;
    result.errnoValue = error;
    return result;
}

}  // namespace

SgSystemCalls RealSgSystemCalls() {
    // Lambdas without captures convert to the table's plain function pointers; open and ioctl are
    // variadic, so their own addresses would not fit these types.
    return SgSystemCalls{
        [](const char* path, int flags) { return ::open(path, flags); },
        [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); },
        [](int fd) { return ::close(fd); },
    };
}

SgIoExecutor::SgIoExecutor(SgSystemCalls calls) : calls_(calls) {}

bool SgIoExecutor::IsSgNodePath(std::string_view path) {
    constexpr std::string_view kPrefix = "/dev/sg";
    if (path.substr(0, kPrefix.size()) != kPrefix) {
        return false;
    }
    const std::string_view digits = path.substr(kPrefix.size());
    return !digits.empty() && digits.size() <= 6 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ScsiResult SgIoExecutor::Execute(const ScsiRequest& request) {
    // The node name can come from outside the program; only SCSI generic nodes are ever opened.
    if (!IsSgNodePath(request.node)) {
        return Refused(EINVAL);
    }
    if (request.cdb == nullptr || request.cdbLength < 6 || request.cdbLength > 16) {
        return Refused(EINVAL);
    }
    const bool in = request.direction == ScsiRequest::In;
    const bool out = request.direction == ScsiRequest::Out;
    // A zero length counts as no transfer whatever the direction, so a null buffer is accepted
    // then.
    const bool moves = (in || out) && request.length > 0;
    if (moves && request.data == nullptr) {
        return Refused(EINVAL);
    }

    const int fd = calls_.open(request.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Refused(errno);
    }

    uint8_t cdb[16] = {};
    // The length check above keeps this copy within the 16 bytes.
    std::copy_n(request.cdb, request.cdbLength, cdb);
    uint8_t senseBuffer[kSenseBufferSize] = {};

    sg_io_hdr_t hdr{};
    hdr.interface_id = 'S';
    hdr.dxfer_direction = !moves ? SG_DXFER_NONE : in ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    hdr.cmd_len = request.cdbLength;
    hdr.mx_sb_len = sizeof senseBuffer;
    hdr.dxfer_len = moves ? request.length : 0;
    hdr.dxferp = moves ? request.data : nullptr;
    hdr.cmdp = cdb;
    hdr.sbp = senseBuffer;
    hdr.timeout = request.timeoutMs;
    hdr.flags = 0;

    ScsiResult result;
    const int rc = calls_.ioctl(fd, SG_IO, &hdr);
    // Saved before close, which may overwrite errno; it is meaningful only when rc is negative.
    const int ioctlErrno = errno;
    calls_.close(fd);
    if (rc < 0) {
        result.errnoValue = ioctlErrno;
        return result;
    }

    result.scsiStatus = hdr.status;
    result.hostStatus = hdr.host_status;
    result.driverStatus = hdr.driver_status;
    // The sense bit is masked out first: driver status 0x08 still counts as clean, 0x06 does not.
    // A CHECK CONDITION can therefore arrive with transportOk true, and callers must look at
    // scsiStatus too.
    result.transportOk = hdr.host_status == 0 && (hdr.driver_status & ~kDriverSense) == 0;
    // Kept within the transfer so callers can subtract it from the length safely.
    result.residual = static_cast<uint32_t>(std::clamp<int64_t>(hdr.resid, 0, hdr.dxfer_len));
    // Bounds the driver's count by the local buffer. When no sense was written the vector is empty
    // and ParseSense returns an invalid SenseInfo.
    const size_t senseLength = std::min<size_t>(hdr.sb_len_wr, sizeof senseBuffer);
    result.sense.assign(senseBuffer, senseBuffer + senseLength);
    result.parsed = ParseSense(result.sense.data(), result.sense.size());
    return result;
}

}  // namespace platform::scsi
