// The readable account of a saved application area (the image the writer keeps: the "QVAP"
// header with its part table, then the parts): the set-up that its device-information part
// carries, as the debug dialog writes it into a text file. The file comes from outside, so its
// layout is checked before anything in it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct tagPartInfoHeader;

namespace fusewright {

enum class AppAreaDumpStatus {
    Ok,
    NotAnAppArea,   // no "QVAP" tag
    DamagedLayout,  // shorter than its header, more parts than slots, a part outside the file
    NoDeviceInfo,   // no slot of the part table is the device information
};

struct AppAreaDump {
    AppAreaDumpStatus status = AppAreaDumpStatus::NotAnAppArea;
    std::string text;  // with Ok only
};

// The part names of the slots come from the program INI file's part list.
AppAreaDump DescribeAppArea(const uint8_t* data, size_t size, const tagPartInfoHeader& parts);

}  // namespace fusewright
