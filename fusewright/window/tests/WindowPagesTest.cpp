// The main window hosts its two pages in its frames, and the commands that change the set-up show
// it on them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>

#include "engine/agent/FusewrightAgent.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/window/FusewrightInfoDlg.h"
#include "fusewright/window/FusewrightStatusInfoDlg.h"

namespace {

using namespace fusewright;
using PagesTest = fwtests::WindowTest;

TEST_F(PagesTest, PagesSitInTheirFramesAndFollowTheSetUp) {
    CFusewrightDlg dlg;
    dlg.show();
    CFusewrightInfoDlg* info = dlg.InfoPage();
    CFusewrightStatusInfoDlg* status = dlg.StatusPage();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(info, CFusewrightInfoDlg::Instance());
    EXPECT_EQ(status, CFusewrightStatusInfoDlg::Instance());
    EXPECT_EQ(info->parentWidget()->objectName(), "id1089");
    EXPECT_EQ(status->parentWidget()->objectName(), "id1095");
    EXPECT_TRUE(info->isVisible());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(info->SummaryText(), "");

    // The body change shows the set-up; a preset changes the boxes and the summary with it.
    ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
    EXPECT_EQ(info->SummaryText().rfind("Select Body:\t\tZT100A", 0), 0u) << info->SummaryText();
    dlg.OnMenuBtnOperationMode(ID_MODE_A);
    EXPECT_TRUE(info->findChild<QCheckBox*>("id1005")->isChecked());
    EXPECT_FALSE(info->findChild<QCheckBox*>("id1108")->isChecked());
    dlg.OnMenuBtnOperationMode(ID_MODE_B);
    EXPECT_TRUE(info->findChild<QCheckBox*>("id1108")->isChecked());

    // The mode commands lay the status page out: the on-line header, then none.
    dlg.Action(ID_ON_LINE)->trigger();
    const bool unverified = dlg.Agent()->GetBodyUnauthorizedStatus() || dlg.Agent()->GetUsingFirmwareUnauthorizedStatus();
    EXPECT_EQ(status->StatusText(), unverified ? CFusewrightStatusInfoDlg::kOnlineHeaderUnauthorized
                                               : CFusewrightStatusInfoDlg::kOnlineHeader);
    dlg.Action(ID_OFF_LINE)->trigger();
    EXPECT_EQ(status->StatusText(), "");

    // A larger window gives larger pages.
    const QSize before = info->size();
    dlg.resize(dlg.width() + 120, dlg.height() + 80);
    QApplication::processEvents();
    EXPECT_GT(info->width(), before.width());
    EXPECT_EQ(status->size(), status->parentWidget()->size());
}

}  // namespace
