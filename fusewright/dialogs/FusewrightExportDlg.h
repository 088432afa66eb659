// The export to mass production: one modal dialog that asks for the output language, the title of
// the exported program, the top-side mark and a logo, offers the advance settings, and on "Export"
// builds the package folder (the mass-production program with its libraries, the reference files,
// the firmware, the configuration file DOWNLOADDATA.hdb and the package header DOWNLOADDATA.bin),
// packs it into a 7z archive, joins the self-extracting module, its configuration and the archive
// into one program and copies that to the path the user chose.
//
// The package folder, the archive and the joined program live in the process's private temporary
// folder, so no other user can see or replace them; the archiver runs from an argument vector.
// Every failure is reported and ends the export with the dialog open; the success message comes
// only when the chosen file holds the complete package.
#pragma once

#include <QDialog>
#include <functional>

#include "engine/agent/FusewrightAgent.h"
#include "engine/base/TemplateFolderNames.h"
#include "engine/process/MassProductionPackageHeader.h"
#include "foundation/common/CLString.h"

class C_WriterDaughterBoardInfo;
class C_WriterProcess;
class CFusewrightCommon;
class QLabel;
class QLineEdit;
class QRadioButton;
class QShowEvent;

namespace fusewright {

// The serial number a unique ID gives: 16 hexadecimal digits, "FF" for each of the 8 - n leading
// bytes the ID does not fill, then the ID bytes as the two words hold them (the first word's low
// byte first).
C_CLString UniqueIDSerialText(const C_FusewrightAgent::UniqueIDData& data);

}  // namespace fusewright

class CFusewrightExportDlg : public QDialog {
public:
    using ModalRunner = std::function<int(QDialog& dialog)>;

    // Windows language identifiers of the output language.
    static constexpr uint32_t kLanguageEnglish = 1033;
    static constexpr uint32_t kLanguageTraditionalChinese = 1028;
    static constexpr uint32_t kLanguageSimplifiedChinese = 2052;
    static constexpr int kTitleBytes = 64;
    static constexpr int kTopSideMarkBytes = 32;
    static constexpr int kLogoSize = 100;
    // The configuration type of a package: locked, no program image kept apart.
    static constexpr uint32_t kPackageConfigurationType = 3;
    static constexpr const char* kPackageName = engine::kPackageFolderName;

    // The objects belong to the main window and outlive the dialog.
    CFusewrightExportDlg(C_FusewrightAgent* agent, CFusewrightCommon* common, C_WriterProcess* writerProcess,
                         QWidget* parent = nullptr);
    ~CFusewrightExportDlg() override;

    // How the advance settings run (the default runs exec()).
    void SetModalRunner(ModalRunner runner) { m_RunModal = std::move(runner); }
    // Called after an export changed the agent, so the information page shows it.
    void SetInfoUpdater(std::function<void()> updater) { m_UpdateInfo = std::move(updater); }

    // The user interface's language as a Windows language identifier, from the locale of the
    // environment (LC_ALL, LC_MESSAGES, LANG): Chinese of Taiwan, Hong Kong or Macao 1028, other
    // Chinese 2052, anything else 1033.
    static uint32_t GetUserDefaultUILanguage();

    // Once per dialog, when it is first shown.
    void OnInitDialog();
    // Each sets the agent's language at once.
    void OnRadioEnglish();
    void OnRadioTraditionalChinese();
    void OnRadioSimplifiedChinese();
    // Lets the user choose a logo picture; the choice is shown and stored in the agent.
    void OnClickLogo();
    // Shows a picture file in the logo control by its extension: "bmp" stretched to the size,
    // "png" at its own size in a control of the size, "ico" drawn on the button colour at the size.
    // Another extension, or a file that cannot be read, changes nothing.
    void SetLogoImage(const C_CLString& path, int width, int height);
    void OnBtnAdvance();
    // The path the user chose for the package, or empty when cancelled.
    C_CLString BrowseOutputFile(const C_CLString& proposedName);
    // Builds the package folder afresh and fills the header's slots. 0 when a file that exists
    // could not be copied (its name goes to *failedFile), else 1; a file that does not exist is
    // simply not in the package and its slot stays 0.
    int CollectPackageFiles(C_CLString* failedFile = nullptr);
    void OnBtnExportPackage();
    void OnCancel();
    void reject() override { OnCancel(); }

    const C_CLString& PackageFolder() const { return m_strPackageFolder; }
    const C_MassProductionPackageHeader& Header() const { return m_Header; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the title and the top-side mark from the edits.
    void UpdateData();
    // The export after the file-save dialog; false when it failed (reported).
    bool BuildPackage(const C_CLString& outputPath);
    // Removes the package folder, the archive and the joined program.
    void DeleteWorkFiles();
    // Copies a file into the package; a missing source is no failure.
    bool CopyIntoPackage(const C_CLString& source, const C_CLString& target, C_CLString* failedFile);
    // The byte sum of a file; 0 when it is missing.
    uint32_t SumOf(const C_CLString& path);
    uint32_t SavePackageConfiguration(const C_CLString& path);
    void ShowProgramIcon();

    C_FusewrightAgent* m_pAgent;
    CFusewrightCommon* m_pCommon;
    C_WriterProcess* m_pWriterProcess;
    C_WriterDaughterBoardInfo* m_pBodyInfo = nullptr;
    C_MassProductionPackageHeader m_Header;
    QRadioButton* m_pEnglish;
    QRadioButton* m_pTraditionalChinese;
    QRadioButton* m_pSimplifiedChinese;
    QLineEdit* m_pTitle;
    QLineEdit* m_pTopSideMark;
    QLabel* m_pLogo;
    C_CLString m_strTitle;
    C_CLString m_strTopSideMark;
    C_CLString m_strProgramFolder;
    C_CLString m_strPackageFolder;
    C_CLString m_strPackageDeviceInfoFolder;
    C_CLString m_strPackageFirmwareFolder;
    C_CLString m_strArchivePath;
    C_CLString m_strProgramPath;
    uint32_t m_dwUserLanguage = kLanguageEnglish;
    bool m_bInitialised = false;
    ModalRunner m_RunModal;
    std::function<void()> m_UpdateInfo;
};
