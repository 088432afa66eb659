#include "emulator/UnpluggedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "emulator/Emulator.h"
#include "platform/TextFile.h"
#include "platform/base/HexDigits.h"
#include "platform/base/HookSlot.h"
#include "platform/base/RandomSeed.h"
#include "platform/base/ScopedFd.h"

namespace emulator {
namespace {

// Kept across forks: a process that forks while another thread takes the hook gives a child that
// may still unplug.
struct UnplugHookTag;
base::HookSlot<void(const std::string& folder)>& Hook() {
    return base::ForkSafeSlot<UnplugHookTag, void(const std::string& folder)>();
}

}  // namespace

int LookAt(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

void AddProblem(std::string& problems, const std::string& problem) {
    problems += (problems.empty() ? "" : "; ") + problem;
}

void SetUnplugHook(std::function<void(const std::string& folder)> hook) {
    Hook().Set(std::move(hook));
}

std::string HiddenFolderName(const std::string& parent, const std::string& kind, const std::string& name) {
    return parent + "/." + kind + "-" + name + "-" + std::to_string(getpid()) + "-" +
           base::HexUpper(base::RandomSeed(), 16);
}

bool IsHiddenFolderName(const std::string& name) {
    return name.starts_with(std::string(".") + kBuiltKind + "-") ||
           name.starts_with(std::string(".") + kMovedKind + "-");
}

void ClearHiddenFolders(const std::string& root) {
    const base::ScopedFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) {
        ClearHiddenFolders(folder.Get());
    }
}

void ClearHiddenFolders(int folderFd) {
    for (const std::string& name : platform::FolderEntryNames(folderFd)) {
        if (IsHiddenFolderName(name)) {
            platform::RemoveFolderTree(folderFd, name);
        }
    }
}

RetiredFolder RetireFolder(const std::string& folder, const std::function<void()>& letGo) {
    RetiredFolder retired;
    const std::string state = folder + "/state";
    struct stat st {};
    retired.noState = LookAt(state, st) == ENOENT;
    const std::string moved =
        HiddenFolderName(platform::FolderOf(folder), kMovedKind, platform::NameOf(folder));
    const bool out = std::rename(folder.c_str(), moved.c_str()) == 0;
    retired.cause = out ? 0 : errno;
    // Where the folder may not be changed at all, it stays as it is, whole; where only the move
    // failed (a full file system), it goes in place.
    const bool refused = retired.cause == EACCES || retired.cause == EPERM || retired.cause == EROFS;
    if (!out && !refused) {
        // Without its state the folder is no writer or board any more, also where what is left of
        // it stays under the name (a file system that keeps a removed file someone holds open):
        // the next plug or unplug clears that.
        const bool stateGone = ::unlink(state.c_str()) == 0 || errno == ENOENT;
        retired.nameFree = platform::RemoveFolderTree(folder);
        retired.ended = retired.nameFree || stateGone;
    } else {
        retired.nameFree = out;
        retired.ended = out;
    }
    letGo();
    Hook().CallIfSet(folder);
    if (out) {
        platform::RemoveFolderTree(moved);
    }
    return retired;
}

void DiscardBuiltFolder(const std::string& built, const std::string& serialFolder,
                        const std::function<void()>& letGo) {
    letGo();
    Hook().CallIfSet(serialFolder);
    platform::RemoveFolderTree(built);
}

}  // namespace emulator
