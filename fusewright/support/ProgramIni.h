// The program's INI file, DeviceInfo/Fusewright.ini under the program folder: its reference paths,
// a few options and the 30 parts of the writer's application area. The main window reads it once
// at start-up and writes the selected body back when it closes; nothing else writes it.
//
// Paths in the file are relative to the program folder; '\' in them means '/'. What was read goes
// into ProgramIniSettings in the order of the file's keys, and the main window hands it to the
// agent: a reading that fails keeps what was read before the failing key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/agent/PartInfoHeader.h"

namespace fusewright {

// The failure of every check of the file.
inline constexpr uint32_t kIniFileFailure = 0xA0000003;

struct ProgramIniSettings {
    // [OPTION]
    std::optional<std::string> bodyName;  // nothing: no body remembered, the agent keeps its own
    uint32_t specialOptionFlag = 0;
    uint16_t dfuFirmwareVersion = 0;
    // [FILE]: full paths, except the three kept relative to the program folder as the agent wants
    // them (DFU firmware, ISP program, boot header, boot loader).
    std::string appHeaderFilePath;
    std::string standardFirmwareFilePath;
    std::string dfuRootFirmwareFilePath;  // relative
    std::string ispBinFilePath;           // relative
    std::string bootHeaderFilePath;       // relative
    std::string bootLoaderFilePath;       // relative
    std::string serialNumberTemplateFilePath;
    std::string supportBodyListFilePath;
    std::vector<std::string> specialSupportBodyListFilePaths;  // empty: not set
    std::string versionListFilePath;
    std::vector<std::string> specialVersionListFilePaths;  // empty: not set
    std::array<std::string, 9> multiBinFilePaths{};
    std::array<std::string, 5> configurationDataFilePaths{};
    // Documents, each the path when the file exists, else empty; EN, TC, SC.
    std::array<std::string, 3> userGuideFilePaths{};
    std::array<std::string, 3> massProductionUserGuideFilePaths{};
    std::array<std::string, 3> troubleshootingGuideFilePaths{};
    std::array<std::string, 3> noticeForAutoLoaderFilePaths{};
    std::string writerCheckListFilePath;
    std::string hintPicFilePath;  // a folder
    std::string hintPicDefaultFileName;
    // [APPPART]
    tagPartInfoHeader partInfo;
};

// The INI file's path: programFolder (ending with '/') + "DeviceInfo/Fusewright.ini".
std::string ProgramIniPath(const std::string& programFolder);

// Reads the file: 0, or kIniFileFailure at the first failing key (the key is named in the debug
// log). settings keeps what was read up to there.
uint32_t LoadFusewrightIniFile(const std::string& programFolder, ProgramIniSettings& settings);

// One [APPPART] value into slot of partInfo: "name,0xCC,0xAAAAAAAA", read by position (the name up
// to the first ',', the code after the next three characters up to its ',', the attribute after
// three more), both numbers hexadecimal digit by digit without a check of the digits. A name that is not a
// part of the download image leaves the slot empty.
void ParsePartValue(const std::string& value, int slot, tagPartInfoHeader& partInfo);

// Writes [OPTION] BODY_NAME: the body name up to its first '/' (empty pieces skipped), or an empty
// value. A file that cannot be written (a read-only installation) is logged, not reported; 0.
uint32_t SaveFusewrightIniFile(const std::string& programFolder, const std::string& bodyName);

}  // namespace fusewright

class C_FusewrightAgent;

namespace fusewright {

// Hands what was read to the agent: the remembered body name, the options, every path and list
// (the special lists only when they name a file); the part table stays with the caller, who
// points the agent to its own copy.
void ApplyProgramIniSettings(const ProgramIniSettings& settings, C_FusewrightAgent& agent);

}  // namespace fusewright
