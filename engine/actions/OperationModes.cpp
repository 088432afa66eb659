/*
 * Decides whether a body may start in a given operation mode by testing the mode's preset against
 * the body's switches.
 */
#include "engine/actions/OperationModes.h"

namespace engine {

bool OperationModeAllowed(const C_WriterDaughterBoardInfo& body, int mode) {
    // Keeps the table index in range.
    if (mode < 0 || mode >= kOperationModeCount) {
        return false;
    }
    const OperationModePreset& preset = kOperationModePresets[mode];
    const bool oscTrim = body.GetOSCTrimFrequency() > 0 && body.GetOSCTrimPercentList().GetCount() > 0;
    // Secure 2 passes even without security enabled; only 1 demands it. Mode 9 depends on the OSC
    // trim alone.
    return !(preset.erase != 0 && body.GetSupportErase() == 0) &&
           !(preset.secure == 1 && body.GetSecurityEnable() == 0) &&
           !(preset.blank != 0 && body.GetDisableBlankCheckFunction() != 0) &&
           !((preset.program != 0 || preset.verify != 0) &&
             (body.GetDisableProgramFunction() != 0 || body.GetDisableVerifyFunction() != 0)) &&
           !(preset.osc != 0 && !oscTrim);
}

}  // namespace engine
