/*
 * Answers whether a writer is present from a remembered stamp of its state file, as long as the
 * file at that path still matches it. Remember fills an entry, Recall checks it and drops it on a
 * mismatch, and KeepOnly trims the map by serial. The mutex guards the map alone: the lstat, open
 * and fstat calls run outside it, so a slow file system does not hold up lookups of other writers.
 */
#include "emulator/PresenceMemo.h"

#include <fcntl.h>

#include <algorithm>

#include "emulator/FolderFile.h"
#include "emulator/StateFile.h"

namespace emulator {

bool PresenceMemo::Stamp::operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

PresenceMemo::Stamp PresenceMemo::StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

std::optional<bool> PresenceMemo::Recall(const std::string& serial, const std::string& folder,
                                         const std::string& statePath) {
    Stamp remembered;
    bool present = false;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(serial);
        if (it == entries_.end()) {
            return std::nullopt;
        }
        remembered = it->second.stamp;
        present = it->second.present;
    }
    // The locked read refuses a folder that is a link; so does the memo.
    struct stat st {};
    // Both calls fill the same st, so the folder's type has to be tested before the second lstat
    // overwrites it.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::lstat(statePath.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && StampOf(st) == remembered) {
        return present;
    }
    // Another thread may have stored a fresher entry since the copy above; dropping that one costs
    // one more locked read, not a wrong answer.
    Forget(serial);
    return std::nullopt;
}

void PresenceMemo::Remember(const std::string& serial, const Folder& folder, bool present, bool onlyKnown,
                            base::ScopedFd file) {
    if (onlyKnown && !Knows(serial)) {
        return;
    }
    Entry entry;
    entry.pin = file.Valid() ? std::move(file) : OpenFolderFile(folder, kStateFileName, O_RDONLY);
    struct stat st {};
    // The stamp comes from the open descriptor, not from the path, so stamp and pin belong to the
    // same file even if the name is replaced meanwhile.
    if (!entry.pin.Valid() || ::fstat(entry.pin.Get(), &st) != 0) {
        Forget(serial);
        return;
    }
    entry.stamp = StampOf(st);
    entry.present = present;
    std::lock_guard lock(mutex_);
    entries_[serial] = std::move(entry);
}

bool PresenceMemo::Knows(const std::string& serial) {
    std::lock_guard lock(mutex_);
    return entries_.find(serial) != entries_.end();
}

void PresenceMemo::Forget(const std::string& serial) {
    std::lock_guard lock(mutex_);
    entries_.erase(serial);
}

void PresenceMemo::KeepOnly(const std::vector<std::string>& serials) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& entry) {
        return std::find(serials.begin(), serials.end(), entry.first) == serials.end();
    });
}

}  // namespace emulator
