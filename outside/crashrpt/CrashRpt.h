// The crash reporter libCrashRpt.so: InstallEx sets handlers for the fatal signals that write a
// report (the subject, the signal, the process and a backtrace) beside the program's debug log, as
// QVDebugLog/<program>_crash_<pid>.txt in the program folder, and then let the signal end the
// process as before. Nothing is sent anywhere: the recipient is accepted for the callers' sake and
// not used, and so are the two flags. UninstallEx puts the previous handlers back.
#pragma once

extern "C" {

// Called with the report's path before it is written (not used by the suite, which passes NULL).
using CrashLogFileCallback = int (*)(void* context);

using InstallExFunction = void* (*)(CrashLogFileCallback callback, const char* recipient, const char* subject,
                                    int first, int second);
using UninstallExFunction = int (*)(void* handle);

// The handle of the installation, or NULL when the reporter is already installed.
void* InstallEx(CrashLogFileCallback callback, const char* recipient, const char* subject, int first, int second);
// 1 when the handle was the installation's and the handlers are removed, else 0.
int UninstallEx(void* handle);
}
