/*
 * Runs the OTP read action with its read mode fixed at 2.
 */
#include "engine/WriterActionReadOTPInfo.h"

C_WriterActionReadOTPInfo::C_WriterActionReadOTPInfo() : C_WriterActionReadOTP(2) {}
