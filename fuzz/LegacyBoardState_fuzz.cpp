// An emulated legacy board's state file, as the emulator and its tool read it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "emulator/LegacyBoardState.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TempDir.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

std::vector<std::string> fwfuzz::Seeds() {
    // State files as the emulator writes them: a fresh single board and a gang with a CD-ROM unit,
    // failing chips and faults set.
    emulator::LegacyBoardState single;
    single.serial = "QV0001";
    emulator::LegacyBoardState gang;
    gang.serial = "QV0002";
    gang.product = "USB-GANG-WRITER";
    gang.cdrom = true;
    gang.diskSg = 2;
    gang.cdromSg = 3;
    gang.failingChips = 0x0005;
    gang.writeProtected = true;
    gang.wrongAnswer = 2;
    gang.sequence = 17;
    std::vector<std::string> seeds;
    const std::string path = Scratch("legacy-state-seed");
    for (const emulator::LegacyBoardState* state : {&single, &gang}) {
        FW_FUZZ_CHECK(emulator::LegacyStateFile::Save(path, *state), "cannot save a seed state");
        seeds.push_back(ReadFile(path));
    }
    seeds.push_back("serial=QV0003\nproduct=USB-ALL-WRITER\nboardId=zz\n");
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // In the process's private folder, under TMPDIR as every scratch file of the harnesses.
    std::string path;
    base::ScopedFd fd(platform::CreateTempFile("legacy-state-", path));
    if (!fd.Valid()) {
        return 0;
    }
    const bool written = base::WriteFull(fd.Get(), data, size);
    if (fd.Close() && written) {
        emulator::LegacyBoardState state;
        emulator::LegacyStateFile::Load(path, state);
    }
    unlink(path.c_str());
    return 0;
}
