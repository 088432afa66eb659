// A process that forks while another of its threads makes the process's first use of a place
// kept across forks, at the worst moment for fork handlers registered there: the program links
// with --wrap=pthread_atfork, and the first registration of fork handlers made once main has begun
// is held, once made, until the fork. The child then uses the place itself and forks in turn.
//   FirstUseForker save          the save's hook
//   FirstUseForker slot          a ForkSafeSlot
//   FirstUseForker temp FOLDER   the private temporary folder, made under FOLDER
// Ends with 0 when the child's fork came through, 128 + SIGALRM when the child hung, 1 when it
// failed otherwise, 2 on a wrong call.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/SafeSave.h"
#include "platform/TempDir.h"
#include "platform/base/HookSlot.h"

namespace {

enum Stage : int { kStarted, kHeld, kUsed };

std::atomic<bool> g_holdNext{false};
std::atomic<int> g_stage{kStarted};
std::atomic<bool> g_forked{false};

struct ProgramSlotTag;

void UseSave() {
    platform::SetSaveStepHook([](platform::SaveStep) { return 0; });
}

void UseSlot() {
    base::ForkSafeSlot<ProgramSlotTag, int()>().Set([] { return 0; });
}

void UseTemp() {
    std::string path;
    const int fd = platform::CreateTempFile("first-use-", path);
    if (fd < 0)
        _exit(1);
    close(fd);
}

// The child's side: it uses the place and forks within seconds. A child that made a private
// folder of its own removes it (its exit, like every forked child's, leaves the folder).
[[noreturn]] void ForkInTurn(void (*use)()) {
    alarm(20);
    use();
    const pid_t grandchild = fork();
    if (grandchild == 0)
        _exit(0);
    int status = 0;
    const bool ended = grandchild > 0 && waitpid(grandchild, &status, 0) == grandchild;
    if (use == UseTemp)
        platform::RemovePrivateTempDir();
    _exit(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
}

}  // namespace

extern "C" int __real_pthread_atfork(void (*prepare)(), void (*parent)(), void (*child)());

extern "C" int __wrap_pthread_atfork(void (*prepare)(), void (*parent)(), void (*child)()) {
    const int result = __real_pthread_atfork(prepare, parent, child);
    if (g_holdNext.exchange(false)) {
        g_stage = kHeld;
        g_stage.notify_all();
        g_forked.wait(false);
    }
    return result;
}

int main(int argc, char** argv) {
    void (*use)() = nullptr;
    if (argc == 2 && std::strcmp(argv[1], "save") == 0)
        use = UseSave;
    else if (argc == 2 && std::strcmp(argv[1], "slot") == 0)
        use = UseSlot;
    else if (argc == 3 && std::strcmp(argv[1], "temp") == 0 && setenv("TMPDIR", argv[2], 1) == 0)
        use = UseTemp;
    else
        return 2;

    g_holdNext = true;
    std::thread user([use] {
        use();
        int started = kStarted;
        if (g_stage.compare_exchange_strong(started, kUsed))
            g_stage.notify_all();
    });
    g_stage.wait(kStarted);
    // A first use that registered nothing is over: the fork comes after it.
    if (g_stage == kUsed)
        user.join();
    const pid_t child = fork();
    if (child == 0)
        ForkInTurn(use);
    g_forked = true;
    g_forked.notify_all();
    if (user.joinable())
        user.join();
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
