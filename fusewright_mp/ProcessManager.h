// The manager of the online updater as a child process: one program-wide object with two process
// slots. Nothing in the mass-production program starts the updater; the manager is there so that
// the program-wide object and its start behave as they should when it is used.
#pragma once

#include <string>
#include <vector>

class C_ProcessManager {
public:
    struct ProcessSlot {
        int pid = 0;  // 0: empty
    };

    C_ProcessManager() { ClearAllProcessSlots(); }
    virtual ~C_ProcessManager() = default;
    C_ProcessManager(const C_ProcessManager&) = delete;
    C_ProcessManager& operator=(const C_ProcessManager&) = delete;

    // The program-wide manager.
    static C_ProcessManager& Instance();

    void ClearProcessSlot(bool firstSlot) { m_Slots[firstSlot ? 0 : 1] = ProcessSlot(); }
    void ClearAllProcessSlots() {
        ClearProcessSlot(true);
        ClearProcessSlot(false);
    }
    const ProcessSlot& Slot(bool firstSlot) const { return m_Slots[firstSlot ? 0 : 1]; }

    // Starts the updater with {path, text, the program's version text, the slot flag in decimal}
    // in the program folder, its output going to nothing. Nothing for an empty text. While the
    // slot's previous child still runs: 1, with a message unless the first slot was asked for. A
    // missing registry value or updater file gives its message and 0; otherwise the start's result.
    int StartOnlineUpdate(bool firstSlot, const std::string& text, bool /*unused*/);
    // 1 once the child runs in the slot, 0 (after the message) when it cannot be started.
    int StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder, bool firstSlot);
    // The program's version text: "%d.%d.%d" (fourth part 0), "%d.%d.%d.%d", or
    // "%d.%d.%d Patch %03d" for a fourth part of 1000 or more; false without a version record.
    static bool GetOwnVersionText(std::string& text);

private:
    ProcessSlot m_Slots[2];
};

// An empty text gives 0; otherwise the program-wide manager's start with (flag, text, not flag).
int LaunchOnlineUpdate(bool flag, const std::string& text);
