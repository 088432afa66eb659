// An emulated legacy board's state file, as the emulator and its tool read it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "emulator/LegacyBoardState.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = "/tmp/fw-legacy-state-fuzz-XXXXXX";
    base::ScopedFd fd(mkstemp(path));
    if (!fd.Valid()) {
        return 0;
    }
    const bool written = base::WriteFull(fd.Get(), data, size);
    if (fd.Close() && written) {
        emulator::LegacyBoardState state;
        emulator::LegacyStateFile::Load(path, state);
    }
    unlink(path);
    return 0;
}
