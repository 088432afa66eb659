// The information page, the upper page of the main window: the six action check boxes of a
// download, which write straight into the agent, and a read-only summary of the whole set-up.
// Every command that changes the set-up ends by asking the page to rebuild (UpdateInfo).
//
// The main window makes one page with its agent and common object, as a child of the information
// frame, and keeps it to the end; Instance() is that page. Enter and Escape never close the page.
#pragma once

#include <string>

#include "fusewright/controls/ResizeDlg.h"

class C_FusewrightAgent;
class C_WriterDaughterBoardInfo;
class CFusewrightCommon;
class QCheckBox;
class QPlainTextEdit;

class CFusewrightInfoDlg : public CResizeDlg {
public:
    enum : int {
        kEraseId = 1035,
        kBlankCheckId = 1108,
        kProgramId = 1005,
        kVerifyId = 1006,
        kSecureId = 1111,
        kExtBridgeId = 1114,
        kActionsGroupId = 1128,
        kSummaryId = 1101,
    };

    // Builds the controls with an empty summary; the page becomes Instance().
    CFusewrightInfoDlg(C_FusewrightAgent* agent, CFusewrightCommon* common, QWidget* parent);
    ~CFusewrightInfoDlg() override;
    CFusewrightInfoDlg(const CFusewrightInfoDlg&) = delete;
    CFusewrightInfoDlg& operator=(const CFusewrightInfoDlg&) = delete;

    static CFusewrightInfoDlg* Instance();

    // Rebuilds the summary and the check boxes from the agent: 1, or 0 without an agent or a
    // selected body (the page stays as it was). The argument is not used.
    int UpdateInfo(int bUnused = 1);
    // Empties the summary; with bForgetBody also forgets the body shown.
    void ClearInfo(int bForgetBody);
    void ResetInfo(int bForgetBody);
    // Takes the parent's whole size.
    void FitToParent();

    // Each passes its box's state to the agent; the summary is not rebuilt.
    void OnChkErase();
    void OnChkBlankCheck();
    void OnChkProgram();
    void OnChkVerify();
    void OnChkSecure();
    void OnChkExtBridge();

    // The summary as last shown (lines end with "\r\n").
    const std::string& SummaryText() const { return summary_; }
    // The body the last summary showed; null before and after forgetting it.
    const C_WriterDaughterBoardInfo* ShownBody() const { return body_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

private:
    QCheckBox* Box(int id) const;

    C_FusewrightAgent* agent_;
    const C_WriterDaughterBoardInfo* body_ = nullptr;
    QPlainTextEdit* summaryControl_ = nullptr;
    std::string summary_;
};
