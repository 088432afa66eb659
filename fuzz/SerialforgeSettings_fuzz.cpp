// The generator's settings file and field texts on arbitrary input. Input: a settings file, a
// field text, a start text, a seed, then nothing else.
// - A loaded block that the checks accept saves and loads again to the same block, and generates
//   a list (when it is short) whose serial numbers are distinct, of 2 x size digits, hold values
//   from the start to the end in the digits of their actual size, and load unchanged
//   through the main program's list reader.
// - A refused block has a reason to show, but for an unknown type, which no list offers.
// - A field value that the check accepts lies below the limit and reads back from its own text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "fuzz/FuzzSupport.h"
#include "serialforge/SerialGenerator.h"
#include "serialforge/SerialSettings.h"

namespace {

using serialforge::SerialSettings;

constexpr int kFields[] = {serialforge::kFieldTargetAddress,  serialforge::kFieldTotalNumbers,
                           serialforge::kFieldStartFrom,      serialforge::kFieldEnd,
                           serialforge::kFieldSequentialStep, serialforge::kFieldActualSize};
// Longer lists take too long for a fuzzing run.
constexpr uint32_t kMaxGenerated = 256;

void CheckFields(const std::string& text, const std::string& start, const CFusewrightCommon& common) {
    for (int id : kFields) {
        const std::optional<uint32_t> value = serialforge::CheckInputField(id, text, start, common);
        if (!value)
            continue;
        FW_FUZZ_CHECK(*value < serialforge::kFieldLimit, "a field value at or above the limit");
        char own[16];
        std::snprintf(own, sizeof own, id == serialforge::kFieldTargetAddress ? "%X" : "%u", *value);
        FW_FUZZ_CHECK(serialforge::CheckInputField(id, own, start, common) == value,
                      "field " + std::to_string(id) + " does not read its own text " + own);
    }
}

void CheckGeneration(const SerialSettings& block, uint32_t seed, CFusewrightCommon& common) {
    const serialforge::GenerationResult result = serialforge::GenerateSerialNumbers(block, seed);
    if (!result.bSucceeded)
        return;
    FW_FUZZ_CHECK(result.serials.size() == block.dwTotalNumbers, "a list of the wrong length");
    FW_FUZZ_CHECK(
        std::set<std::string>(result.serials.begin(), result.serials.end()).size() == result.serials.size(),
        "two serial numbers alike");
    // The value is in the last digits of the actual size, past the pad; 32 bits at the most.
    const size_t digits = 2 * size_t{std::min(block.dwActualSize, 4u)};
    for (const std::string& serial : result.serials) {
        const uint64_t value = std::stoull(serial.substr(serial.size() - digits), nullptr, 16);
        FW_FUZZ_CHECK(value >= block.dwStartFrom && value <= block.dwEnd,
                      "a value outside its range: " + serial);
    }
    const std::string path = fwfuzz::Scratch("serialforge-list.csv");
    FW_FUZZ_CHECK(serialforge::WriteSerialNumberCsv(path, block, result.serials), "the list was not written");
    static C_FusewrightAgent agent;
    C_WriterProcess process(nullptr, &agent, &common);
    int32_t length = 0, type = 0, actualSize = 0;
    uint32_t address = 0, version = 0;
    TextList serials, failed;
    FW_FUZZ_CHECK(process.LoadSerialNumberFile(C_CLString(path), &length, &address, &type, &actualSize,
                                               &version, &serials, &failed) == 0,
                  "the reader refused a generated list");
    FW_FUZZ_CHECK(failed.GetCount() == 0 && serials.GetCount() == static_cast<int>(result.serials.size()),
                  "the reader rejected generated lines");
    FW_FUZZ_CHECK(static_cast<uint32_t>(length) == block.dwSize && address == block.dwTargetAddress &&
                      static_cast<uint32_t>(actualSize) == block.dwActualSize,
                  "the header did not come back");
    for (int i = 0; i < serials.GetCount(); ++i) {
        FW_FUZZ_CHECK(std::string(serials.GetAt(i)) == result.serials[static_cast<size_t>(i)],
                      "a serial number changed: " + result.serials[static_cast<size_t>(i)]);
    }
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    return {
        fwfuzz::SeedWriter()
            .Text("[SETTING]\nSN_SIZE=4\nSN_TOTALNUMS=5\nSN_END=65535\nSN_ACTUALSIZE=2\n", 4096)
            .Text("1e0", 64)
            .Text("0", 64)
            .U32(1)
            .str(),
        fwfuzz::SeedWriter()
            .Text("[SETTING]\nSN_SIZE=2\nSN_SERIALTYPE=1\nSN_END=250\nSN_SEQUENTIALSTEP=7\nSN_ACTUALSIZE=1\n",
                  4096)
            .Text("99999998", 64)
            .Text("12", 64)
            .U32(7)
            .str(),
        fwfuzz::SeedWriter()
            .Text("[SETTING]\nSN_SIZE=4\nSN_SERIALTYPE=1\nSN_STARTFROM=100\nSN_END=200\nSN_SEQUENTIALSTEP=5\n"
                  "SN_TOTALNUMS=21\nSN_ACTUALSIZE=4\n",
                  4096)
            .Text("200", 64)
            .Text("100", 64)
            .U32(3)
            .str(),
        fwfuzz::SeedWriter()
            .Text("[SETTING]\nSN_STARTFROM=100\nSN_END=200\nSN_TOTALNUMS=60\nSN_ACTUALSIZE=4\n", 4096)
            .Text("60", 64)
            .Text("", 64)
            .U32(60)
            .str(),
        fwfuzz::SeedWriter()
            .Text("[SETTING]\nSN_END=-1\nSN_TOTALNUMS=0\n", 4096)
            .Text("G", 64)
            .Text("", 64)
            .str(),
        std::string(),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFusewrightCommon common;
    fwfuzz::Input input(data, size);
    const std::string file = input.Text(4096);
    const std::string field = input.Text(64);
    const std::string start = input.Text(64);
    const uint32_t seed = input.U32();

    CheckFields(field, start, common);

    const std::string path = fwfuzz::Scratch("SN_SETTING.ini");
    fwfuzz::WriteFile(path, file);
    const SerialSettings block = serialforge::LoadSerialSettings(path);
    const serialforge::SettingsRefusal refusal = serialforge::CheckSerialSettingsRefusal(block);
    if (refusal != serialforge::SettingsRefusal::kNone) {
        FW_FUZZ_CHECK(refusal == serialforge::SettingsRefusal::kType ||
                          !serialforge::RefusalReason(refusal, block).empty(),
                      "a refusal without its reason");
        return 0;
    }
    const std::string again = fwfuzz::Scratch("SN_SETTING-again.ini");
    std::remove(again.c_str());
    FW_FUZZ_CHECK(serialforge::SaveSerialSettings(again, block), "the block was not saved");
    FW_FUZZ_CHECK(serialforge::LoadSerialSettings(again) == block, "the saved block did not load again");
    if (block.dwTotalNumbers <= kMaxGenerated)
        CheckGeneration(block, seed, common);
    return 0;
}
