/*
 * Ties Help menu ids to documents and opens files on the desktop. The constant table holds a
 * pointer to an agent getter for each id, so a path is read only when that getter is called on an
 * agent, not when the table is built. The lookup hands back a table entry; the opener takes just a
 * path and never consults the table.
 */
#include "fusewright/window/HelpDocuments.h"

#include "engine/agent/FusewrightAgent.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/Launcher.h"
#include "platform/UiService.h"

namespace fusewright {

// The array size is fixed in the header: an extra entry does not compile, while a missing one
// leaves a zeroed entry with id 0 and a null getter, so change the count together with the list.
const HelpDocument kHelpDocuments[kHelpDocumentCount] = {
    {ID_USER_GUIDE_EN, "User Guide", "English", "English", &C_FusewrightAgent::GetUserGuideENFilePath},
    {ID_USER_GUIDE_TC, "User Guide", "CHT", "Traditional Chinese",
     &C_FusewrightAgent::GetUserGuideTCFilePath},
    {ID_USER_GUIDE_SC, "User Guide", "CHS", "Simplified Chinese", &C_FusewrightAgent::GetUserGuideSCFilePath},
    {ID_TROUBLESHOOTING_EN, "Trouble Shooting Guide", "English", "English",
     &C_FusewrightAgent::GetTroubleshootingGuideENFilePath},
    {ID_TROUBLESHOOTING_TC, "Trouble Shooting Guide", "CHT", "Traditional Chinese",
     &C_FusewrightAgent::GetTroubleshootingGuideTCFilePath},
    {ID_TROUBLESHOOTING_SC, "Trouble Shooting Guide", "CHS", "Simplified Chinese",
     &C_FusewrightAgent::GetTroubleshootingGuideSCFilePath},
    {ID_AUTO_LOADER_EN, "Notice for Auto Loader", "English", "English",
     &C_FusewrightAgent::GetNoticeForAutoLoaderENFilePath},
    {ID_AUTO_LOADER_TC, "Notice for Auto Loader", "CHT", "Traditional Chinese",
     &C_FusewrightAgent::GetNoticeForAutoLoaderTCFilePath},
    {ID_AUTO_LOADER_SC, "Notice for Auto Loader", "CHS", "Simplified Chinese",
     &C_FusewrightAgent::GetNoticeForAutoLoaderSCFilePath},
    {ID_WRITER_CHECK_LIST, "Writer Check List", "Writer Check List", "",
     &C_FusewrightAgent::GetWriterCheckListFilePath},
};

const HelpDocument* FindHelpDocument(int id) {
    // The first match wins, so ids must be unique. The result points into the static table and is
    // never freed.
    for (const HelpDocument& document : kHelpDocuments) {
        if (document.id == id) {
            return &document;
        }
    }
    return nullptr;
}

void OpenExistingFile(const std::string& path) {
    constexpr char kCaption[] = "Fusewright";
    // Tested first so that a program is started directly and never handed to the document opener.
    if (platform::IsProgramFile(path)) {
        std::string error;
        if (!platform::GetLauncher().StartProgram({path}, std::string(), &error)) {
            platform::ShowMessageBox(
                "The program \"" + path + "\" can't be started, please check.\n" + error + ".", kCaption,
                platform::MB_OK);
        }
    } else if (!platform::GetLauncher().OpenDocument(path)) {
        // Unlike StartProgram, OpenDocument gives no error text here, so the message carries only
        // the path.
        platform::ShowMessageBox("No program on this system can open \"" + path + "\", please check.",
                                 kCaption, platform::MB_OK);
    }
}

}  // namespace fusewright
