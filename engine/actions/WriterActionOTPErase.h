// Writes a range of a buffer over an OTP range of the gang (the erase pattern): the command of the
// information-area program, with a name and message of its own.
// Action line code EO.
#pragma once

#include "engine/actions/WriterActionProgramOTPInfo.h"

class C_WriterActionOTPErase : public C_WriterActionProgramOTPInfo {
public:
    C_WriterActionOTPErase() = default;

    C_CLString GetErrorMessage() const override;
    const char* GetActionName() const override;
};
