// The progress record a run reports with, and the codes of a status report.
#pragma once

#include <cstdint>

// Total (100 for every run of the program), position 0 to total, and a second bar that the
// writer list draws while its total is not 0.
struct S_ProgressInfo {
    uint32_t dwTotal = 100;
    uint32_t dwPosition = 0;
    uint32_t dwSecondTotal = 0;
    uint32_t dwSecondPosition = 0;
};

namespace fusewright_mp {

enum StatusCode : uint32_t {
    kStatusSuccess = 1,       // a step or run succeeded
    kStatusFailure = 2,       // a run failed
    kStatusProgress = 3,      // progress information
    kStatusFinalSuccess = 7,  // message box, then the program closes
    kStatusFinalFailure = 8,
};

// Row colours of the writer list.
enum RowColor : uint32_t { kColorBlack = 0, kColorRed = 1, kColorGreen = 2 };

// What every run and the engine's read-back report through.
using StatusCallbackFn = void (*)(S_ProgressInfo* progress, uint32_t code, const char* text);

}  // namespace fusewright_mp
