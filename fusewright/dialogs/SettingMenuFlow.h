// The flow every entry of the main window's setting menu follows: the refusals first; a feature
// that is off opens its setting dialog; one that is on asks whether to disable or modify it.
// The main window supplies the dialogs, the confirm question and the menu marks, so the flow runs
// the same with real dialogs and with a test's scripted answers.
#pragma once

#include <array>
#include <functional>

class C_FusewrightAgent;

namespace fusewright {

enum class SettingEntry { ADTrim, OSCTrim, SerialNumberReader, ProgramLimit, OTPLED, ExtBridge };

struct SettingEntryInfo {
    SettingEntry entry;
    int commandId;
    const char* text;
    int confirmType;
    bool checkMark;
};

// The six entries of the setting menu, in menu order.
extern const std::array<SettingEntryInfo, 6> kSettingEntries;
const SettingEntryInfo& SettingEntryOf(SettingEntry entry);

struct SettingMenuHooks {
    // True while the on-line mode is chosen.
    std::function<bool()> isOnlineMode;
    // Sets or removes the check mark of a menu command and redraws the menu.
    std::function<void(int commandId, bool checked)> checkMenuItem;
    // Runs the entry's setting dialog modally.
    std::function<void(SettingEntry entry)> runSettingDialog;
    // Runs the confirm dialog of a type modally: 1 disable, 2 modify, 3 cancel.
    std::function<int(int confirmType)> runConfirm;
    // Lets the information page rebuild its summary.
    std::function<void()> updateInfo;
};

// Whether the entry's feature is on in the agent.
bool IsSettingOn(const C_FusewrightAgent& agent, SettingEntry entry);
// Turns the entry's feature off in the agent.
void DisableSetting(C_FusewrightAgent& agent, SettingEntry entry);

void RunSettingMenuEntry(SettingEntry entry, C_FusewrightAgent& agent, const SettingMenuHooks& hooks);

// Sets the mark of every entry that shows one from its feature in the agent.
void CheckSettingMarks(const C_FusewrightAgent& agent,
                       const std::function<void(int commandId, bool checked)>& checkMenuItem);

}  // namespace fusewright
