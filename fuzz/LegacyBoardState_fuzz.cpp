// An emulated legacy board's state file, as the emulator and its tool read it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "emulator/LegacyBoardState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = "/tmp/fw-legacy-state-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return 0;
    }
    const ssize_t written = write(fd, data, size);
    close(fd);
    if (written == static_cast<ssize_t>(size)) {
        emulator::LegacyBoardState state;
        emulator::LegacyStateFile::Load(path, state);
    }
    unlink(path);
    return 0;
}
