/*
 * Fills a two-column list once, while the dialog is constructed, from the version list the agent
 * hands out. Each entry's file name goes through the common object's GetFileName and its packed
 * version through VersionText, and the finished rows are then grouped by name.
 */
#include "fusewright/dialogs/FusewrightFirmwareInfoDlg.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "fusewright/controls/DialogUnits.h"
#include "fusewright/controls/ListCtrl_Category_Groups.h"
#include "fusewright/dialogs/SettingDialog.h"

CFusewrightFirmwareInfoDlg::CFusewrightFirmwareInfoDlg(C_FusewrightAgent* pAgent, CFusewrightCommon* pCommon,
                                                       QWidget* parent)
    : QDialog(parent), m_pAgent(pAgent), m_pCommon(pCommon) {
    setObjectName(QStringLiteral("IDD_170"));
    setWindowTitle(QStringLiteral("Firmware Information"));
    auto* layout = new QVBoxLayout(this);
    m_pList = fusewright::WithId(new CListCtrl_Category_Groups(this), 1151);
    m_pList->setFixedSize(fusewright::DialogUnitsToPixels(this, 0, 0, 260, 160).size());
    layout->addWidget(m_pList);
    // Runs last because it needs the list to exist and takes the column widths from its fixed
    // size.
    OnInitDialog();
}

// Each byte becomes one decimal number: 0x01020A03 gives "Ver.1.2.10.3".
QString CFusewrightFirmwareInfoDlg::VersionText(uint32_t version) {
    return QStringLiteral("Ver.%1.%2.%3.%4")
        .arg(version >> 24)
        .arg((version >> 16) & 0xFF)
        .arg((version >> 8) & 0xFF)
        .arg(version & 0xFF);
}

void CFusewrightFirmwareInfoDlg::OnInitDialog() {
    const int width = m_pList->width();
    m_pList->SetColumns({QStringLiteral("Name"), QStringLiteral("Version")});
    m_pList->header()->setStretchLastSection(false);
    m_pList->headerItem()->setTextAlignment(0, Qt::AlignHCenter | Qt::AlignVCenter);
    m_pList->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    // For a list 390 pixels wide the columns get 260 and 90 pixels; the 40 left over keep them
    // narrower than the list.
    m_pList->setColumnWidth(0, 2 * (width / 3));
    m_pList->setColumnWidth(1, width / 3 - 40);
    m_pList->RemoveAllGroups();

    tagVersionListInfo list;
    m_pAgent->GetVersionListInfo(list);
    // The smallest of the stated count and the two container sizes, so that no index runs past
    // either container.
    const size_t count =
        std::min<size_t>(list.dwCount, std::min(list.FileName.size(), list.HDBVersion.size()));
    for (size_t i = 0; i < count; ++i) {
        const C_CLString name = m_pCommon->GetFileName(list.FileName[i], false);
        m_pList->AddRow({QString::fromStdString(std::string(name)), VersionText(list.HDBVersion[i])});
    }
    m_pList->GroupByColumn(0);
}
