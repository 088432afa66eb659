// Reads an OTP information range of the first working chip into a buffer: the OTP read with the
// information-block mode, counted with the OTP reads by name.
// Action line code RN.
#pragma once

#include "engine/actions/WriterActionReadOTP.h"

class C_WriterActionReadOTPInfo : public C_WriterActionReadOTP {
public:
    C_WriterActionReadOTPInfo();
};
