// The exclusive locks of the emulator's folders (flock on a lock file): a writer's or the legacy
// boards' <folder>/lock, held for the whole of a command or a state change, so that separate
// processes and threads see one writer and commands are atomic; and the writers' root lock, held
// for the whole of a plug or an unplug.
#pragma once

#include <functional>
#include <string>

#include "emulator/FolderFile.h"
#include "platform/base/ScopedFd.h"

namespace emulator {

// The lock file's name in a writer's folder and in the boards' folder.
inline constexpr char kLockFileName[] = "lock";

class WriterLock {
public:
    WriterLock() = default;
    ~WriterLock() = default;  // closing the descriptor drops the flock
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Waits for the lock of folder (its file "lock"). With create, makes the lock file when missing.
    // False, with the cause in error when given, when the folder or its lock file does not exist or
    // cannot be opened.
    bool Acquire(const std::string& folder, bool create = false, std::string* error = nullptr);
    // The same for the lock file at path.
    bool AcquireFile(const std::string& path, bool create, std::string* error = nullptr);
    // The same for the lock of the folder name below the open folder parent (the root), the folder
    // opened without following a link and handed out in folder once its lock is held and it is
    // still the folder of that name: its files are then opened relative to it. ENOENT (see Cause)
    // where the folder or its lock file is not there, ELOOP where a link stands in its place.
    bool AcquireFolder(const Folder& parent, const std::string& name, base::ScopedFd& folder,
                       std::string* error = nullptr);
    void Release();
    bool Held() const { return fd_.Valid(); }
    // The errno of the last failed Acquire: ENOENT where the lock file (or its folder) does not exist.
    int Cause() const { return cause_; }

private:
    // The lock file name of the open folder (a whole path with Folder::ByPath()).
    bool AcquireAt(const Folder& folder, const std::string& name, bool create, std::string* error);

    base::ScopedFd fd_;
    int cause_ = 0;
};

}  // namespace emulator
