// Faults for the tests of saves: a child process killed at a chosen step of its save, links of an
// open file refused as some systems refuse them, a folder on a file system without room, and the
// temporaries saves left in a folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/SafeSave.h"

namespace fwtest {

// Runs save in a forked child and kills it (SIGKILL) when its save reaches the occurrence-th
// time it passes step. True when the child was killed there; false when it ended first. fault, when
// given, is asked at every step before that (as a save step hook) to fail steps in the child.
bool KillDuringSave(platform::SaveStep step, const std::function<void()>& save, int occurrence = 1,
                    const platform::SaveStepHook& fault = {});

// The ways of linking an open file that RefuseLinks refuses:
//   Descriptor: linking the descriptor itself (linkat with AT_EMPTY_PATH), which kernels before
//               6.10 refuse with ENOENT to a caller without CAP_DAC_READ_SEARCH;
//   ProcEntry:  linking its entry in /proc (any other linkat), as where no /proc is mounted.
enum class LinkRefusal { Descriptor, ProcEntry };

// From now on, in this process and the children it starts, links of that way fail with ENOENT
// (through a seccomp filter). For a forked child only, as it cannot be undone. False where no
// filter can be installed here.
bool RefuseLinks(LinkRefusal refusal);

// From now on, in this process and the children it starts, statx fails with the error, as some
// container runtimes' filters answer it (ENOSYS, EPERM). For a forked child only; false where no
// filter can be installed here.
bool RefuseStatx(int error);

// What ExitCodeWhereStatxIsRefused gives where statx cannot be refused here.
inline constexpr int kNoStatxFilter = 77;

// Runs body in a forked child given seconds to end (as ExitCodeWithin) in which statx itself, not
// only the C library's call of it, fails with the error from the start, and gives its exit code;
// kNoStatxFilter where no such filter can be installed here.
int ExitCodeWhereStatxIsRefused(int error, const std::function<int()>& body, unsigned seconds = 60);

// Empty where this process may ask the file system afresh for the status of a file in the folder
// (statx with AT_STATX_FORCE_SYNC), as the sweep of stale temporaries does; otherwise why not: a
// filter refuses statx (the C library's stand-in for a missing call cannot force a sync either),
// and the sweep takes what the file system keeps of a file, the limit RemoveStaleSaveTemporaries
// names.
std::string WhyNoFreshStatus(const std::string& folder);

// The names in the folder that are save temporaries, sorted: what saves left behind.
std::vector<std::string> SaveTemporaries(const std::string& folder);

// Whether the folder's file system makes unnamed files (one O_TMPFILE open there), so that saves in
// it give their temporaries the linked form. Where it does not (NFS, a FUSE mount), every
// temporary is made with its name, and a killed save's leftover keeps its grace time.
bool MakesUnnamedFiles(const std::string& folder);

// Sweeps what killed saves left in the folder, as a later save does: where the folder makes no
// unnamed files, once their named leftovers have outlived the grace time (they are aged so first).
void SweepLeftovers(const std::string& folder);

// A folder of the test's own on a small file system (a tmpfs mounted for the test, which needs
// root). Fill() uses up the room left once the earlier files are in place, all but room bytes
// (whole blocks of the file system). Where the mount is not allowed the folder is an ordinary one,
// and every write of a save fails with ENOSPC instead.
class FullFolder {
public:
    FullFolder();
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    void Fill(uint64_t room = 0);
    // From now on saves cannot make new files in any folder (as in a folder the user may not
    // write), and where the folder is no small file system their writes fail with ENOSPC too.
    void RefuseNewFiles();
    // The names in the folder other than the filler, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string path_;
    bool mounted_ = false;
};

// What ExitCodeWithPrivateFolderOnFullFolder gives where no small file system can be mounted here.
inline constexpr int kNoSmallFileSystem = 78;

// Runs body in a forked child given seconds to end (as ExitCodeWithin) with a mount namespace of
// its own, whose private temporary folder is made afresh inside a FullFolder on a small file system
// of the child's own, and gives its exit code: what body returned, or kNoSmallFileSystem where no
// such file system can be mounted here (a mount namespace is needed). body fills the folder.
int ExitCodeWithPrivateFolderOnFullFolder(const std::function<int(FullFolder& full)>& body,
                                          unsigned seconds = 60);

// The faults every save path must survive, checked on one: save(path) saves at path and gives
// whether it succeeded. A child killed with the content half written, before the sync and before
// the rename, and a save onto a full file system, must each leave the earlier file as it was and
// nothing beside it (once the next save swept stale temporaries); the full disk must be reported.
// A save in an ordinary folder must succeed and change the file, so the checks are not vacuous.
void ExpectSaveSurvivesFaults(const std::function<bool(const std::string& path)>& save,
                              const std::string& name = "saved.file");

}  // namespace fwtest
