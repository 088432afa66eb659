#include "emulator/UnpluggedFolder.h"

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "emulator/Emulator.h"
#include "emulator/WriterLock.h"
#include "platform/TextFile.h"
#include "platform/base/HexDigits.h"
#include "platform/base/HookSlot.h"
#include "platform/base/RandomSeed.h"

namespace emulator {
namespace {

// Kept across forks: a process that forks while another thread takes the hook gives a child that
// may still unplug.
struct UnplugHookTag;
base::HookSlot<void(const std::string& folder)>& Hook() {
    return base::ForkSafeSlot<UnplugHookTag, void(const std::string& folder)>();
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
    Hook().CallIfSet(folder);
    if (out) {
        platform::RemoveFolderTree(moved);
    }
    return retired;
}

}  // namespace emulator
