/*
 * Gives the erase its own failure text and name; Execute is inherited, so the pattern comes from a
 * buffer.
 */
#include "engine/actions/WriterActionOTPErase.h"

C_CLString C_WriterActionOTPErase::GetErrorMessage() const {
    C_CLString text;
    text.Format("Erase OTP range [0x%X ~ 0x%X] failed!!", GetAddress(), GetAddress() + GetLength() - 1);
    return text;
}

const char* C_WriterActionOTPErase::GetActionName() const {
    return "C_WriterActionOTPErase";
}
