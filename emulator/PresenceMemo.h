// What the last locked look at each writer found about its presence, so that asking again costs
// two lstat calls instead of the lock and a read of the state file.
//
// A writer's state only changes under its lock, and every change renames a new state file into
// place. The memo keeps the state file it looked at open: while it is open its inode cannot be
// freed, so no later state file can carry the same device and inode numbers. The same numbers (with
// the same size and time stamps, which also catch a rewrite in place) therefore mean the very file
// the memo saw, and its answer still holds; anything else (another process saved, unplugged or
// replaced the writer) sends the caller back to the locked read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/FolderFile.h"
#include "platform/base/ScopedFd.h"

namespace emulator {

class PresenceMemo {
public:
    // The remembered answer while the writer's folder is a real folder and its state file is the
    // one remembered; nullopt otherwise (and the memo forgets the writer).
    std::optional<bool> Recall(const std::string& serial, const std::string& folder,
                               const std::string& statePath);
    // Called under the writer's lock with what its state file says now. With onlyKnown, refreshes a
    // writer already remembered and leaves others alone, so that commands pay nothing for writers
    // whose presence nobody asks.
    // A state file just saved may come along open (file), so that it need not be opened again.
    // The state file is that of the writer's open folder.
    void Remember(const std::string& serial, const Folder& folder, bool present, bool onlyKnown,
                  base::ScopedFd file = base::ScopedFd());
    // Whether a refresh with onlyKnown would keep the writer's state file.
    bool Knows(const std::string& serial);
    void Forget(const std::string& serial);
    // Forgets every writer not named (those no longer plugged), so that the files kept open do not
    // pile up over a long session.
    void KeepOnly(const std::vector<std::string>& serials);

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Stamp& other) const;
    };
    struct Entry {
        base::ScopedFd pin;  // the remembered state file, kept open
        Stamp stamp;
        bool present = false;
    };
    static Stamp StampOf(const struct stat& st);

    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace emulator
