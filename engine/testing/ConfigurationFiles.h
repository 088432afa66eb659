// Configuration files built in a test from the settings record's layout, for the loads that must
// judge a file by what its record claims.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterConfiguration.h"
#include "engine/process/WriterProcess.h"
#include "platform/testing/Files.h"

namespace enginetest {

// Writes path as a configuration file of the decoded content, its record sealed. True when the
// file was written.
inline bool SaveConfigurationContent(const std::string& path, std::vector<uint8_t>& content) {
    tagWriterConfiguration::Seal(content.data(), content.size());
    const std::string plain = path + ".content";
    fwtest::WriteFile(plain, std::string(content.begin(), content.end()));
    content = {};
    CFusewrightCommon common;
    const bool saved =
        common.SaveToFusewrightHDBFile(C_CLString(path), C_CLString(plain), "QVWRITER_FOR_MP", 0) == 1;
    std::remove(plain.c_str());
    return saved;
}

// Writes path as the export writes a configuration (a writer HDB file of the settings record),
// valid in every checksum, for body and configuration type: its record gives serialBytes of serial
// numbers of length bytes, then programBytes of a program. Both are zeros, so that the file is
// deflated to almost nothing however much its record claims. True when the file was written.
inline bool WriteZeroConfiguration(const std::string& path, const char* body, uint8_t type,
                                   uint64_t serialBytes, uint8_t length, uint64_t programBytes = 0) {
    constexpr uint32_t kRecordSize = C_WriterProcess::kConfigurationRecordSize;
    std::vector<uint8_t> content(kRecordSize + serialBytes + programBytes, 0);
    tagWriterConfiguration record;
    record.szTag = std::to_array(tagWriterConfiguration::kTag);
    record.byVersion = tagWriterConfiguration::kVersion;
    tagWriterConfiguration::SetText(record.szBodyName, body);
    record.byConfigurationType = type;
    record.bySerialNumber = 1;
    record.dwSerialDataOffset = kRecordSize;
    record.dwSerialDataSize = static_cast<uint32_t>(serialBytes);
    record.bySerialLength = length;
    if (programBytes > 0) {
        tagWriterConfiguration::SetText(record.szFileName, "prog.bin");
        record.dwFileSize = static_cast<uint32_t>(programBytes);
    }
    record.Store(content.data());
    return SaveConfigurationContent(path, content);
}

// Changes the settings record of the configuration at path and writes the file again, sealed. True
// when the file was written again; change may refuse (false) and leaves the file as it was.
inline bool ChangeRecord(const std::string& path,
                         const std::function<bool(tagWriterConfiguration&)>& change) {
    CFusewrightCommon common;
    uint32_t isHdb = 0;
    const C_CLString decoded = common.GetHDBDecodeFile(C_CLString(path), &isHdb);
    if (decoded.empty() || isHdb == 0) {
        return false;
    }
    std::vector<uint8_t> content = fwtest::ReadBytes(std::string(decoded));
    std::remove(decoded.c_str());
    if (content.size() < C_WriterProcess::kConfigurationRecordSize) {
        return false;
    }
    tagWriterConfiguration record = tagWriterConfiguration::Load(content.data());
    if (!change(record)) {
        return false;
    }
    record.Store(content.data());
    return SaveConfigurationContent(path, content);
}

// Sets the program file name that the configuration at path records, as a file made elsewhere may
// record it (the suite's own save ends a name without a '.' with one). True when the file was
// written again.
inline bool SetRecordedProgramName(const std::string& path, const std::string& name) {
    return ChangeRecord(path, [&](tagWriterConfiguration& record) {
        return tagWriterConfiguration::SetText(record.szFileName, name);
    });
}

}  // namespace enginetest
