// serialforge_crash_start: the generator's start-up step for the crash reporter, then an abort.
// It says "crashing" on standard output just before.
#include <cstdio>
#include <cstdlib>

#include "serialforge/SerialforgeApp.h"

int main() {
    if (!serialforge::StartCrashReporter())
        return 3;
    std::fputs("crashing\n", stdout);
    std::fflush(stdout);
    std::abort();
}
