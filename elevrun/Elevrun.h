// The elevation library libElevrun.so: whether the process has the rights the suite needs, and
// the relaunch of a program with them. Programs load it from their folder and bind the functions
// by name (the *Function types below).
//
// A relaunch replaces the calling process with the started program (through pkexec when rights
// are raised or another user is chosen): on success the call does not return. It returns 0 with a
// message shown when the program may not be started (it, or a folder above it, can be changed by
// other users; the user is no administrator; the start failed). The command line is one text with
// the quoting rules of elevrun/CommandLine.h; its first element is dropped when it names the
// program. Passwords are asked for by the system's prompt: the password argument is ignored,
// never kept and never stored.
#pragma once

extern "C" {

using RunasUserWFunction = int (*)(const char16_t* user, const char16_t* password, const char16_t* appFullPath,
                                   const char16_t* commandLine, int adminRequired, int rememberPassword,
                                   int forceDialog);
using RunasUserAFunction = int (*)(const char* user, const char* password, const char* appFullPath,
                                   const char* commandLine, int adminRequired, int rememberPassword, int forceDialog);
using IsUserAdminPrivilegeFunction = int (*)();
using IsElevatedFunction = int (*)();

// UTF-16 texts; NULL counts as an empty text.
int RunasUserW(const char16_t* user, const char16_t* password, const char16_t* appFullPath,
               const char16_t* commandLine, int adminRequired, int rememberPassword, int forceDialog);
// UTF-8 texts; NULL counts as an empty text.
int RunasUserA(const char* user, const char* password, const char* appFullPath, const char* commandLine,
               int adminRequired, int rememberPassword, int forceDialog);
// 1 when the process runs as root, has CAP_SYS_RAWIO in its effective set, or uses emulated writers
// only (FUSEWRIGHT_EMULATOR set): no relaunch is needed.
int IsUserAdminPrivilege();
// 1 when the process runs as root or has CAP_SYS_RAWIO in its effective set.
int IsElevated();
}
