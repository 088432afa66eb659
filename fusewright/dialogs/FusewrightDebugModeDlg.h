// The hidden debug dialog of the main program: the debug-save switch of the agent, the writer ID
// of the connected writer (read, set, reset), the firmware versions of the version list, a readable
// text of a saved application area, and a version list for a folder of HDB files.
//
// Dialogs it opens in turn (the writer-ID box, the firmware list) run through the runner it is
// given, so that tests can answer them.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class C_FusewrightAgent;
class C_WriterProcess;
class CFusewrightCommon;
class QCheckBox;

class FusewrightDebugModeDlg : public QDialog {
public:
    using ModalRunner = std::function<int(QDialog& dialog)>;

    FusewrightDebugModeDlg(C_FusewrightAgent* pAgent, C_WriterProcess* pWriterProcess,
                           CFusewrightCommon* pCommon, ModalRunner runModal, QWidget* parent = nullptr);

    // The check box shows the agent's debug-save status.
    void OnInitDialog();
    // The check box becomes the debug-save status; Cancel leaves it as it was.
    void OnOK();
    void OnCancel();

    void OnBtnReadWriterID();
    void OnBtnSetWriterID();
    void OnBtnResetWriterID();
    void OnBtnFirmwareInformation();
    void OnBtnDownloadInformation();
    void OnBtnOutputHDBFilesVersion();

    // Where the text of the saved application area at chosen is written first: beside it. When
    // that folder cannot take the file, the text goes into the user's temporary folder instead.
    static std::string ParseFilePath(const std::string& chosen);

protected:
    void reject() override { OnCancel(); }

private:
    C_FusewrightAgent* m_pAgent;
    C_WriterProcess* m_pWriterProcess;
    CFusewrightCommon* m_pCommon;
    ModalRunner m_RunModal;
    QCheckBox* m_pSaveDebugFile = nullptr;
};
