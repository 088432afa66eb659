// The support body and version lists on any text: the record's slots never outnumber its count,
// the columns stay parallel, and no empty body name is handed over.
#include <string>
#include <vector>

#include "fusewright/support/SupportLists.h"
#include "fuzz/FuzzSupport.h"
#include "platform/testing/RecordingUi.h"

// Each input is cut into a main list file and a special list file, which are loaded first as
// version lists and then as support body lists. Seeds writes its two parts in the order the
// harness reads them and with the same limit of 1000, so both must change together.
std::vector<std::string> fwfuzz::Seeds() {
    // The first seed has entries with an empty or absent field, a slot numbered 000a and a gap at
    // BodyName001; the second has counts of 0xFFFFFFFF and -1 with no entries behind them.
    return {
        SeedWriter()
            .Text(
                "[TOOLVERSION]\nBETAVERSION=b\n[FIRMWAREVERSION]\nVERSION_COUNT=3\nVERSION_0000=A,0x103,0x2AB\n"
                "VERSION_0001=B,,1,2\nVERSION_0002=C,1\n",
                1000)
            .Bytes("[FIRMWAREVERSION]\nVERSION_COUNT=0x2\nVERSION_0000=S,1,2\nVERSION_000a=T,3,4\n"
                   "[BODYLIST]\nBodyListCount=3\nBodyName000=ZT200A\nBodyName002=ZT300B\n")
            .str(),
        SeedWriter()
            .Text("[FIRMWAREVERSION]\nVERSION_COUNT=0xFFFFFFFF\n", 1000)
            .Bytes("[BODYLIST]\nBodyListCount=-1\n")
            .str(),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::RecordingUi ui;
    platform::ScopedUiService useUi(ui);
    fwfuzz::Input input(data, size);
    const std::string main = fwfuzz::Scratch("main.lst");
    const std::string special = fwfuzz::Scratch("special.lst");
    fwfuzz::WriteFile(main, input.Text(1000));
    fwfuzz::WriteFile(special, input.Rest());

    fusewright::VersionLists lists;
    // The main file is named among the special files as well, so the same entries can arrive
    // twice.
    const uint32_t result = fusewright::LoadVersionList(main, {special, main}, lists);
    FW_FUZZ_CHECK(result == 0 || result == 0xA0000003, "an unknown result");
    if (lists.record) {
        const tagVersionListInfo& r = *lists.record;
        // A record is present only with at least one version; a load that finds none has to leave
        // it unset, not hand over a count of zero.
        FW_FUZZ_CHECK(r.dwCount > 0 && r.FileName.size() == r.dwCount && r.HDBVersion.size() == r.dwCount &&
                          r.CheckSum.size() == r.dwCount && r.FoundVersion.size() == r.dwCount,
                      "the columns do not match the count");
        FW_FUZZ_CHECK(r.FoundVersion == r.HDBVersion, "a found version differs before any check");
    }

    std::optional<std::vector<std::string>> bodies;
    // Any content must give 0 here; having no bodies is expressed by leaving the optional unset.
    FW_FUZZ_CHECK(fusewright::LoadSupportBodyList(main, {special}, bodies) == 0, "the body lists failed");
    if (bodies) {
        FW_FUZZ_CHECK(!bodies->empty(), "an empty list was handed over");
        for (const std::string& name : *bodies) {
            FW_FUZZ_CHECK(!name.empty(), "an empty body name");
        }
    }
    return 0;
}
