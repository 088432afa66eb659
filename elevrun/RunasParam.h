// The state of one run-as request: reset at the start of every export call, filled from its
// arguments, then by the remembered settings and the run-as dialog. There is no password field:
// the system's prompt asks for the password, so a password a caller hands in is dropped at once.
#pragma once

#include <string>
#include <vector>

namespace elevrun {

struct RUNAS_PARAM {
    int iReserved = 0;
    bool bCalledFromExport = false;  // the export's automatic path runs; false once the dialog takes over
    bool bAdminRequired = false;
    bool bStarted = false;        // result of the last start attempt
    bool bForceDialog = false;    // also set by the remembered force-dialog flag
    bool bDomainGiven = false;    // the user was given with a domain part
    bool bDebugOutput = false;    // debug lines are written
    bool bRememberPassword = false;  // remember the user after a successful start
    std::string strUser;          // DOMAIN\USER, USER@DOMAIN or USER
    std::string strAppPath;       // the program to start
    std::string strAppFolder;     // its folder, without the closing '/'
    std::string strAppName;       // its file name
    std::string strDomain;        // the domain of the account lookup (the host name)
    std::string strCommandLine;   // the command line as the caller gave it
    std::vector<std::string> arguments;  // the arguments for the started program
    std::string strDebugText;     // the last debug or message text
};

}  // namespace elevrun
