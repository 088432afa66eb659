// The names a sweep of save temporaries meets in a folder: any name in, never a crash. A name
// takes the temporary's forms only when it has them exactly: the forms built from the input as a
// target's name are taken, and what is taken is a hidden name with the save's mark and ends in
// the two numbers.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/SafeSave.h"

namespace {

bool EndsInDigits(const std::string& name) {
    return !name.empty() && name.back() >= '0' && name.back() <= '9';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (platform::IsSaveTemporaryName(name)) {
        FW_FUZZ_CHECK(name[0] == '.' && name.find(".fwsave-") != std::string::npos && EndsInDigits(name),
                      "a name without the save's form was taken: " + fwfuzz::Printable(name));
    }
    // The input as a target's name, when it may be one.
    if (!name.empty() && name.find_first_of(std::string("/\0", 2)) == std::string::npos) {
        const uint32_t pid = size % 4194304 + 1;
        for (const char* form : {".fwsave-", ".fwsave-named-"}) {
            const std::string temporary = "." + name + form + std::to_string(pid) + "-" + std::to_string(size);
            FW_FUZZ_CHECK(platform::IsSaveTemporaryName(temporary),
                          "a temporary's name was not taken: " + fwfuzz::Printable(temporary));
        }
    }
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    return {"settings.ini",
            ".settings.ini.fwsave-12-0",
            ".settings.ini.fwsave-named-1-4294967295",
            "report.~1.2023",
            ".owner",
            ".owner-new",
            ".a.fwsave-0-1",
            ".a.fwsave-99999999999-1",
            ".a.fwsave-1-2.bak"};
}
