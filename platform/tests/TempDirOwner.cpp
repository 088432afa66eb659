// A process that owns a private temporary folder under the folder given, for the tests that start
// owners and sweeps in process-id namespaces of their own or on another file system:
//   TempDirOwner live BASE     makes its folder in a child and keeps it while it runs
//   TempDirOwner killed BASE   makes its folder in a child that is then killed, leaving it behind
//   TempDirOwner sweep BASE    sweeps BASE and prints how many folders it removed
//   TempDirOwner exits BASE    makes its folder and ends, leaving the folder to the exit handler
//   TempDirOwner removes BASE  makes its folder, removes it and ends
// The folder of live and killed is made in a child, so that its owner's id (3, after the
// namespace's first process and this one) is another than the sweeping process's own.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/TempDir.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    setenv("TMPDIR", argv[2], 1);
    if (std::strcmp(argv[1], "sweep") == 0) {
        printf("%d\n", platform::SweepStalePrivateTempDirs());
        return 0;
    }
    const bool exits = std::strcmp(argv[1], "exits") == 0;
    if (exits || std::strcmp(argv[1], "removes") == 0) {
        const std::string folder = platform::PrivateTempDir();
        if (folder.empty() || !(std::ofstream(folder + "work.bin") << "work")) {
            return 1;
        }
        if (!exits) {
            platform::RemovePrivateTempDir();
        }
        return 0;
    }
    const bool live = std::strcmp(argv[1], "live") == 0;
    if (!live && std::strcmp(argv[1], "killed") != 0) {
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        return 1;
    }
    if (child == 0) {
        const std::string folder = platform::PrivateTempDir();
        std::ofstream(folder + "work.bin") << "work";
        if (live) {
            for (;;) {
                pause();
            }
        }
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return 0;
}
