// The information page's summary of the whole set-up: body, firmware versions, program file,
// checksum and the optional features, one line each. The values are gathered from the agent and
// the selected body first, so the text itself is a pure function of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/agent/VersionListInfo.h"

class C_FusewrightAgent;
class C_WriterDaughterBoardInfo;

namespace fusewright {

struct InfoSummaryInput {
    std::string bodyName;
    // The body's firmware file names (empty: the standard names).
    std::string mainFirmware;
    std::string subFirmware;
    tagVersionListInfo versionList;
    bool debugMode = false;

    uint32_t codeSize = 0;
    uint32_t standAloneCodeOffset = 0;
    struct Range {
        uint32_t start = 0, size = 0;
    };
    std::vector<Range> reserved;

    std::string filePath;
    uint32_t fileSize = 0;
    uint32_t checkSum = 0;
    std::string mtpFilePath;

    bool adTrimSupported = false, adTrimAction = false;
    std::string adValue;

    bool serialSupported = false, serialAction = false;
    int32_t serialLength = 0;
    int32_t serialType = 0;
    uint32_t serialStartAddress = 0;

    bool programLimitSupported = false, programLimitAction = false;
    uint32_t programLimit = 0;

    bool uniqueIDPresent = false;
    std::array<uint8_t, 8> uniqueID{};

    bool oscTrimSupported = false, oscTrimAction = false;
    bool otpLedAction = false;
    uint32_t otpLedNumber = 0;
    bool lowVddSupported = false, lowVddVerify = false;
    uint16_t chargeTime = 0;
    std::string topSideMark;
    std::string deviceWriterID, oldWriterID, newWriterID;
};

// The values of the summary as the agent and its selected body hold them.
InfoSummaryInput GatherInfoSummary(C_FusewrightAgent& agent, const C_WriterDaughterBoardInfo& body);

// The summary text; every line ends with "\r\n".
std::string BuildInfoSummary(const InfoSummaryInput& in);

}  // namespace fusewright
