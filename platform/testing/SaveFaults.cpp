/*
 * Makes a save die or fail at a chosen point and checks what it leaves in its folder. The means
 * are a hook called at the save's steps, seccomp filters that refuse one system call, and a tiny
 * tmpfs that can be filled up. ExpectSaveSurvivesFaults combines the kills and the full disk into
 * one check of a save function. Setting a hook replaces the one before, and an installed filter
 * cannot be taken off again, so a filter belongs in a process that ends with the test.
 */
#include "platform/testing/SaveFaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>

#include "platform/OwnerLock.h"
#include "platform/TempDir.h"
#include "platform/TextFile.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/Files.h"
#include "platform/testing/PidNamespace.h"
#include "platform/testing/TestFolder.h"

namespace fwtest {
namespace {

constexpr char kFiller[] = "filler";
constexpr int kChildWaitMs = 60000;

// A new folder under $TMPDIR; empty, and a failure of the test where required, when none can be
// made there.
std::string MakeFolder(bool required) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the folder would be made in the root.
    std::string path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fw-save-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) {
        if (required)
            ADD_FAILURE() << "cannot make a test folder under " << path.substr(0, path.rfind('/'));
        return std::string();
    }
    return path;
}

}  // namespace

// Runs save in a forked child, so only its changes to files outlive it, not those to memory. The
// child sends one byte when it reaches the step for the given occurrence: with 2, the first time
// passes on to fault and the second stops there. True means that byte came; a save that ends
// earlier, or a wait that runs out, gives false.
bool KillDuringSave(platform::SaveStep step, const std::function<void()>& save, int occurrence,
                    const platform::SaveStepHook& fault) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    base::ScopedFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
    // The child's private temporary folder goes into a scratch folder removed after the kill. A
    // saver that may not write $TMPDIR (a test's other user) makes no private folder there either.
    const std::string scratch = MakeFolder(false);
    // Output still buffered here would be copied into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        readEnd.Reset();
        if (!scratch.empty())
            setenv("TMPDIR", scratch.c_str(), 1);
        int seen = 0;
        const int signal = writeEnd.Get();
        platform::SetSaveStepHook([&](platform::SaveStep reached) {
            if (reached == step && ++seen == occurrence) {
                const char stopped = 'k';
                (void)base::WriteFull(signal, &stopped, 1);
                // pause returns after a handled signal, so the loop holds the child at the step
                // until SIGKILL, which lets no destructor or cleanup of the save run.
                for (;;)
                    pause();
            }
            return fault ? fault(reached) : 0;
        });
        save();
        // Leaves without the exit handlers and static destructors, which belong to the test
        // process this is a copy of.
        _exit(0);
    }
    // While the parent holds a write end, the pipe never reports its end, and a child that
    // finishes without reaching the step would cost the whole wait.
    writeEnd.Reset();
    pollfd waiting{readEnd.Get(), POLLIN, 0};
    char stopped = 0;
    const bool reached = poll(&waiting, 1, kChildWaitMs) == 1 && read(readEnd.Get(), &stopped, 1) == 1;
    // Harmless if the child has already ended: until waitpid collects it, its pid is not given to
    // another process. Only after that is the scratch folder removed, when the child can no longer
    // write to it.
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    if (!scratch.empty())
        std::filesystem::remove_all(scratch, ignored);
    return reached;
}

#if (defined(__x86_64__) || defined(__aarch64__)) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Where this is not defined, RefuseLinks and RefuseStatx install nothing and return false.
#define FWTEST_HAS_SYSCALL_FILTER 1
namespace {

#if defined(__x86_64__)
constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#else
constexpr uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#endif

// Installs a seccomp filter that lets every call pass but the one numbered call, whose handling
// is the rest of the program (it starts with the call's number loaded; a jump of 0 is the next
// statement). Calls of another architecture's numbering pass.
bool FilterCall(uint32_t call, std::vector<sock_filter> rest) {
    // The architecture is tested first, as the same number names different calls on different
    // ones. In both tests a match jumps 1, over the allow, and a mismatch falls onto it.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    program.insert(program.end(), rest.begin(), rest.end());
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // Without no_new_privs the kernel refuses a filter from an unprivileged process. Both settings
    // last until the thread ends and pass on to its children.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace
#endif

bool RefuseLinks(LinkRefusal refusal) {
#ifdef FWTEST_HAS_SYSCALL_FILTER
    // The jumps of the flag test below, past the refusal or onto it: the descriptor's link is the
    // one with the flag set, the entry's the one without.
    const bool descriptor = refusal == LinkRefusal::Descriptor;
    // For Descriptor, a set AT_EMPTY_PATH jumps 0, onto the ENOENT, and a clear one jumps 1, to
    // the allow. Otherwise the two are swapped.
    const uint8_t whenSet = descriptor ? 0 : 1;
    const uint8_t whenClear = descriptor ? 1 : 0;
    return FilterCall(__NR_linkat,
                      {
                          // The flags, linkat's fifth argument: its low half, which comes first on
                          // these machines.
                          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
                          BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, whenSet, whenClear),
                          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
                          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                      });
#else
    (void)refusal;
    return false;
#endif
}

bool RefuseStatx(int error) {
#ifdef FWTEST_HAS_SYSCALL_FILTER
    // The mask keeps the error within the low 16 bits, so that it cannot alter the action in the
    // high ones.
    return FilterCall(
        __NR_statx,
        {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA))});
#else
    (void)error;
    return false;
#endif
}

int ExitCodeWhereStatxIsRefused(int error, const std::function<int()>& body, unsigned seconds) {
    return ExitCodeWithin(seconds, [&] {
        // The call itself: the C library stands in for a missing one.
        struct statx st {};
        // The body runs only after a trial call has failed with exactly the error asked for, so
        // that its result cannot come from a system where the filter has no effect.
        if (!RefuseStatx(error) || syscall(SYS_statx, AT_FDCWD, "/", 0, STATX_TYPE, &st) == 0 ||
            errno != error)
            return kNoStatxFilter;
        return body();
    });
}

std::string WhyNoFreshStatus(const std::string& folder) {
    struct statx st {};
    if (statx(AT_FDCWD, folder.c_str(), AT_STATX_FORCE_SYNC, STATX_NLINK, &st) == 0)
        return {};
    return "statx with AT_STATX_FORCE_SYNC is refused here (" + std::string(std::strerror(errno)) +
           "), so the sweep takes what the file system keeps of a file";
}

std::vector<std::string> SaveTemporaries(const std::string& folder) {
    std::vector<std::string> names = FolderEntries(folder);
    std::erase_if(names, [](const std::string& name) { return !platform::IsSaveTemporaryName(name); });
    return names;
}

bool MakesUnnamedFiles(const std::string& folder) {
    // A file opened with O_TMPFILE has no name, so the probe leaves nothing in the folder.
    const base::ScopedFd probe(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    return probe.Valid();
}

void SweepLeftovers(const std::string& folder) {
    if (!MakesUnnamedFiles(folder)) {
        // A killed save's named temporary is too young to count as stale, so its times are set to
        // a minute beyond the grace period. Unnamed files need no such ageing: they vanish with
        // the process that held them.
        const time_t then = time(nullptr) - platform::kOwnerLockGraceSeconds - 60;
        const timespec times[2] = {{then, 0}, {then, 0}};
        for (const std::string& name : SaveTemporaries(folder))
            EXPECT_EQ(utimensat(AT_FDCWD, (folder + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
                << name;
    }
    platform::RemoveStaleSaveTemporaries(folder);
}

FullFolder::FullFolder() : path_(MakeFolder(true)) {
    if (path_.empty())
        return;
    // Where mounting is not allowed, the folder stays an ordinary one and the hook fails each
    // Write step with ENOSPC, even before Fill is called.
    mounted_ = mount("fw-full", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
    if (!mounted_)
        platform::SetSaveStepHook(
            [](platform::SaveStep step) { return step == platform::SaveStep::Write ? ENOSPC : 0; });
}

FullFolder::~FullFolder() {
    // Clears whatever hook is set by now, including one from RefuseNewFiles, so that later saves
    // run without faults.
    platform::SetSaveStepHook({});
    if (path_.empty())
        return;
    // A mount point cannot be removed, so this comes first; detaching works even while a file in
    // it is still open.
    if (mounted_)
        umount2(path_.c_str(), MNT_DETACH);
    // Where no small file system could be mounted, the folder holds what the test made in it,
    // folders too.
    if (!platform::RemoveFolderTree(path_))
        ADD_FAILURE() << "the test folder " << path_ << " cannot be removed";
}

void FullFolder::Fill(uint64_t room) {
    if (!mounted_)
        return;
    // Appending lets a second Fill use up more room instead of writing over the filler's first
    // blocks.
    base::ScopedFd fd(::open((*this / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd.Valid());
    const std::string block(4096, 'f');
    if (room > 0) {
        for (;;) {
            struct statvfs left {};
            ASSERT_EQ(fstatvfs(fd.Get(), &left), 0);
            // With 4096-byte pages, 65536 bytes free and a room of 10000, 13 blocks leave 12288.
            // The next write is 2288 bytes but takes a whole page, so 8192 stay free: room is an
            // upper limit, not an exact figure.
            const uint64_t free = uint64_t{left.f_bavail} * left.f_frsize;
            if (free <= room)
                return;
            ASSERT_TRUE(
                base::WriteFull(fd.Get(), block.data(), std::min<uint64_t>(block.size(), free - room)));
        }
    }
    while (base::WriteFull(fd.Get(), block.data(), block.size())) {
    }
    // What is left is less than a block: use it up too.
    while (base::WriteFull(fd.Get(), "f", 1)) {
    }
    // The errno of the last failed write shows that the loops stopped because the disk is full and
    // not for another reason.
    ASSERT_EQ(errno, ENOSPC);
}

void FullFolder::RefuseNewFiles() {
    // Captured by value, as the hook outlives this call. It replaces the constructor's hook, so it
    // must repeat the ENOSPC where nothing is mounted.
    const bool full = !mounted_;
    platform::SetSaveStepHook([full](platform::SaveStep step) {
        if (step == platform::SaveStep::Create)
            return EACCES;
        return full && step == platform::SaveStep::Write ? ENOSPC : 0;
    });
}

std::vector<std::string> FullFolder::Entries() const {
    std::vector<std::string> names = FolderEntries(path_);
    names.erase(std::remove(names.begin(), names.end(), kFiller), names.end());
    return names;
}

int ExitCodeWithPrivateFolderOnFullFolder(const std::function<int(FullFolder& full)>& body,
                                          unsigned seconds) {
    return ExitCodeWithin(seconds, [&] {
        if (!NewMountNamespace())
            return kNoSmallFileSystem;
        FullFolder full;
        struct statvfs room {};
        // The mounted tmpfs has 64 KiB. More than 1 MiB means the mount failed and this is the
        // ordinary file system beneath, which would never fill up.
        if (statvfs(full.Path().c_str(), &room) != 0 || room.f_blocks * room.f_frsize > (uint64_t{1} << 20))
            return kNoSmallFileSystem;
        // Must precede PrivateTempDir, which is to choose its place by this variable; the prefix
        // test below checks that it did.
        setenv("TMPDIR", full.Path().c_str(), 1);
        const std::string folder = platform::PrivateTempDir();
        EXPECT_EQ(folder.rfind(full.Path(), 0), 0u) << folder;
        return body(full);
    });
}

void ExpectSaveSurvivesFaults(const std::function<bool(const std::string& path)>& save,
                              const std::string& name) {
    const std::string earlier = "the earlier content of " + name;
    const std::vector<std::string> justTarget{name};
    {
        // A run without faults comes first: a save that always fails or writes nothing new would
        // pass the checks below without proving anything.
        TestFolder folder("fw-save");
        WriteFile(folder / name, earlier);
        EXPECT_TRUE(save(folder / name)) << "the save itself fails";
        EXPECT_NE(ReadFile(folder / name), earlier) << "the save changes nothing";
        EXPECT_EQ(FolderEntries(folder.Path()), justTarget);
    }
    const struct {
        const char* what;
        platform::SaveStep step;
        int occurrence;
    } kills[] = {
        {"killed at the first write", platform::SaveStep::Write, 1},
        {"killed before the sync", platform::SaveStep::Sync, 1},
        {"killed before the rename", platform::SaveStep::Rename, 1},
    };
    // Each kill falls before the rename, so the target must still hold its earlier content. A new
    // folder each time keeps one kill's leftovers out of the next one's listing.
    for (const auto& kill : kills) {
        SCOPED_TRACE(kill.what);
        TestFolder folder("fw-save");
        WriteFile(folder / name, earlier);
        EXPECT_TRUE(KillDuringSave(
            kill.step, [&] { save(folder / name); }, kill.occurrence))
            << "the save ended before the step";
        EXPECT_EQ(ReadFile(folder / name), earlier);
        // A killed save may leave its temporary behind, so the listing is compared only after the
        // sweep.
        SweepLeftovers(folder.Path());
        EXPECT_EQ(FolderEntries(folder.Path()), justTarget);
    }
    {
        SCOPED_TRACE("a full file system");
        FullFolder full;
        // Written before Fill, as there is no room for it afterwards.
        WriteFile(full / name, earlier);
        full.Fill();
        EXPECT_FALSE(save(full / name)) << "a save onto a full disk reports success";
        EXPECT_EQ(ReadFile(full / name), earlier);
        // Entries leaves out the filler, so an extra name here is something the failed save did
        // not clean up.
        EXPECT_EQ(full.Entries(), justTarget);
    }
}

}  // namespace fwtest
