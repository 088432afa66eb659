// The application object of the serial-number generator and the start of its process: the crash
// reporter with the program's subject, the toolkit and the UI service, then the application
// object. There is no single-instance check.
#pragma once

#include <string>

namespace serialforge {

inline constexpr char kCrashReportSubject[] = "Crash report for Fusewright Serial Number Generator tool.";

// The crash reporter of the program folder with the program's subject, removed at exit.
bool StartCrashReporter();

// The whole program; the exit code of the process.
int RunSerialforge(int argc, char** argv);

}  // namespace serialforge

class CSerialforgeAPP {
public:
    // The debug log, the program folder, then the main dialog until it closes. 0: the program
    // ends.
    int InitInstance();
    // The program folder with its closing separator; empty before InitInstance.
    const std::string& GetProgramFolder() const { return m_strProgramFolder; }

private:
    std::string m_strProgramFolder;
};
