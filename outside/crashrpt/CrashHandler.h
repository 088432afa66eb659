// The fatal-signal handlers of the crash reporter. Everything the handler needs (the report's
// folder and name, the subject, an alternative stack for stack overflows) is prepared when it is
// installed, so that writing the report uses only calls that are safe in a signal handler.
#pragma once

#include <string>

namespace crashrpt {

class CrashHandler {
public:
    // False when handlers are installed already.
    static bool Install(const std::string& reportFolder, const std::string& programName, const std::string& subject);
    static void Uninstall();
    static bool Installed();
};

}  // namespace crashrpt
