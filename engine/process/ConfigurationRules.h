// What a body allows of a configuration: the checks a configuration meets before it is applied,
// and what of it is taken as the body allows once it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/process/WriterProcess.h"

class C_FusewrightAgent;
class C_WriterDaughterBoardInfo;

namespace engine {

// A value of a set-up that its body does not allow: the field and its value as the user reads them.
struct SettingRefusal {
    std::string field;  // e.g. "End Address"
    std::string value;  // e.g. "0xFFFFFFFF"
    // The message naming the file, the field and its value.
    std::string Text(const std::string& filePath) const;
};

// Judges a configuration read by ReadWriterConfiguration against the body its record names, before
// anything is applied. Only what the record marks as chosen is judged.
std::optional<SettingRefusal> JudgeConfiguration(const C_WriterProcess::tagConfigurationFile& File,
                                                 const C_WriterDaughterBoardInfo& Body);
// The serial rule alone: bytes Start .. Start + Length - 1 (64-bit) inside 0 .. CodeSize - 1 and in
// none of the body's reserved areas; ActualSize within 1 .. Length.
std::optional<SettingRefusal> JudgeSerialPlacement(const C_WriterDaughterBoardInfo& Body, uint32_t Start,
                                                   uint32_t Length, uint32_t ActualSize);
// After a configuration is applied: takes what the body allows.
void FitSettingsToBody(C_FusewrightAgent& Agent, const C_WriterDaughterBoardInfo& Body,
                       int32_t bMassProduction);

}  // namespace engine
