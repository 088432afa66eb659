// The time tags a writer returns, against any step list: decoding never reads past the record,
// only the steps' actions get a tick, and the report has at most one line per action.
#include <algorithm>
#include <string>
#include <vector>

#include "fusewright/support/ActionTimeReport.h"
#include "fuzz/FuzzSupport.h"

std::vector<std::string> fwfuzz::Seeds() {
    std::string upload(88 + 20 + 1, '\0');
    const uint8_t entries[] = {0x10, 0, 0, 1, 0x50, 0, 0, 8, 0x90, 0, 0, 0xFF};
    std::copy(std::begin(entries), std::end(entries), upload.begin() + 4);
    upload[88] = 1;
    upload[89] = 8;
    std::fill(upload.begin() + 90, upload.begin() + 108, '\xFF');
    upload[108] = 1;
    return {upload, std::string(109, '\xFF')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input input(data, size);
    tagTimeTagInfo record;
    record.dwHead = input.U32();
    for (uint32_t& entry : record.dwEntry) {
        entry = input.U32();
    }
    record.dwTail = input.U32();
    fusewright::ActionStepList steps;
    for (uint8_t& step : steps) {
        step = input.Byte();
    }
    const bool upload = input.Flag();

    fusewright::ActionTimeTable table = fusewright::MakeActionTimeTable();
    FW_FUZZ_CHECK(fusewright::DecodeTimeTags(table, &record, steps) == 1, "a record decodes");
    for (const fusewright::tagActionTimeInfo& info : table) {
        const bool listed = std::find(steps.begin(), steps.end(), info.id) != steps.end();
        FW_FUZZ_CHECK(listed || info.timeTick == 0, "a tick for an action outside the steps");
        FW_FUZZ_CHECK(info.timeTick <= 0xFFFFFF, "a tick wider than 24 bits");
    }
    const std::string report = fusewright::BuildActionTimeReport(table, upload);
    FW_FUZZ_CHECK(std::count(report.begin(), report.end(), '\n') <= 8, "more lines than actions");
    return 0;
}
