#include "ideprobe/BodyInformation.h"

#include <cstring>

#include "foundation/common/FileHelpers.h"
#include "ideprobe/Ideprobe.h"
#include "platform/base/ByteOrder.h"

namespace ideprobe {

int FindMarkerInFile(const char* path, const char* marker, uint32_t markerLength, uint32_t* offset) {
    return foundation::FindPatternInFile(path, marker, markerLength, offset);
}

int ReadBodyInformation(const char* binPath, uint8_t* record) {
    if (binPath == nullptr || record == nullptr) {
        return 0;
    }
    uint32_t offset = 0;
    if (!FindMarkerInFile(binPath, kMarker, kMarkerLength, &offset)) {
        return 0;
    }
    // The header and the record are read in one go: a block cut off by the end of the file is no
    // block, and the caller's buffer only ever receives a whole, restored record.
    uint8_t block[kHeaderSize + kRecordSize];
    if (!foundation::ReadFileAt(binPath, block, offset, sizeof block)) {
        return 0;
    }
    if (std::memcmp(block, kMarker, kMarkerLength + 1) != 0 || base::LoadLe16(block + 10) != kRecordSize) {
        return 0;
    }
    foundation::ReverseBitOrder(record, block + kHeaderSize, kRecordSize);
    return 1;
}

}  // namespace ideprobe
