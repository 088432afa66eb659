// The main program's progress and error sink for a long writer run: one per run, made on the
// run's stack and destroyed at its end, which closes the progress window. It drives the window of
// the progress library and turns the engine's mismatch reports into message boxes.
#pragma once

#include <cstdint>

#include "device/ProgressCallback.h"

namespace fusewright {

// The progress library's three functions. The agent calls them through this table, which holds
// the library's own; tests put recorders in it with ScopedProgressFunctions.
struct ProgressFunctions {
    void (*show)(const char* text);
    int32_t (*setPos)(int32_t percent);
    void (*close)(const char* text);
};
ProgressFunctions& ProgressLibrary();

class ScopedProgressFunctions {
public:
    explicit ScopedProgressFunctions(const ProgressFunctions& functions) : previous_(ProgressLibrary()) {
        ProgressLibrary() = functions;
    }
    ~ScopedProgressFunctions() { ProgressLibrary() = previous_; }
    ScopedProgressFunctions(const ScopedProgressFunctions&) = delete;
    ScopedProgressFunctions& operator=(const ScopedProgressFunctions&) = delete;

private:
    ProgressFunctions previous_;
};

}  // namespace fusewright

class C_ProgressAgent final : public I_ProgressCallback {
public:
    // Touches no window.
    C_ProgressAgent() = default;
    // Closes the progress window, whether it was opened or not.
    ~C_ProgressAgent() override;
    C_ProgressAgent(const C_ProgressAgent&) = delete;
    C_ProgressAgent& operator=(const C_ProgressAgent&) = delete;

    // The library's answer unchanged: non-zero asks the engine to stop.
    int32_t SetProgressPos(int32_t i32Percent) override;
    // One box per record of a known kind (1 blank check, 2 verify, 3 user break, 4 wrong chip).
    void ReportError(tagProgressErrorInfo* pRecord) override;
    void SetProgressText(const char* pszText) override;

    // A run's first text, cut to 511 characters as its 512-byte buffer holds it.
    void ShowProgressText(const char* pszText);
};
