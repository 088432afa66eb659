/*
 * Builds the set-up summary in two steps. GatherInfoSummary copies what it needs from the agent
 * and the selected body into an InfoSummaryInput, and BuildInfoSummary turns that struct into text
 * without touching either object, so it also works on hand-made values. The order of the appends
 * is the order of the lines. A feature with a support flag leaves no line while that flag is
 * false; once supported, it is shown as Enable or Disable. Both firmware lines go through one
 * helper that is told apart only by its table of formats.
 */
#include "fusewright/support/InfoSummary.h"

#include <algorithm>
#include <cstdio>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/support/AppendFormat.h"
#include "platform/base/AsciiCase.h"

namespace fusewright {

namespace {

// The formats of one firmware line, chosen by debug mode and by whether the two versions differ.
// Their arguments differ too: debugFail takes name, listed and found version, debug takes name and
// listed, fail takes listed and found, plain takes listed alone. A changed format must keep the
// conversions that its call in AppendFirmware passes.
struct FirmwareFormats {
    const char* standardName;
    const char* debugFail;
    const char* debug;
    const char* fail;
    const char* plain;
};

constexpr FirmwareFormats kMainFirmware = {
    "WTR_STD_MAIN", "Main Firmware:\t\t%s, %08x (Fail: %08x)\r\n", "Main Firmware:\t\t%s, %08x\r\n",
    "Main Firmware Version:\t%08x (Fail: %08x)\r\n", "Main Firmware Version:\t%08x\r\n"};
constexpr FirmwareFormats kSubFirmware = {
    "WTR_STD_SUB", "Sub Firmware:\t\t%s, %08x (Fail: %08x)\r\n", "Sub Firmware:\t\t%s, %08x\r\n",
    "Sub Firmware Version:\t%08x (Fail: %08x)\r\n", "Sub Firmware Version:\t%08x\r\n"};

// The firmware line of the first version-list slot named like the firmware; none without one.
void AppendFirmware(std::string& text, const InfoSummaryInput& in, const std::string& file,
                    const FirmwareFormats& f) {
    const std::string name = file.empty() ? f.standardName : file;
    const tagVersionListInfo& list = in.versionList;
    // The count is capped by the size of each array read below, so a dwCount beyond them cannot
    // lead past an end: a count of 12 with arrays of 10 gives 10 slots.
    const size_t slots = std::min<size_t>(
        {list.dwCount, list.FileName.size(), list.HDBVersion.size(), list.FoundVersion.size()});
    for (size_t i = 0; i < slots; ++i) {
        // The match is exact, upper and lower case included.
        if (name != list.FileName[i].c_str()) {
            continue;
        }
        const uint32_t listed = list.HDBVersion[i];
        const uint32_t found = list.FoundVersion[i];
        if (in.debugMode) {
            if (listed != found) {
                AppendFormat(text, f.debugFail, name.c_str(), listed, found);
            } else {
                AppendFormat(text, f.debug, name.c_str(), listed);
            }
        } else if (listed != found) {
            AppendFormat(text, f.fail, listed, found);
        } else {
            AppendFormat(text, f.plain, listed);
        }
        return;
    }
}

}  // namespace

InfoSummaryInput GatherInfoSummary(C_FusewrightAgent& agent, const C_WriterDaughterBoardInfo& body) {
    InfoSummaryInput in;
    in.bodyName = agent.GetBodyName();
    in.mainFirmware = body.GetScribeIIFirmwareFile();
    in.subFirmware = body.GetScribeIIMultiBin0FilePath();
    agent.GetVersionListInfo(in.versionList);
    in.debugMode = agent.GetDebugModeEnable() != 0;
    in.codeSize = body.GetCodeSize();
    in.standAloneCodeOffset = body.GetStandAloneCodeOffset();
    const auto& reserved = body.GetReservedList();
    for (int i = 0; i < reserved.GetCount(); ++i) {
        // A null entry is skipped, so in.reserved may hold fewer ranges than the list counts.
        if (const tagReservedInfo* r = reserved.GetAt(i)) {
            in.reserved.push_back({r->offset, r->length});
        }
    }
    in.filePath = agent.GetFilePath();
    in.fileSize = agent.GetBinFileSize();
    in.checkSum = agent.GetBinFileCheckSum();
    in.mtpFilePath = agent.GetBlockInformationFilePath();
    // Only the value 1 counts as support here and for the program limit, while serial number
    // support accepts any non-zero value.
    in.adTrimSupported = body.GetADTrimValSetupEn() == 1;
    in.adTrimAction = agent.GetADTrimAction() != 0;
    in.adValue = agent.GetADValue();
    in.serialSupported = body.GetSupportSerialNumber() != 0;
    in.serialAction = agent.GetSerialNumberAction() != 0;
    in.serialLength = agent.GetSerialNumberLength();
    in.serialType = agent.GetSerialNumberType();
    in.serialStartAddress = agent.GetSerialNumberStartAddress();
    in.programLimitSupported = body.GetProgramLimit() == 1;
    in.programLimitAction = agent.GetProgramTimeLimitAction() != 0;
    in.programLimit = agent.GetProgramLimitTimeSize();
    in.uniqueIDPresent = agent.GetUniqueIDFlag() != 0;
    C_FusewrightAgent::UniqueIDData unique;
    agent.GetUniqueIDData(unique);
    // The eight ID bytes as the two words hold them in memory: the first word's low byte first.
    for (int p = 0; p < 8; ++p) {
        // p / 4 picks word 2 or 3 of the data and p % 4 the byte within it. With unique[2] =
        // 0x44332211, p = 0 to 3 give 0x11, 0x22, 0x33 and 0x44; p = 4 starts at the low byte of
        // unique[3].
        in.uniqueID[p] = static_cast<uint8_t>(unique[2 + p / 4] >> (8 * (p % 4)));
    }
    // Trimming counts as supported only with a positive frequency and at least one entry in the
    // percent list.
    in.oscTrimSupported = body.GetOSCTrimFrequency() > 0 && body.GetOSCTrimPercentList().GetCount() > 0;
    in.oscTrimAction = agent.GetOSCTrimAction() != 0;
    in.otpLedAction = agent.GetOTPLEDAction() != 0;
    in.otpLedNumber = agent.GetOTPLEDNumber();
    in.lowVddSupported = body.GetScribe2ReadVdd2()[0] != '\0';
    in.lowVddVerify = agent.GetLowVDDVerifyStatus() != 0;
    in.chargeTime = agent.GetVDDTargetBoardChargeTime();
    in.topSideMark = agent.GetTopSideMatk();
    in.deviceWriterID = agent.GetDeviceWriterID();
    in.oldWriterID = agent.GetOldWriterID();
    in.newWriterID = agent.GetNewWriterID();
    return in;
}

std::string BuildInfoSummary(const InfoSummaryInput& in) {
    std::string text;
    AppendFormat(text, "Select Body:\t\t%s\r\n", in.bodyName.c_str());
    AppendFirmware(text, in, in.mainFirmware, kMainFirmware);
    AppendFirmware(text, in, in.subFirmware, kSubFirmware);
    // The second number is the code size less the stand-alone offset: 0x8000 with an offset of
    // 0x100 prints 0x8000 / 0x7f00.
    AppendFormat(text, "Bin File Size / Size:\t\t0x%02x / 0x%02x   (BYTE)\r\n", in.codeSize,
                 in.codeSize - in.standAloneCodeOffset);
    if (!in.reserved.empty()) {
        text += "Revered Address:\t\t";
        for (const InfoSummaryInput::Range& r : in.reserved) {
            // The end shown is the last address inside the range: start 0x1000 with size 0x10
            // prints 0x1000 ~ 0x100F. Each range brings its own ", ", so the last one is followed
            // by it too.
            AppendFormat(text, "0x%04X ~ 0x%04X, ", r.start, r.start + r.size - 1);
        }
        text += "\r\n";
    }
    AppendFormat(text, "File Path:\t\t\t%s\r\n", in.filePath.c_str());
    AppendFormat(text, "File Size:\t\t\t0x%04X\r\n", in.fileSize);
    AppendFormat(text, "Check Sum:\t\t0x%08X\r\n", in.checkSum);
    if (!in.mtpFilePath.empty()) {
        AppendFormat(text, "MTP File Path:\t\t%s\r\n", in.mtpFilePath.c_str());
    }
    if (in.adTrimSupported) {
        if (in.adTrimAction) {
            // adValue is already text and gets its 0x here, so it has to come without a prefix.
            AppendFormat(text, "AD Trim:\t\t\tEnable, 0x%s\r\n", in.adValue.c_str());
        } else {
            text += "AD Trim:\t\t\tDisable\r\n";
        }
    }
    if (in.serialSupported) {
        if (in.serialAction) {
            text += "Serial Number:\t\tEnable\r\n";
            AppendFormat(text, "\t\t\tLength:\t\t%d\r\n", in.serialLength);
            text +=
                in.serialType != 0 ? "\t\t\tSerial Type:\tSequential\r\n" : "\t\t\tSerial Type:\tRandom\r\n";
            AppendFormat(text, "\t\t\tStart Address:\t0x%x\r\n", in.serialStartAddress);
        } else {
            text += "Serial Number:\t\tDisable\r\n";
        }
    }
    if (in.programLimitSupported) {
        if (in.programLimitAction) {
            AppendFormat(text, "Program Limit:\t\tEnable, %d\r\n", static_cast<int>(in.programLimit));
        } else {
            text += "Program Limit:\t\tDisable\r\n";
        }
    }
    // An active serial number action suppresses this line even when an ID is present.
    if (in.uniqueIDPresent && !in.serialAction) {
        text += "Unique ID:\t\t0x";
        for (const uint8_t b : in.uniqueID) {
            // Two digits per byte keep leading zeros, so the ID is 16 digits long: 0x05 prints as
            // 05.
            AppendFormat(text, "%02X", b);
        }
        text += "\r\n";
    }
    if (in.oscTrimSupported) {
        text += in.oscTrimAction ? "OSC Trim:\t\tEnable\r\n" : "OSC Trim:\t\tDisable\r\n";
    }
    // No support flag guards this line; an enabled action with number 0 prints nothing.
    if (in.otpLedAction && in.otpLedNumber != 0) {
        AppendFormat(text, "OTP LED Number:\t\tEnable, 0x%x\r\n", in.otpLedNumber);
    }
    if (in.lowVddSupported) {
        text += in.lowVddVerify ? "Low VDD Verify:\t\tEnable\r\n" : "Low VDD Verify:\t\tDisable\r\n";
    }
    AppendFormat(text, "Charge Time:\t\t%d (ms)\r\n", in.chargeTime);
    // A mark that equals the body name apart from case would only repeat the first line, so it is
    // left out.
    if (!in.topSideMark.empty() && !base::EqualNoCase(in.topSideMark, in.bodyName)) {
        AppendFormat(text, "Top Side Mark:\t\t%s\r\n", in.topSideMark.c_str());
    }
    if (!in.deviceWriterID.empty()) {
        AppendFormat(text, "Device Writer ID:\t\t%s\r\n", in.deviceWriterID.c_str());
    }
    if (!in.oldWriterID.empty()) {
        AppendFormat(text, "Old Writer ID:\t\t%s\r\n", in.oldWriterID.c_str());
    }
    if (!in.newWriterID.empty()) {
        AppendFormat(text, "New Writer ID:\t\t%s\r\n", in.newWriterID.c_str());
    }
    return text;
}

}  // namespace fusewright
