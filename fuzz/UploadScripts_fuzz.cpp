// A body's upload and verify lists (from its description file) over chip data and files of any
// content: the interpreters never touch memory outside their buffers and inputs, the output
// stays within its sink, and only a difference sets the mismatch message.
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/ResultCodes.h"
#include "fusewright/support/ScriptAction.h"
#include "fusewright/support/UploadInterpreter.h"
#include "fusewright/support/VerifyInterpreter.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr const char* kNames[] = {
    "C_WriterActionCreateBuffer", "C_WriterActionReadOTP",    "C_WriterActionReadFile",
    "C_WriterActionFillBuffer",   "C_WriterActionWriteFile",  "C_WriterActionVerifyBuffer",
    "C_WriterActionDeleteBuffer", "C_WriterActionProgramOTP",
};
constexpr size_t kMaxActions = 24;
constexpr uint64_t kSinkLimit = 1 << 20;

// Small numbers most of the time, so that ranges meet the buffers; any 32-bit value otherwise.
uint32_t Number(fwfuzz::Input& input) {
    const uint8_t form = input.Byte();
    return (form & 0x80) != 0 ? input.U32() : static_cast<uint32_t>(form) << (input.Byte() % 9);
}

fusewright::ActionScript Script(fwfuzz::Input& input) {
    fusewright::ActionScript script(input.Byte() % (kMaxActions + 1));
    for (fusewright::ScriptAction& action : script) {
        action.name = kNames[input.Byte() % std::size(kNames)];
        for (int i = 0; i < 5; ++i) {
            action.p[i] = Number(input);
        }
    }
    return script;
}

// CB size, RO address, length, offset, WF file offset, length, offset.
fwfuzz::SeedWriter& Action(fwfuzz::SeedWriter& w, uint8_t kind, std::initializer_list<uint8_t> small) {
    w.Byte(kind);
    size_t n = 0;
    for (uint8_t v : small) {
        w.Byte(v).Byte(0);
        ++n;
    }
    for (; n < 5; ++n) {
        w.Byte(0).Byte(0);
    }
    return w;
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    fwfuzz::SeedWriter w;
    w.Text("0123456789abcdef", 4096).Text("0123456789abcdeF", 4096).U32(0);
    w.Byte(3);
    Action(w, 0, {0, 16});
    Action(w, 1, {0, 0, 16, 0});
    Action(w, 4, {0, 0, 16, 0});
    w.Byte(5);
    Action(w, 0, {0, 16});
    Action(w, 0, {1, 16});
    Action(w, 2, {0, 0, 16, 0});
    Action(w, 1, {1, 0, 16, 0});
    Action(w, 5, {0, 1, 0, 0, 16});
    return {w.str(), std::string(64, '\xFF')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input input(data, size);
    const std::string chip = input.Text(4096);
    const std::string compare = input.Text(4096);
    const uint32_t memoryStart = input.U32();
    const fusewright::ActionScript upload = Script(input);
    const fusewright::ActionScript verify = Script(input);

    fusewright::MemorySink sink(kSinkLimit);
    const uint32_t uploaded = fusewright::UploadInterpreter(reinterpret_cast<const uint8_t*>(chip.data()),
                                                            static_cast<uint32_t>(chip.size()), memoryStart)
                                  .Run(upload, sink);
    FW_FUZZ_CHECK(uploaded == 0 || uploaded == engine::kProcessPartOutsideImage,
                  "an upload result outside the table");
    FW_FUZZ_CHECK(sink.Bytes().size() <= kSinkLimit, "an output past its sink");

    fusewright::MemorySource compareFile(std::vector<uint8_t>(compare.begin(), compare.end()));
    fusewright::MemorySource uploadedFile(sink.Bytes());
    std::string message;
    const uint32_t verified =
        fusewright::VerifyInterpreter().Run(verify, compareFile, uploadedFile, &message);
    FW_FUZZ_CHECK(verified == 0 || verified == engine::kProcessCompareFailed ||
                      verified == engine::kProcessPartOutsideImage,
                  "a verify result outside the table");
    FW_FUZZ_CHECK(message.empty() || verified == engine::kProcessCompareFailed,
                  "a message without a difference");
    return 0;
}
