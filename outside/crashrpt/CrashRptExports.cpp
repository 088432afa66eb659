// The library's two exports, plain C functions over the process's one set of handlers.
#include "outside/crashrpt/CrashHandler.h"
#include "outside/crashrpt/CrashRpt.h"
#include "platform/Module.h"

namespace {

// The handle callers hold: the address of this object, never dereferenced by them.
char g_handle;

}  // namespace

extern "C" __attribute__((visibility("default"))) void* InstallEx(CrashLogFileCallback /*callback*/,
                                                                  const char* /*recipient*/, const char* subject,
                                                                  int /*first*/, int /*second*/) {
    const std::string folder = platform::ProgramFolder() + "QVDebugLog";
    if (!crashrpt::CrashHandler::Install(folder, platform::ProgramFileName(), subject ? subject : ""))
        return nullptr;
    return &g_handle;
}

extern "C" __attribute__((visibility("default"))) int UninstallEx(void* handle) {
    if (handle != &g_handle || !crashrpt::CrashHandler::Installed())
        return 0;
    crashrpt::CrashHandler::Uninstall();
    return 1;
}
