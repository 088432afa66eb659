/*
 * Runs the package check on behalf of the window and builds the path of the package's logo. The
 * check itself is done by CheckPackage; the code here logs its result and passes the reported
 * information-block path on to the agent.
 */
#include "fusewright_mp/PackageLoader.h"

#include "engine/agent/FusewrightAgent.h"
#include "engine/process/MassProductionPackageHeader.h"
#include "fusewright_mp/MPLog.h"

namespace fusewright_mp {

uint32_t LoadMassProductionPackage(const std::string& programFolder, C_FusewrightAgent& agent,
                                   const C_WriterDaughterBoardInfo* body) {
    Log(2, "=> CFusewrightMPDlg::LoadMassProductionPackage()");
    engine::PackageCheckReport report;
    const uint32_t result =
        C_MassProductionPackageHeader::CheckPackage(C_CLString(programFolder), agent, body, &report);
    // Does not depend on the result: a path in the report reaches the agent even when the check
    // failed.
    if (!report.informationBlockPath.empty()) {
        agent.SetBlockInformationFilePath(report.informationBlockPath);
    }
    Log(2, "<= CFusewrightMPDlg::LoadMassProductionPackage(), dwRetVal = 0x%08X", result);
    return result;
}

std::string ResolvePackageLogoPath(const std::string& programFolder, const std::string& logoName) {
    // Either kind of slash is refused, so logo.bmp gives a path directly in the folder and
    // art/logo.bmp gives an empty string.
    if (logoName.empty() || logoName == "." || logoName == ".." ||
        logoName.find_first_of("/\\") != std::string::npos) {
        return std::string();
    }
    return programFolder + logoName;
}

}  // namespace fusewright_mp
