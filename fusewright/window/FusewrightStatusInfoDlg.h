// The status page, the lower page of the main window: a text field with the on-line information
// and, after an on-line download, the time each action of the writer took; beside it a warning
// picture while the selected body or the firmware in use is not verified. The download run clears
// the page at its start and asks it for the timing report at its end; the mode commands and the
// body change ask it to lay itself out again.
//
// The main window makes one page with its agent, as a child of the status frame, and keeps it to
// the end; Instance() is that page for the runs. Enter and Escape never close the page.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <string>

#include "engine/agent/TimeTagInfo.h"
#include "fusewright/controls/ResizeDlg.h"
#include "fusewright/support/ActionTimeReport.h"

class C_FusewrightAgent;
class QLabel;
class QPlainTextEdit;

class CFusewrightStatusInfoDlg : public CResizeDlg {
public:
    static constexpr int kStatusTextId = 1044;
    static constexpr int kWarningPictureId = 1140;
    // The warning picture is a square of this side.
    static constexpr int kPictureSide = 320;
    // The header line in on-line mode, without and with an unauthorized mark.
    static constexpr char kOnlineHeader[] =
        "===================================== Online Information "
        "=====================================\r\n";
    static constexpr char kOnlineHeaderUnauthorized[] =
        "========================= Online Information =======================================\r\n";

    // Builds the controls and shows the header; the page becomes Instance().
    CFusewrightStatusInfoDlg(QWidget* parent, C_FusewrightAgent* agent);
    ~CFusewrightStatusInfoDlg() override;
    CFusewrightStatusInfoDlg(const CFusewrightStatusInfoDlg&) = delete;
    CFusewrightStatusInfoDlg& operator=(const CFusewrightStatusInfoDlg&) = delete;

    // The notice on the warning picture for a page that shows its top shownHeight rows: its text,
    // font and drawing flags, and the rectangle of the picture it is drawn in, at the bottom of
    // the part shown.
    struct WarningNotice {
        QString text;
        QFont font;
        int flags = 0;
        QRect rect;
    };
    static WarningNotice UnverifiedNotice(int shownHeight);
    // The notice as the picture the page shows now carries it.
    WarningNotice ShownNotice() const { return UnverifiedNotice(pictureShownHeight_); }

    // The page the main window made; null before and after.
    static CFusewrightStatusInfoDlg* Instance();

    // The header alone: the on-line line when a body is selected and on-line mode is on, else
    // nothing. Each returns 1.
    int BuildStatusHeader();
    int ClearStatus();
    // The header, then the text field and the picture placed in the parent's size; the text field
    // is enabled exactly in on-line mode.
    int RelayoutStatusPage();
    // Takes the parent's whole size, then lays itself out.
    int FitToParent();

    // The ticks of the record's actions that are among the steps; 0 without a record.
    int DecodeTimeTags(const tagTimeTagInfo* record, const fusewright::ActionStepList& steps);
    // In on-line mode the header and one line per timed action from the agent's time-tag record:
    // 0 when the agent holds none; 1 in standalone mode, which changes nothing.
    int ShowActionTimeReport(const fusewright::ActionStepList& steps, bool uploadSelected);

    // The text as last exchanged with the text field (lines end with "\r\n").
    const std::string& StatusText() const { return statusText_; }
    const fusewright::ActionTimeTable& ActionTimes() const { return actionTimes_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

private:
    // Control to text (true) or text to control (false).
    void UpdateData(bool fromControl);
    bool Unauthorized() const;
    bool OnlineMode() const;

    C_FusewrightAgent* agent_;
    QPlainTextEdit* text_ = nullptr;
    QLabel* picture_ = nullptr;
    std::string statusText_;
    QRect layoutRect_;
    int pictureShownHeight_ = kPictureSide;
    bool created_ = false;
    fusewright::ActionTimeTable actionTimes_ = fusewright::MakeActionTimeTable();
};
