// crashrpt_crasher <library> segv|abort|raise|sent|uninstalled: installs the crash reporter from
// the library and crashes: a bad memory access, abort, a SIGSEGV it raises itself, or a SIGSEGV a
// child process sends it; "uninstalled" removes the reporter first. It says "crashing" on standard
// output just before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <signal.h>
#include <unistd.h>

#include "outside/crashrpt/CrashRpt.h"
#include "platform/DynLib.h"

namespace {

volatile uintptr_t g_badAddress = 16;

[[gnu::noinline]] void Crash(const char* how) {
    if (std::strcmp(how, "abort") == 0)
        std::abort();
    if (std::strcmp(how, "raise") == 0)
        raise(SIGSEGV);
    if (std::strcmp(how, "sent") == 0) {
        if (fork() == 0) {
            kill(getppid(), SIGSEGV);
            _exit(0);
        }
        for (;;)
            pause();
    }
    *reinterpret_cast<volatile int*>(g_badAddress) = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    platform::DynLib library;
    if (!library.Open(argv[1])) {
        std::fprintf(stderr, "%s\n", library.Error().c_str());
        return 3;
    }
    auto install = library.Function<InstallExFunction>("InstallEx");
    auto uninstall = library.Function<UninstallExFunction>("UninstallEx");
    if (install == nullptr || uninstall == nullptr)
        return 4;
    void* handle = install(nullptr, "", "Crash report for Fusewright tool.", 1, 0);
    if (handle == nullptr || install(nullptr, "", "again", 1, 0) != nullptr)
        return 5;
    if (std::strcmp(argv[2], "uninstalled") == 0 && uninstall(handle) != 1)
        return 6;
    std::fputs("crashing\n", stdout);
    std::fflush(stdout);
    Crash(argv[2]);
    return 0;
}
