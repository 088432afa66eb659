// The progress and error sink a caller hands to a long writer operation. The device layer's
// stepped operations report through it, and so does the engine's action engine.
#pragma once

#include <cstdint>

// A mismatch found by an operation.
struct tagProgressErrorInfo {
    uint32_t dwKind = 0;     // 1 blank-check mismatch, 2 verify mismatch, 3 user break, 4 wrong chip
    uint32_t dwAddress = 0;  // first mismatching byte (kind 4: the chip index, 0-based, in the low byte)
    uint8_t byActual = 0;    // byte found (kind 2: the source byte)
    uint8_t byExpected = 0;  // byte expected (kind 2: the byte read from the chip)
};

class I_ProgressCallback {
public:
    // Moves the progress display; a return of 1 asks the running operation to stop.
    virtual int32_t SetProgressPos(int32_t i32Percent) = 0;
    virtual void ReportError(tagProgressErrorInfo* pRecord) = 0;
    virtual void SetProgressText(const char* pszText) = 0;
    virtual ~I_ProgressCallback() = default;
};
