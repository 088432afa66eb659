// The emulator's state file: any text loads or is refused with a reason; a state that loads is
// saved, loads again to the same state, and gives the same text.
#include <string>
#include <vector>

#include "emulator/StateFile.h"
#include "fuzz/FuzzSupport.h"

// The fuzz bytes go to a scratch file and are loaded as a WriterState; a refusal only has to leave
// a reason, and the run ends there. After a successful load, the formatted text becomes the
// reference. Save overwrites the same path, the raw bytes are compared with the reference, and a
// second state loaded from the file must format to it too. States are compared only through their
// text, so a field that Format left out would go unnoticed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fwfuzz::Scratch("state");
    fwfuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    emulator::WriterState state;
    std::string error;
    if (!emulator::StateFile::Load(path, state, &error)) {
        FW_FUZZ_CHECK(!error.empty(), "a refused state file gives no reason");
        return 0;
    }
    const std::string text = emulator::StateFile::Format(state);
    FW_FUZZ_CHECK(emulator::StateFile::Save(path, state, &error), "a loaded state cannot be saved: " + error);
    FW_FUZZ_CHECK(fwfuzz::ReadFile(path) == text, "the saved file is not the formatted state");
    emulator::WriterState again;
    FW_FUZZ_CHECK(emulator::StateFile::Load(path, again, &error), "a saved state does not load: " + error);
    FW_FUZZ_CHECK(emulator::StateFile::Format(again) == text,
                  "the state changed on its way through the file:\n" + fwfuzz::Printable(text) + "\n->\n" +
                      fwfuzz::Printable(emulator::StateFile::Format(again)));
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    emulator::WriterState busy;
    busy.serial = "QV0001";
    busy.firmware = 0x0203;
    busy.modes = emulator::kModeIsp | emulator::kModePowerKey;
    busy.sectorOffset = 0x80;
    busy.senseFault = {2, 0x03, 0x11, 0x00, 0xFF, 0x28};
    busy.transportFault = {1, 3, 0x11, 0, -1, 0x2A};
    busy.online.statuses = {0, 1, 2, 200};
    busy.online.absent = 3;
    busy.stepFault = {emulator::StepFault::Kind::WrongEcho, 2, 0x10};
    busy.stepOperation = 0x12;
    busy.stepPolls = 4;
    busy.bootHeaderPending = true;
    return {
        emulator::StateFile::Format(emulator::WriterState{}),
        emulator::StateFile::Format(busy),
        "serial=x\nunknown-key=kept out\n\nno equals sign\nhub=0x10\nport=65535\nerase-polls=0x0A\n",
    };
}
