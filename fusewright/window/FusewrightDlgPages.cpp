// The main window's two pages: the information page in the upper frame and the status page in the
// lower one. Commands that change the set-up ask the information page to show it again; the mode
// commands and the body change ask the status page to lay itself out for the mode.
#include <QFrame>

#include "fusewright/window/FusewrightDlg.h"
#include "fusewright/window/FusewrightInfoDlg.h"
#include "fusewright/window/FusewrightStatusInfoDlg.h"

void CFusewrightDlg::CreatePages() {
    if (m_pInfoPage == nullptr) {
        m_pInfoPage = new CFusewrightInfoDlg(m_pAgent, m_pCommon, m_pInfoFrame);
        m_pInfoPage->setObjectName(QStringLiteral("id144"));
        m_pInfoPage->hide();
    }
    if (m_pStatusPage == nullptr) {
        m_pStatusPage = new CFusewrightStatusInfoDlg(m_pStatusFrame, m_pAgent);
        m_pStatusPage->setObjectName(QStringLiteral("id152"));
        m_pStatusPage->hide();
    }
}

void CFusewrightDlg::PlacePages() {
    // Each page sits at 2, 2 of its frame's client area, 3 narrower and 4 lower than that area.
    for (QWidget* page : {static_cast<QWidget*>(m_pInfoPage), static_cast<QWidget*>(m_pStatusPage)}) {
        const QRect client = static_cast<QFrame*>(page->parentWidget())->contentsRect();
        page->setGeometry(client.x() + 2, client.y() + 2, client.width() - 3, client.height() - 4);
        page->show();
    }
}

void CFusewrightDlg::FitPages() {
    if (!m_bInitialised) {
        return;
    }
    m_pStatusPage->FitToParent();
    m_pInfoPage->FitToParent();
}

void CFusewrightDlg::UpdateInfoPage(int bUpdate) {
    m_pInfoPage->UpdateInfo(bUpdate);
}

void CFusewrightDlg::RelayoutStatusPage() {
    m_pStatusPage->RelayoutStatusPage();
}
