// The Read/Upload dialog: reads the program memory of the chip in the writer's socket into a file
// ("Upload") and compares it with a file ("Compare"). Both first run an on-line download with
// Upload selected, after which the agent holds the chip data the writer read back; the body's
// upload list then writes the output file from that data, and for a compare the body's verify
// list compares the output with the compare file.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/writeragent/USBWriterAgent.h"
#include "foundation/common/CLString.h"

class C_FusewrightAgent;
class CFusewrightCommon;
class I_ProgressCallback;
class QLineEdit;

// What the dialog asks of the main window.
struct UploadWindowHooks {
    // The on-line download with Upload selected: part names, writer serial, on-line flag,
    // progress sink; 0 or a process code.
    std::function<uint32_t(const TextList& parts, const char* serial, int32_t online,
                           I_ProgressCallback* progress)>
        runDownload;
    std::function<void(int bIsNormalMode)> initUI;
    std::function<void()> enumDevice;
    std::function<void()> updateInfo;
    std::function<void()> clearStatus;
};

class FusewrightUploadDlg : public QDialog {
public:
    static constexpr int kResourceId = 156;
    // The compare's answer when the body's verify list holds no buffer compare.
    static constexpr char kNothingComparedText[] =
        "The files were not compared: the verify list of this body compares nothing.";

    FusewrightUploadDlg(C_FusewrightAgent* agent, CFusewrightCommon* common, UploadWindowHooks hooks,
                        QWidget* parent = nullptr);

    void OnBtnBrowseUploadFile();
    void OnBtnBrowseCompareFile();
    void OnBtnUpload();
    void OnBtnCompare();
    void OnCancel();

    // The upload into the file; 0 or a process code.
    uint32_t OnDoUploadAction(const C_CLString& UploadFilePath);
    // The body's verify list over the two files; 0 or a process code, with *message set at the
    // first difference or when the list compares nothing.
    uint32_t OnDoVerifyAction(const C_CLString& SourceFilePath, const C_CLString& CompareFilePath,
                              C_CLString* message);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override { OnCancel(); }

private:
    void OnInitDialog();
    void InitFilePaths();
    // A browse button: the chosen path, or nothing after Cancel, into the field and the agent.
    void Browse(QLineEdit* field, bool save, int32_t (C_FusewrightAgent::*store)(const C_CLString&));
    // The agent's values an upload changes, kept for the button's duration.
    struct Remembered {
        uint32_t checksum, start, end;
    };
    // The upload action on and a blank image of the body's code size as the agent's temporary
    // program file (its path, empty when it could not be made).
    Remembered PrepareAgent(C_CLString& blankImagePath);
    void RestoreAgent(const Remembered& remembered);

    C_FusewrightAgent* m_pAgent;
    CFusewrightCommon* m_pCommon;
    UploadWindowHooks m_Hooks;
    C_USBWriterAgent m_USBWriterAgent;
    QLineEdit* m_pUploadPath;
    QLineEdit* m_pComparePath;
};
