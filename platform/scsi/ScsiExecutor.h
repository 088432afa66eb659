// The executor interface that carries one SCSI command block to a device node, the request and
// result records, and the sense decoding shared by every executor (the real SG_IO one, test
// fakes and the emulated writer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::scsi {

// Sense key, additional sense code and qualifier; valid only when the sense data carried a
// recognised response code (fixed 0x70/0x71 or descriptor 0x72/0x73).
struct SenseInfo {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    bool valid = false;
};

struct ScsiRequest {
    enum Direction { None, In, Out };

    std::string node;              // "/dev/sgN"
    const uint8_t* cdb = nullptr;  // the command block
    uint8_t cdbLength = 0;         // 6..16
    Direction direction = None;    // In: device to host; Out: host to device
    uint8_t* data = nullptr;       // the caller's buffer; ignored when direction is None
    uint32_t length = 0;           // bytes of data
    uint32_t timeoutMs = 0;        // 0 leaves the driver's default
};

struct ScsiResult {
    // The command reached the device and came back with clean host and driver status; only then
    // do scsiStatus, residual and sense say anything about the command itself.
    bool transportOk = false;
    int errnoValue = 0;      // set when the node could not be opened or the request was refused
    uint8_t scsiStatus = 0;  // 0x00 GOOD, 0x02 CHECK CONDITION, 0x08 BUSY, ...
    uint16_t hostStatus = 0;
    uint16_t driverStatus = 0;
    uint32_t residual = 0;  // bytes of data not transferred
    std::vector<uint8_t> sense;
    SenseInfo parsed;
};

inline constexpr uint8_t kScsiStatusGood = 0x00;
inline constexpr uint8_t kScsiStatusCheckCondition = 0x02;

class ScsiExecutor {
public:
    virtual ~ScsiExecutor() = default;
    virtual ScsiResult Execute(const ScsiRequest& request) = 0;
};

// Decodes fixed-format (key byte 2, ASC byte 12, ASCQ byte 13) and descriptor-format (key byte 1,
// ASC byte 2, ASCQ byte 3) sense data. Bytes beyond the given length read as zero; an unknown
// response code or too short a buffer gives an invalid SenseInfo.
SenseInfo ParseSense(const uint8_t* sense, size_t length);

// The writer's 16-bit code for a sense triple (key << 16 | ASC << 8 | ASCQ); 0x8FFF for any
// triple the writer does not define. An invalid SenseInfo holds zeros and maps like an empty
// sense buffer (0x8001); callers that care check valid first.
uint16_t SenseToResultCode(const SenseInfo& sense);

}  // namespace platform::scsi
