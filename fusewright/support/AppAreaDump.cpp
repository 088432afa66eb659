/*
 * Checks the layout of a saved application area and writes the set-up found in its
 * device-information part as text. DescribeAppArea works inwards from the tag to the header size,
 * the part count and the bounds of the parts, then hands the two records of the named part to
 * Describe. Describe checks no sizes itself, so it must run only after those checks have passed.
 */
#include "fusewright/support/AppAreaDump.h"

#include <algorithm>
#include <cstring>

#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/process/DeviceInformation.h"
#include "fusewright/support/AppendFormat.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/ByteOrder.h"

namespace fusewright {
namespace {

constexpr char kDeviceInfoPart[] = "DEV_INFO";
// Bytes of the device parameter record read here.
constexpr size_t kActionBits = 0x3E;
constexpr size_t kBodyName = 0x1A0;
constexpr uint32_t kBodyNameChars = 16;
constexpr size_t kChecksumText = 0x1C0;
constexpr uint32_t kChecksumChars = 8;
// The two records the device-information part starts with.
constexpr uint64_t kDeviceInfoBytes = engine::kDeviceParameterSize + engine::kDownloadInfoSize;

// Only the space character counts as blank. For two spaces, AB and one space, the first kept index
// is 2 and the last is 3, giving a length of 2; text with nothing but spaces gives an empty
// string.
std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), base::AsciiUpper);
    return text;
}

const char* TrueFalse(bool on) {
    return on ? "TRUE" : "FALSE";
}

std::string Describe(const uint8_t* parameters, const tagDownloadInfo& info) {
    std::string out;
    // The text may fill its whole array without a closing zero, so the search for its end stops at
    // the array size.
    const std::string version(info.szVersion.data(), strnlen(info.szVersion.data(), info.szVersion.size()));
    out += "Tool Version: " + version + "\n";
    out += "Body Name: " + TrimBlanks(engine::LowByteText(parameters + kBodyName, kBodyNameChars)) + "\n";
    out += "File Checksum: 0x" + Upper(engine::LowByteText(parameters + kChecksumText, kChecksumChars)) + "\n";

    const uint8_t actions = parameters[kActionBits];
    out += "Actions:\n";
    struct Action {
        const char* name;
        uint8_t bit;
    };
    // The rows set the printed order, which is not the bit order. A byte of 0x0E gives TRUE for
    // Erase, Program and Verify and FALSE for the rest.
    static const Action kActions[] = {{"Check ID", 0x10}, {"Erase", 0x08},  {"Blank Check", 0x01},
                                      {"Program", 0x02},  {"Verify", 0x04}, {"Secure", 0x20}};
    for (const Action& action : kActions) {
        AppendFormat(out, "\t\t%s: %s\n", action.name, TrueFalse((actions & action.bit) != 0));
    }

    if ((info.byActionBits & 0x02) != 0) {
        out += "\t\tExt. Bridge: TRUE\n";
        AppendFormat(out, "\t\t\t\tCheck Busy: %s\n", TrueFalse((info.wExtBridgeCheckBusy & 0x01) != 0));
        AppendFormat(out, "\t\t\t\tTimeout: %d\n", static_cast<int32_t>(info.dwExtBridgeTimeout));
    } else {
        out += "\t\tExt. Bridge: FALSE\n";
    }
    // The threshold's high byte goes before the point and its low byte after it, both in decimal:
    // 0x0203 prints as 2.3 and 0x020A as 2.10.
    if (info.wADTrimValue != 0) {
        AppendFormat(out, "\t\tAD Trim: Enable\n\t\t\t\tTrim Value: 0x%X\n\t\t\t\tTrim Threshold: %d.%d\n",
                     info.wADTrimValue, info.wADTrimThreshold >> 8, info.wADTrimThreshold & 0xFF);
    }
    // A frequency alone is not enough; one of the two limits must be above zero too. The limits
    // are kept in tenths, so 25 prints as 2.5.
    if (info.dwOSCTrimFrequency > 0 && (info.byOSCTrimPositive > 0 || info.byOSCTrimNegative > 0)) {
        AppendFormat(out,
                     "\t\tOSC Trim: Enable\n\t\t\t\tTrim Frequency: %d\n\t\t\t\tPositive Value: %d.%d\n"
                     "\t\t\t\tNegative Value: %d.%d\n",
                     static_cast<int32_t>(info.dwOSCTrimFrequency), info.byOSCTrimPositive / 10,
                     info.byOSCTrimPositive % 10, info.byOSCTrimNegative / 10, info.byOSCTrimNegative % 10);
    }
    if ((info.byVerifyOptions & 0x02) != 0) {
        out += "\t\tLow VDD Verify: Enable\n";
    }
    if (info.wOTPLEDOn == 1) {
        AppendFormat(out, "\t\tOTP LED: Enable, %d\n", static_cast<int32_t>(info.dwOTPLEDNumber));
    }
    if (info.dwProgramLimitCount > 0) {
        AppendFormat(out, "\t\tProgram Limit: Enable, %d\n", static_cast<int32_t>(info.dwProgramLimitCount));
    }
    if (info.dwSerialCount > 0) {
        AppendFormat(
            out,
            "\t\tSerial Number: Enable\n\t\t\t\tCount: %d\n\t\t\t\tLength: %d\n\t\t\t\tAddress:0x%X\n"
            "\t\t\t\tType: %d\n\t\t\t\tActual Size: %d\n\t\t\t\tCSV Version: 0x%X\n",
            static_cast<int32_t>(info.dwSerialCount), info.bySerialLength, info.dwSerialStartAddress,
            info.bySerialType, info.bySerialActualSize, info.wCSVVersion);
    }
    return out;
}

}  // namespace

AppAreaDump DescribeAppArea(const uint8_t* data, size_t size, const tagPartInfoHeader& parts) {
    AppAreaDump dump;
    if (data == nullptr || size < 4 || std::memcmp(data, "QVAP", 4) != 0) {
        return dump;
    }
    // From here on a plain return reports damage, until a later step sets another status.
    dump.status = AppAreaDumpStatus::DamagedLayout;
    if (size < engine::kAppHeaderSize) {
        return dump;
    }
    const uint32_t count = base::LoadLe16(data + engine::kAppHeaderPartCount);
    // The count comes from the file and drives the index into both the part table and the name
    // list, so it is limited before the loop.
    if (count > engine::kAppPartCount) {
        return dump;
    }
    // Sector numbers are 32-bit; their byte positions are taken in 64 bits.
    const auto ends = [](const tagAppPartEntry& part) {
        return (uint64_t{part.dwStartSector} + part.dwSectorCount) * engine::kSectorSize;
    };
    int deviceInfo = -1;
    for (uint32_t i = 0; i < count; ++i) {
        // An empty part holds no byte, wherever it starts (images place unused parts past their
        // end); every other part lies within the file.
        const tagAppPartEntry entry = tagAppPartEntry::Load(data, i);
        if (entry.dwSectorCount != 0 && ends(entry) > size) {
            return dump;
        }
        // The first slot with the name wins. The loop still goes on, because the later parts need
        // their bounds checked as well.
        if (deviceInfo < 0 && std::string(parts.PartName[i]) == kDeviceInfoPart) {
            deviceInfo = static_cast<int>(i);
        }
    }
    if (deviceInfo < 0) {
        dump.status = AppAreaDumpStatus::NoDeviceInfo;
        return dump;
    }
    const tagAppPartEntry part = tagAppPartEntry::Load(data, static_cast<uint32_t>(deviceInfo));
    // This also turns away an empty device-information part, whose start the loop did not check,
    // so the address taken below lies within the file.
    if (uint64_t{part.dwSectorCount} * engine::kSectorSize < kDeviceInfoBytes) {
        return dump;
    }
    const uint8_t* parameters = data + uint64_t{part.dwStartSector} * engine::kSectorSize;
    const tagDownloadInfo info = tagDownloadInfo::Load(parameters + engine::kDeviceParameterSize);
    dump.status = AppAreaDumpStatus::Ok;
    dump.text = Describe(parameters, info);
    return dump;
}

}  // namespace fusewright
