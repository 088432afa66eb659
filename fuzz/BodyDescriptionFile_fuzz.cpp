// Fuzz harness: a body description file of any content. Loading must not crash or hang, and the
// body must keep its invariants: every list as long as its count, counts within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/base/DownloadImage.h"
#include "platform/TempDir.h"
#include "platform/UiService.h"

namespace fwfuzz {
// Declared here because a function can be defined as fwfuzz::Seeds from outside the namespace only
// after it has been declared inside it.
std::vector<std::string> Seeds();
}

namespace {

// The "Config Error" boxes of a load, answered without a window.
class SilentUi final : public platform::UiService {
public:
    int MessageBox(const std::string&, const std::string&, unsigned) override { return platform::IDOK; }
};

// Aborts instead of using assert, so the checks stay active in builds with NDEBUG, and the fuzzer
// records the input as a crash.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

// Each string is a whole file. Several state counts that their entries do not match, such as
// HardwareCheckSumCount=12 with nine sums or ActionCount=0xFFFFFFFF with two actions, and others
// give very large sizes, to lead the fuzzer to the bounds checked below.
std::vector<std::string> fwfuzz::Seeds() {
    return {
        "[DeviceInfo]\nBoardID=0x0110\nDeviceName=ZT100A\nMemorySize=18\nSupportWriteBodyCount=2\n"
        "Body00=ZT100B,[same "
        "pins]\nBody01=ZT100C\nEraseCount=0\nStandAloneNeedOffset=1\nStandAloneProgramOffset=0x8000\n",
        "[CodeInfo]\nReservedCount=2\nReserved00=0x100,0x20\nReserved01=0x200,4,0 ; fill\n"
        "[BinaryFileCheckPattern]\nCheckPatternCount=11\nPattern0a=0x818,0x03\n",
        "[FusewrightInfo]\nOSCTrimPercent=1%,2%\nADTrimSupportInternalClockCount=2\nInternalClock00=1 MHz,1\n"
        "HardwareCheckSumCount=12\nHardwareVerifyCheckSum=1,2,3,4,5,6,7,8,9\nSupportExtBridge=1,2 ; c\n"
        "Scribe2ReadVdd=5.0V\nScribe2ModeLatchVdd=4.5\nADTrimValSetupEn=1\n",
        "[OTPProgram]\nActionCount=1\nAction00=SO,0,0x4800,0,0,100\n",
        "[DeviceInfo]\nMemorySize=0x400000\n[CodeInfo]\nCodeSize=0x40000000\n",
        "[DeviceInfo]\nMemorySize=0x8000\n",
        "[CodeInfo]\nCodeSize=0xFFFFFFFF\n[OTPErase]\nActionCount=0xFFFFFFFF\nAction00=DB,1,0\nAction07=QB,1\n",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentUi ui;
    // Set before the load, which may raise message boxes; the object is static, so it outlives
    // every run.
    platform::SetUiService(&ui);
    const std::string path = platform::TempPath("fuzz-body.dev");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it. Truncating removes what a longer earlier input left.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    C_WriterDaughterBoardInfo body;
    // The result is not looked at, because the checks below must hold after a failed load as well.
    body.Load(path.c_str());
    // A list shorter than its count would let a caller that loops up to the count index past its
    // end.
    Check(body.GetSupportBodyList().GetCount() == body.GetSupportWriteBodyCount());
    Check(body.GetSupportBodyNoticeList().GetCount() == body.GetSupportWriteBodyCount());
    Check(body.GetInternalClockList().size() == body.GetADTrimSupportInternalClockCount());
    Check(body.GetSHCKLClockList().size() == body.GetADTrimSupportSHCKLClockCount());
    Check(body.GetADCLKClockList().size() == body.GetADTrimSupportADCLKClockCount());
    Check(body.GetCheckPatternCount() <= C_WriterDaughterBoardInfo::kMaxCheckPatterns);
    Check(body.GetReservedList().GetCount() <= C_WriterDaughterBoardInfo::kMaxReservedRanges);
    Check(body.GetHardwareCheckSumCount() <= C_WriterDaughterBoardInfo::kHardwareCheckSums);
    Check(body.GetSupportExtBridgeMode() <= 2);
    // What images and blank programs are sized by never exceeds what a writer holds.
    Check(body.GetCodeSize() <= engine::kApplicationAreaSize);
    // Reads as an implication: if the code size was refused, the size must be 0 and a note must
    // say something about the load. Any other status passes.
    Check(body.GetLoadStatus() != BodyFileStatus::CodeSizeRefused ||
          (body.GetCodeSize() == 0 && !body.GetLoadNotes().empty()));
    // Takes the silent service out again, so it is in place only during a run.
    platform::SetUiService(nullptr);
    return 0;
}
