/*
 * The inherited Execute does the reading; only mode 2 differs.
 */
#include "engine/actions/WriterActionReadOTPInfo.h"

C_WriterActionReadOTPInfo::C_WriterActionReadOTPInfo() : C_WriterActionReadOTP(2) {}
