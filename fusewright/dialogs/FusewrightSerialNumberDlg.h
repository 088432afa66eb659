// The serial-number setting: loads a serial-number list file, shows its header values and every
// serial number it holds, and hands the list to the agent, which turns the serial numbers on.
#pragma once

#include <string>

#include "engine/agent/FusewrightAgent.h"
#include "fusewright/controls/ResizeDlg.h"

class CFusewrightCommon;
class C_WriterProcess;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class FusewrightSerialNumberDlg : public CResizeDlg {
public:
    FusewrightSerialNumberDlg(C_FusewrightAgent* agent, CFusewrightCommon* common, C_WriterProcess* process,
                              QWidget* parent = nullptr);

    void SetInfoUpdater(std::function<void()> updater) { m_updateInfo = std::move(updater); }

    // The file browse ("...").
    void OnBrowse();
    void OnOK();
    void reject() override;

    // The texts the dialog shows for its values.
    struct Texts {
        std::string length, count, type, startAddress, csvVersion, actualSize, list;
    };
    const Texts& GetTexts() const { return m_texts; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Reset();
    void BuildTexts();
    void ShowTexts();

    C_FusewrightAgent* m_pAgent;
    [[maybe_unused]] CFusewrightCommon* m_pCommon;  // handed over with the dialog, not needed by it
    C_WriterProcess* m_pProcess;
    std::function<void()> m_updateInfo;

    std::string m_strPath;
    int32_t m_i32Length = 0;
    int32_t m_i32Count = 0;
    int32_t m_i32SerialType = -1;
    uint32_t m_dwStartAddress = 0;
    uint32_t m_dwCSVVersion = 0;
    int32_t m_i32ActualSize = 0;
    TextList m_SerialList;
    TextList m_FailedList;
    uint64_t m_qwFailedLeftOut = 0;  // rejected lines the list read counted but did not keep
    bool m_bLoaded = false;          // a file was loaded since the dialog opened
    Texts m_texts;

    QLineEdit* m_pPath;
    QLabel* m_pLength;
    QLabel* m_pCount;
    QLabel* m_pType;
    QLabel* m_pStartAddress;
    QLabel* m_pCSVVersion;
    QLabel* m_pActualSize;
    QPlainTextEdit* m_pList;
};
