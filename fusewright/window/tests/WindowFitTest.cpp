// Every window of the main program at its default size: the main window and each dialog it opens
// fit the screen with a title bar, their titles show whole and every control shows its text whole;
// the notice of an unverified body lies inside the part of its picture the status page shows, and
// a hardware hint's text keeps clear of its picture; a short message box shows its title whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/dialogs/AboutDlg.h"
#include "fusewright/dialogs/FusewrightADTrimDlg.h"
#include "fusewright/dialogs/FusewrightConfirmDlg.h"
#include "fusewright/dialogs/FusewrightDebugModeDlg.h"
#include "fusewright/dialogs/FusewrightExportAdvanceDlg.h"
#include "fusewright/dialogs/FusewrightExportDlg.h"
#include "fusewright/dialogs/FusewrightExtBridgeDlg.h"
#include "fusewright/dialogs/FusewrightFirmwareInfoDlg.h"
#include "fusewright/dialogs/FusewrightHardwareTypeHintDlg.h"
#include "fusewright/dialogs/FusewrightInputDlg.h"
#include "fusewright/dialogs/FusewrightOSCTrimDlg.h"
#include "fusewright/dialogs/FusewrightOTPLEDDlg.h"
#include "fusewright/dialogs/FusewrightSerialNumberDlg.h"
#include "fusewright/dialogs/FusewrightTimeLimitDlg.h"
#include "fusewright/dialogs/FusewrightUploadDlg.h"
#include "fusewright/dialogs/FusewrightWaitTime.h"
#include "fusewright/dialogs/SelectBodyDlg.h"
#include "fusewright/dialogs/SelectBodyDlgNew.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/window/FusewrightDocumentListDlg.h"
#include "fusewright/window/FusewrightStatusInfoDlg.h"
#include "outside/progress/Progress.h"
#include "platform/qt/QtUiService.h"
#include "platform/qt/testing/WindowFit.h"

namespace {

using namespace fusewright;
using WindowFit = fwtests::WindowTest;

// The notice of an unverified body reads whole on the status page.
void ExpectNoticeShows(CFusewrightDlg& dlg) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the window checks
    // after the call still run.
    CFusewrightStatusInfoDlg* page = dlg.StatusPage();
    ASSERT_NE(page, nullptr);
    // Children are found by object name, "id" followed by the control's number, so a page that
    // names its picture otherwise fails at the null check below rather than here.
    auto* picture =
        page->findChild<QLabel*>(QStringLiteral("id%1").arg(CFusewrightStatusInfoDlg::kWarningPictureId));
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->isVisible()) << "no warning picture for an unverified body";
    const QRect shown = fwtest::ShownPart(*picture);
    const CFusewrightStatusInfoDlg::WarningNotice notice = page->ShownNotice();
    // The text is measured with the notice's own font and flags. The rectangle returned is the
    // room the text really takes, which can be larger than notice.rect when the text does not fit.
    const QRect text = QFontMetrics(notice.font).boundingRect(notice.rect, notice.flags, notice.text);
    EXPECT_EQ(fwtest::TextInsideProblem("the unverified notice", text, shown), "");
    // Fitting the shown part of the picture is not enough: the text must also stay inside the
    // rectangle it is drawn in, or drawing could cut it.
    EXPECT_TRUE(notice.rect.contains(text))
        << fwtest::Describe(text) << " in " << fwtest::Describe(notice.rect);
}

// The hint's text lies beside its picture, not over it.
void ExpectHintClearOfPicture(QWidget& hint, const std::string& what) {
    auto* picture =
        hint.findChild<QLabel*>(QStringLiteral("id%1").arg(CFusewrightHardwareTypeHintDlg::kPictureId));
    auto* label =
        hint.findChild<QLabel*>(QStringLiteral("id%1").arg(CFusewrightHardwareTypeHintDlg::kTextId));
    // Both pointers are checked together because the geometry below needs both. A failure ends the
    // check for this hint, and the table in the test goes on to its next row.
    ASSERT_TRUE(picture != nullptr && label != nullptr) << what;
    ASSERT_TRUE(picture->isVisible()) << what << ": no picture";
    // The text is measured in the label's own coordinates and then moved by the label's position,
    // because the picture's geometry is given in its parent's coordinates. A text at (0, 0) in a
    // label at (60, 10) is compared as starting at (60, 10). This holds as long as label and
    // picture have the same parent.
    const QRect text =
        QFontMetrics(label->font())
            .boundingRect(label->contentsRect(), Qt::TextWordWrap | label->alignment(), label->text())
            .translated(label->pos());
    // The area of the words is compared, not the label's whole geometry, so an empty margin of the
    // label may lie over the picture without failing.
    EXPECT_FALSE(text.intersects(picture->geometry()))
        << what << ": text " << fwtest::Describe(text) << " over the picture "
        << fwtest::Describe(picture->geometry());
}

// The main window is checked first, before and after a change of body, then the progress window,
// then the table of dialogs one after the other. All of them work on the one main window and its
// agent, so the order of the steps decides the state a dialog is built in.
TEST_F(WindowFit, EveryWindowFitsTheScreenAndShowsItsTextsWhole) {
    CFusewrightDlg dlg;
    fwtest::ExpectFitsAtDefaultSize(dlg, "main window");
    // The body kept in the clear is the unverified one.
    ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
    // The same window is measured a second time because the chosen body changes what it shows. The
    // notice check that follows depends on this body being selected.
    fwtest::ExpectFitsAtDefaultSize(dlg, "main window with an unverified body");
    ExpectNoticeShows(dlg);
    ASSERT_EQ(dlg.ChangeBodySetting("ZT300A", 1, 1), 0u);
    // These three pointers are borrowed from the main window, and the lambdas below capture them
    // by reference. The main window is declared first and therefore outlives the dialogs built
    // with it as parent.
    C_FusewrightAgent* agent = dlg.Agent();
    CFusewrightCommon* common = dlg.Common();
    C_WriterProcess* process = dlg.WriterProcess();
    // The ZT200 body as shipped, for its hints.
    C_WriterDaughterBoardInfo zt200;
    ASSERT_EQ(zt200.Load((std::string(FW_SAMPLE_SOURCE) + "/Sealed/ZT200A.dev").c_str()), 0u);
    // The agent is given the ZT200 body just for the time the hint is built and is set back to
    // null before the hint is returned. What the hint needs from the agent about that body must
    // therefore be taken in its constructor. zt200 is a local that the rows capture by reference,
    // so it has to stay alive until the table has run.
    const auto zt200Hint = [&](const std::string& text) {
        agent->SetBodyInfo(&zt200, 1, 0);
        auto hint = std::make_unique<CFusewrightHardwareTypeHintDlg>(agent, common, text, "", &dlg);
        agent->SetBodyInfo(nullptr, 1, 0);
        return hint;
    };
    // Stands in for the callback the Debug Mode dialog is given: it opens nothing, ignores the
    // dialog handed to it and returns 0.
    const auto never = [](QDialog&) { return 0; };
    // One window to check: the name used in failure messages, a function that builds it, and a
    // further check that may be left empty.
    struct Row {
        const char* what;
        // A function instead of a finished window, so that a dialog is built when its row is
        // reached and not while the table is being filled.
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<void(QWidget&, const std::string&)> more;
    };
    const std::vector<Row> rows = {
        {"About", [&] { return std::make_unique<CAboutDlg>(&dlg); }, {}},
        {"AD Trim", [&] { return std::make_unique<FusewrightADTrimDlg>(agent, &dlg); }, {}},
        {"OSC Trim", [&] { return std::make_unique<FusewrightOSCTrimDlg>(agent, &dlg); }, {}},
        {"Program Limit", [&] { return std::make_unique<CFusewrightTimeLimitDlg>(agent, &dlg); }, {}},
        {"OTP LED", [&] { return std::make_unique<FusewrightOTPLEDDlg>(agent, common, &dlg); }, {}},
        {"External Bridge",
         [&] { return std::make_unique<FusewrightExtBridgeDlg>(agent, common, &dlg); },
         {}},
        {"Serial Number",
         [&] { return std::make_unique<FusewrightSerialNumberDlg>(agent, common, process, &dlg); },
         {}},
        {"Confirm AD Trim", [&] { return std::make_unique<CFusewrightConfirmDlg>(1, &dlg); }, {}},
        {"Confirm External Bridge", [&] { return std::make_unique<CFusewrightConfirmDlg>(6, &dlg); }, {}},
        {"Debug Mode",
         [&] { return std::make_unique<FusewrightDebugModeDlg>(agent, process, common, never, &dlg); },
         {}},
        {"Firmware Information",
         [&] { return std::make_unique<CFusewrightFirmwareInfoDlg>(agent, common, &dlg); },
         {}},
        {"Export", [&] { return std::make_unique<CFusewrightExportDlg>(agent, common, process, &dlg); }, {}},
        {"Export Advance", [&] { return std::make_unique<CFusewrightExportAdvanceDlg>(agent, &dlg); }, {}},
        {"Upload",
         [&] { return std::make_unique<FusewrightUploadDlg>(agent, common, UploadWindowHooks{}, &dlg); },
         {}},
        {"Password",
         [&] {
             // The same class serves the password and the charge time. Their texts differ much in
             // length, so each use has a row of its own.
             return std::make_unique<CFusewrightInputDlg>(QStringLiteral("Input Password"), 1, 0, QString(),
                                                          &dlg);
         },
         {}},
        {"Charge Time",
         [&] {
             return std::make_unique<CFusewrightInputDlg>(
                 QStringLiteral("Enter the charge time for target board (in ms)."), 0, 0,
                 QStringLiteral("100"), &dlg);
         },
         {}},
        {"Wait", [&] { return std::make_unique<CFusewrightWaitTime>(&dlg); }, {}},
        {"Select Body",
         [&] { return std::make_unique<CSelectBodyDlgNew>(agent, common, dlg.ProgramFolder(), &dlg); },
         {}},
        {"Document List", [&] { return std::make_unique<CFusewrightDocumentListDlg>(agent, &dlg); }, {}},
        {"ZT200 hint on selection", [&] { return zt200Hint(zt200.GetScribeIISupportTypeSelBodyHintMsg()); },
         ExpectHintClearOfPicture},
        {"ZT200 hint before a download", [&] { return zt200Hint(zt200.GetScribe2SupportType1HintMessage()); },
         ExpectHintClearOfPicture},
        // A message box sets its own size as it is shown: a short text must not cut its title.
        {"short message box",
         [&]() -> std::unique_ptr<QWidget> {
             // The box is built and handed back without being run, so the test can measure it
             // without waiting for an answer.
             return platform::qt::BuildMessageBox("Fail to load binary file.", "Fusewright", platform::MB_OK,
                                                  &dlg);
         },
         {}},
    };
    // The progress window of the runs, as a run opens it.
    ShowProgress("Fusewright Downloading on Standalone mode ...");
    // ShowProgress is not asked for a window here, so the progress window is looked up among the
    // top-level widgets by its object name. The visibility test passes over a hidden one with the
    // same name.
    QWidget* progress = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == kProgressWindowName && window->isVisible()) {
            progress = window;
        }
    }
    ASSERT_NE(progress, nullptr);
    fwtest::ExpectFitsAtDefaultSize(*progress, "progress");
    // Closed before the table starts, so that the progress window does not stand beside the
    // dialogs while they are measured.
    CloseProgress("");
    for (const Row& row : rows) {
        // The window belongs to this round of the loop and is destroyed before the next one is
        // built. That also takes it out of the main window's children, so it is not deleted twice.
        const std::unique_ptr<QWidget> window = row.make();
        fwtest::ExpectFitsAtDefaultSize(*window, row.what);
        // Most rows leave this check empty, and calling an empty std::function throws.
        if (row.more) {
            row.more(*window, row.what);
        }
    }
}

}  // namespace
