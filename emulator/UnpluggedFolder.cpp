#include "emulator/UnpluggedFolder.h"

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "emulator/Emulator.h"
#include "emulator/WriterLock.h"
#include "platform/TextFile.h"
#include "platform/base/HexDigits.h"
#include "platform/base/HookSlot.h"
#include "platform/base/NeverDestroyed.h"
#include "platform/base/RandomSeed.h"

namespace emulator {
namespace {

using UnplugHook = base::HookSlot<void(const std::string& folder)>;

UnplugHook& TheHook() {
    static base::NeverDestroyed<UnplugHook> hook;
    return hook.Get();
}

// Kept across forks: a process that forks while another thread takes the hook gives a child that
// may still unplug.
UnplugHook& Hook() {
    base::HoldAcrossForks<&TheHook>();
    return TheHook();
}

void RunHook(const std::string& folder) {
    if (const auto hook = Hook().Get()) {
        hook(folder);
    }
}

// "<parent>/.unplugged-<name>-<pid>-<64 random bits>": the pid tells whose it was, the random part
// keeps it apart from those of every other process, whatever its pid.
std::string MovedName(const std::string& folder) {
    return platform::FolderOf(folder) + "/.unplugged-" + platform::NameOf(folder) + "-" +
           std::to_string(getpid()) + "-" + base::HexUpper(base::RandomSeed(), 16);
}

}  // namespace

void SetUnplugHook(std::function<void(const std::string& folder)> hook) {
    Hook().Set(std::move(hook));
}

RetiredFolder RetireFolder(const std::string& folder, WriterLock& lock) {
    RetiredFolder retired;
    retired.hadState = ::unlink((folder + "/state").c_str()) == 0;
    const std::string moved = MovedName(folder);
    const bool out = std::rename(folder.c_str(), moved.c_str()) == 0;
    retired.nameFree = out || platform::RemoveFolderTree(folder);
    lock.Release();
    RunHook(folder);
    if (out) {
        platform::RemoveFolderTree(moved);
    }
    return retired;
}

}  // namespace emulator
