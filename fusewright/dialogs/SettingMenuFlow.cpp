/*
 * Ties the setting menu's commands to feature flags that live in the agent; nothing is remembered
 * here between calls. A fixed table gives each entry its command id, confirm type and mark rule,
 * and two switches read and clear the matching flags. The dialogs run through hooks and may change
 * the agent meanwhile, so the flags are read again afterwards instead of relying on a dialog
 * result. The marks can thus be rebuilt from the agent at any time.
 */
#include "fusewright/dialogs/SettingMenuFlow.h"

#include "engine/agent/FusewrightAgent.h"
#include "fusewright/dialogs/SettingDialog.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"

namespace fusewright {

// The confirm types do not follow the row order (OSC Trim is 4, Serial Number Reader is 2), so
// keep each number with its row. The first row also serves as SettingEntryOf's fallback.
const std::array<SettingEntryInfo, 6> kSettingEntries = {{
    {SettingEntry::ADTrim, 32815, "AD &Trim", 1, true},
    {SettingEntry::OSCTrim, 32826, "&OSC Trim", 4, true},
    {SettingEntry::SerialNumberReader, 32825, "Serial Number &Reader", 2, true},
    {SettingEntry::ProgramLimit, 32816, "&Program Limit", 3, true},
    {SettingEntry::OTPLED, 32850, "OTP &LED", 5, true},
    {SettingEntry::ExtBridge, 32876, "Ext&Bridge", 6, false},
}};

// A value that matches no row yields the AD Trim row, so there is no null case for callers. The
// reference points into the table and stays valid while the program runs.
const SettingEntryInfo& SettingEntryOf(SettingEntry entry) {
    for (const SettingEntryInfo& info : kSettingEntries)
        if (info.entry == entry)
            return info;
    return kSettingEntries[0];
}

bool IsSettingOn(const C_FusewrightAgent& agent, SettingEntry entry) {
    switch (entry) {
        case SettingEntry::ADTrim:
            return agent.GetADTrimAction() != 0;
        case SettingEntry::OSCTrim:
            return agent.GetOSCTrimAction() != 0;
        case SettingEntry::SerialNumberReader:
            return agent.GetSerialNumberAction() != 0;
        case SettingEntry::ProgramLimit:
            return agent.GetProgramTimeLimitAction() != 0;
        case SettingEntry::OTPLED:
            return agent.GetOTPLEDAction() != 0;
        case SettingEntry::ExtBridge:
            return agent.GetExtBridgeAction() != 0;
    }
    // Reached only by a value outside the enum, since each named entry returns above.
    return false;
}

void DisableSetting(C_FusewrightAgent& agent, SettingEntry entry) {
    switch (entry) {
        case SettingEntry::ADTrim:
            agent.SetADTrim("", 0, "", 0, 0, 0, "", "", 0, 0);
            break;
        case SettingEntry::OSCTrim:
            agent.SetOSCTrim(0, "", "", 0);
            break;
        case SettingEntry::SerialNumberReader:
            // Storing a serial list switches the program limit on as well, so both go off
            // together; otherwise the limit would stay on without the serial numbers that brought
            // it.
            agent.SetSerialNumberAction(0);
            agent.SetProgramTimeLimit(0, 0);
            break;
        case SettingEntry::ProgramLimit:
            agent.SetProgramTimeLimit(0, 0);
            break;
        case SettingEntry::OTPLED:
            agent.SetOTPLEDNumber(0, 0);
            break;
        case SettingEntry::ExtBridge:
            agent.SetExtBridgeAction(0);
            agent.SetExtBridgeTimeout(0xFFFFFFFF);  // the time-out's default
            agent.SetExtBridgeCheckBusyAction(0);
            break;
    }
}

namespace {

// The refusals of an entry, before anything else; true when the entry refused.
bool Refuses(SettingEntry entry, const C_FusewrightAgent& agent, const SettingMenuHooks& hooks) {
    const SettingEntryInfo& info = SettingEntryOf(entry);
    switch (entry) {
        case SettingEntry::SerialNumberReader:
            if (hooks.isOnlineMode()) {
                // The command's mark is taken off too, whatever the agent's flag says.
                hooks.checkMenuItem(info.commandId, false);
                ProgramMessage("The serial number feature is not supported for On-Line mode.",
                               platform::MB_OK);
                return true;
            }
            return false;
        case SettingEntry::ProgramLimit:
            // Asked before the on-line mode, so with both true the user gets the serial number
            // error and the mark stays as it is.
            if (agent.GetSerialNumberAction()) {
                ProgramMessage("The serial number is already enabled, you can't modify it !!",
                               platform::MB_OK | platform::MB_ICONERROR);
                return true;
            }
            if (hooks.isOnlineMode()) {
                hooks.checkMenuItem(info.commandId, false);
                ProgramMessage("The program limit feature is not supported for On-Line mode.",
                               platform::MB_OK);
                return true;
            }
            return false;
        case SettingEntry::OTPLED:
            if (!agent.GetProgramTimeLimitAction()) {
                ProgramMessage("Set the settings of 'Program Limit' first!", platform::MB_OK);
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace

void RunSettingMenuEntry(SettingEntry entry, C_FusewrightAgent& agent, const SettingMenuHooks& hooks) {
    const SettingEntryInfo& info = SettingEntryOf(entry);
    Log(1, "=> Setting menu \"%s\"", info.text);
    if (Refuses(entry, agent, hooks)) {
        Log(1, "<= Setting menu \"%s\", refused", info.text);
        return;
    }
    if (!IsSettingOn(agent, entry)) {
        hooks.runSettingDialog(entry);
        // The flag is read anew: a stored setting marks the entry, a cancelled dialog leaves it
        // unmarked.
        if (info.checkMark)
            hooks.checkMenuItem(info.commandId, IsSettingOn(agent, entry));
    } else {
        const int answer = hooks.runConfirm(info.confirmType);
        // Answer 3, like any other number, matches neither branch and changes nothing.
        if (answer == 1) {
            DisableSetting(agent, entry);
            hooks.updateInfo();
            if (info.checkMark)
                hooks.checkMenuItem(info.commandId, false);
        } else if (answer == 2) {
            hooks.runSettingDialog(entry);
        }
    }
    Log(1, "<= Setting menu \"%s\", on = %d", info.text, IsSettingOn(agent, entry) ? 1 : 0);
}

void CheckSettingMarks(const C_FusewrightAgent& agent,
                       const std::function<void(int commandId, bool checked)>& checkMenuItem) {
    for (const SettingEntryInfo& info : kSettingEntries)
        if (info.checkMark)
            checkMenuItem(info.commandId, IsSettingOn(agent, info.entry));
}

}  // namespace fusewright
