// A saver that is pid 1 of a process-id namespace of its own, for the tests of the removal of
// save temporaries between namespaces. Its save of FOLDER/<mode>.ini stops once the temporary has
// its name beside the target, before the rename:
//   SaveOwner killed FOLDER   the saver is killed there, leaving its temporary behind
//   SaveOwner live FOLDER     the saver waits there until this program is killed
// Ends with 77 when no namespace can be made here.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/SafeSave.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"
#include "platform/testing/PidNamespace.h"

namespace {

// The saver's side: a save that stops before the rename and tells readyFd.
[[noreturn]] void Save(const std::string& target, int readyFd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    platform::SetSaveStepHook([readyFd](platform::SaveStep step) {
        if (step == platform::SaveStep::Rename) {
            (void)base::WriteFull(readyFd, "r", 1);
            for (;;)
                pause();
        }
        return 0;
    });
    platform::SaveFile(target, std::string("saved"));
    _exit(1);
}

int Run(const std::string& mode, const std::string& folder) {
    const bool live = mode == "live";
    if (!live && mode != "killed")
        return 2;
    if (!fwtest::NewPidNamespace())
        return 77;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return 1;
    base::ScopedFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
    const pid_t saver = fork();  // pid 1 of the new namespace
    if (saver < 0)
        return 1;
    if (saver == 0) {
        readEnd.Reset();
        Save(folder + "/" + mode + ".ini", writeEnd.Get());
    }
    writeEnd.Reset();
    char reached = 0;
    if (base::ReadFull(readEnd.Get(), &reached, 1) != 1)
        return 1;
    if (live) {
        for (;;)
            pause();
    }
    kill(saver, SIGKILL);
    waitpid(saver, nullptr, 0);
    return 0;
}

}  // namespace

// It ends with _exit: once the namespace is made, every process this one starts is in it, the
// thread the leak checker starts at a normal exit too, and from there that one cannot see this one.
int main(int argc, char** argv) {
    _exit(argc == 3 ? Run(argv[1], argv[2]) : 2);
}
