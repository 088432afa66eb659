// The two parts of the download image that the set-up generates instead of a file: the
// program-limit bitmap the writer counts down, and the packed serial numbers it programs one per
// chip.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/agent/FusewrightAgent.h"
#include "engine/base/EngineLog.h"
#include "engine/process/WriterProcess.h"

namespace {

using device::ExitLog;

}  // namespace

std::unique_ptr<uint8_t[]> C_WriterProcess::BuildProgramLimitPart(uint32_t* Size) {
    engine::Log("=> C_WriterProcess::BuildProgramLimitPart()");
    *Size = 0;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::BuildProgramLimitPart(), Size = 0x%08X", *Size); });
    if (m_pAgent->GetProgramTimeLimitAction() == 0) {
        return nullptr;
    }
    // A larger limit than the bitmap can count would run past its first half.
    const uint32_t count = std::min(m_pAgent->GetProgramLimitTimeSize(), kProgramLimitMaxCount);
    auto part = std::make_unique<uint8_t[]>(kProgramLimitPartSize);
    std::memset(part.get(), 0xFF, kProgramLimitPartSize);
    std::memset(part.get(), 0x00, kProgramLimitPartSize / 2);
    std::memset(part.get(), 0xFF, count / 8);
    if (count % 8 != 0) {
        part[count / 8] = static_cast<uint8_t>((1u << (count % 8)) - 1);
    }
    *Size = kProgramLimitPartSize;
    return part;
}

std::unique_ptr<uint8_t[]> C_WriterProcess::BuildSerialNumberPart(uint32_t* Size) {
    engine::Log("=> C_WriterProcess::BuildSerialNumberPart()");
    *Size = 0;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::BuildSerialNumberPart(), Size = 0x%08X", *Size); });
    const int32_t length = m_pAgent->GetSerialNumberLength();
    if (m_pAgent->GetSerialNumberAction() == 0 || length <= 0) {
        return nullptr;
    }
    TextList serials;
    m_pAgent->GetSerialNumberListArray(serials);
    // No download carries more serial numbers than the budget, and no configuration file either.
    if (static_cast<uint64_t>(serials.GetCount()) * 2 * static_cast<uint64_t>(length) >
        kSerialNumberDigitBudget) {
        engine::Log("**** FAIL: %d serial numbers of %d bytes exceed the budget. ****", serials.GetCount(),
                    length);
        return nullptr;
    }
    return HexListToBytes(serials, static_cast<uint32_t>(length), Size);
}
