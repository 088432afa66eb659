// Fuzz harness: a WriterInfo.cfg of any content. Loading must not crash or hang; the counts stay
// within their bounds and every text is terminated inside its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/actions/USBWriterInfo.h"
#include "platform/TempDir.h"

namespace fwfuzz {
// Each input goes through a file on disk into a fresh C_USBWriterInfo, whose boards and clock
// entries are then walked with the getters. The first broken rule ends the process, which the
// fuzzer records as a crash.
std::vector<std::string> Seeds();
}

namespace {

// Calls abort directly because assert would vanish in a build with NDEBUG.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    return {
        "[SupportBoard]\nBoardNum=2\nBoard00=A\nBoard01=B\n[A]\nVersion=QVB-0100\nSupportClockFreqNum=3\n"
        "SupportClockFreq00=24000000,3,24 "
        "MHz\nSupportClockFreq01=0x16E3600,0x0003,24MHz\nSupportClockFreq02=label\n"
        "[B]\nVersion=QVB-0800\n",
        "[SupportBoard]\nBoardNum=1\nBoard00=A\n[A]\nSupportClockFreqNum=1\nSupportClockFreq00=1000,text\n",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = platform::TempPath("fuzz-WriterInfo.cfg");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the load opens the same path.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    C_USBWriterInfo info;
    info.LoadWriterInfoFile(path.c_str());
    Check(info.GetBoardCount() <= C_USBWriterInfo::kMaxBoards);
    for (int i = 0; i < info.GetBoardCount(); ++i) {
        const tagWriterBoardInfo* board = info.GetBoard(i);
        Check(std::memchr(board->Version, '\0', sizeof board->Version) != nullptr);
        Check(board->clocks.GetCount() <= C_USBWriterInfo::kMaxClockEntries);
        for (int c = 0; c < board->clocks.GetCount(); ++c) {
            Check(std::memchr(board->clocks.GetAt(c)->text, '\0', sizeof board->clocks.GetAt(c)->text) !=
                  nullptr);
        }
        // Versions may repeat or be empty in the input, so the lookup must find some board, not
        // necessarily this one.
        Check(info.FindBoard(board->Version) != nullptr);
    }
    return 0;
}
