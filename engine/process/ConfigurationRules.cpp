#include "engine/process/ConfigurationRules.h"

namespace engine {

std::string SettingRefusal::Text(const std::string& filePath) const {
    return filePath + ": " + field + " " + value;
}

std::optional<SettingRefusal> JudgeConfiguration(const C_WriterProcess::tagConfigurationFile&,
                                                 const C_WriterDaughterBoardInfo&) {
    return std::nullopt;
}

std::optional<SettingRefusal> JudgeSerialPlacement(const C_WriterDaughterBoardInfo&, uint32_t, uint32_t,
                                                   uint32_t) {
    return std::nullopt;
}

void FitSettingsToBody(C_FusewrightAgent&, const C_WriterDaughterBoardInfo&, int32_t) {}

}  // namespace engine
