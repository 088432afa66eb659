// The texts of the process result codes, as the programs show them in their message boxes. Codes
// of the table give their text, alone or followed by the code line; every other code (the writer
// agent's and the device layer's small codes) gets the writer agent's result text, followed by the
// code line; no writer is needed to format a text.
//
// The most recently made object is the process-wide one the programs call through.
#pragma once

#include <cstdint>

#include "foundation/common/CLString.h"

class C_ProcessErrorText {
public:
    C_ProcessErrorText();
    ~C_ProcessErrorText();
    C_ProcessErrorText(const C_ProcessErrorText&) = delete;
    C_ProcessErrorText& operator=(const C_ProcessErrorText&) = delete;

    // The registered object; null when none exists (the last one made has been destroyed).
    static C_ProcessErrorText* Instance();

    C_CLString GetProcessErrorString(uint32_t ProcessErrorCode) const;

private:
    static void RegisterErrorTextInstance(C_ProcessErrorText* instance);
};

// The text of a code through the registered object, or through a passing one when none is
// registered.
C_CLString ProcessErrorStringOf(uint32_t ProcessErrorCode);
