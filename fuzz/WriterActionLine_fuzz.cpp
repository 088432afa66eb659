// Fuzz harness: one action line of a body description. The factory either refuses it or gives an
// action whose numbers, written back as a line with its code, parse to the same action; the
// action then runs on a small context without a writer and must stay inside its buffers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionFactory.h"
#include "engine/base/ResultCodes.h"
#include "fuzz/FuzzSupport.h"

std::vector<std::string> fwfuzz::Seeds() {
    return {
        "CB,1,0x40,10",
        "  fb,1,0x10,0x20,0xA5,20",
        "BC,1,0,0x40,0xFF,0x1000,30",
        "VB,1,2,0,0x10,0x30,0x2000,40",
        "SB,1,0x3F,7,1,50",
        "RF,2,0,0x20,0x10,60",
        "WF,1,0x100,0x40,0,70",
        "DB,1,80",
        "QB,0x0,0x10000,90",
        "SO,0,0x4800,0,0,100",
        "WN,1,0,0x10,0x7F00,2,100",
        "VB,1,2,0xFFFFFFFF,0,2,0,1",
        "CB,3,0xFFFFFFFF,10",
        "CB,4,0x4000001,10",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto action = engine::CreateWriterAction(line.c_str());
    if (!action) {
        return 0;
    }
    const uint16_t count = action->GetParameterCount();
    FW_FUZZ_CHECK(count >= 2 && count <= C_WriterAction::kMaxParameters, fwfuzz::Printable(line));
    FW_FUZZ_CHECK(action->GetActionName() != nullptr, fwfuzz::Printable(line));

    // The numbers written back in decimal after the code parse to the same action.
    const size_t first = line.find_first_not_of(" \t\r\n");
    std::string again = line.substr(first, 2);
    for (int i = 0; i < count; ++i) {
        again.append(",").append(std::to_string(action->GetParameter(i)));
    }
    const auto reparsed = engine::CreateWriterAction(again.c_str());
    FW_FUZZ_CHECK(reparsed != nullptr, fwfuzz::Printable(again));
    FW_FUZZ_CHECK(std::string(reparsed->GetActionName()) == action->GetActionName(),
                  fwfuzz::Printable(again));
    for (int i = 0; i < count; ++i) {
        FW_FUZZ_CHECK(reparsed->GetParameter(i) == action->GetParameter(i), fwfuzz::Printable(line));
    }
    (void)action->GetErrorMessage();

    // Two small buffers and an input file. Whatever size a CB line asks for, the context gives
    // no buffer above its bound.
    const std::string input = fwfuzz::Scratch("action-line-input.bin");
    fwfuzz::WriteFile(input, std::string(0x80, '\x5A'));
    C_WriterActionContext context(input.c_str(), nullptr, 1, nullptr, nullptr);
    context.CreateBuffer(0, 0x40);
    context.CreateBuffer(1, 0x40);
    const int32_t result = action->Execute(nullptr, &context);
    if (std::string(action->GetActionName()) == "C_WriterActionCreateBuffer" &&
        action->GetParameter(1) > C_WriterActionContext::kMaxBufferSize) {
        FW_FUZZ_CHECK(result == engine::kActionNoBuffer, fwfuzz::Printable(line));
    }
    for (uint32_t slot = 0; slot < C_WriterActionContext::kBufferCount; ++slot) {
        FW_FUZZ_CHECK(context.GetBufferSize(slot) <= C_WriterActionContext::kMaxBufferSize,
                      fwfuzz::Printable(line));
    }
    return 0;
}
