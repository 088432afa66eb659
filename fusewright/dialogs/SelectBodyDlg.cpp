/*
 * Fills an editable combo box from the writer information and keeps the text that stands in it on
 * OK. The constructor builds the controls and then calls OnInitDialog, which needs the combo box
 * to exist. OnInitDialog clears the box first, so it can be called again to reload the list.
 */
#include "fusewright/dialogs/SelectBodyDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/actions/USBWriterInfo.h"
#include "engine/agent/FusewrightAgent.h"

CSelectBodyDlg::CSelectBodyDlg(C_USBWriterInfo* writerInfo, C_FusewrightAgent* agent, QWidget* parent)
    : QDialog(parent), m_pWriterInfo(writerInfo), m_pAgent(agent) {
    setObjectName(QStringLiteral("id145"));
    setWindowTitle(QStringLiteral("Select Body"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Body:"), this));
    m_pBodies = new QComboBox(this);
    m_pBodies->setObjectName(QStringLiteral("id1102"));
    // The text can be typed as well as picked; NoInsert keeps a typed name from being added to the
    // list when Enter is pressed.
    m_pBodies->setEditable(true);
    m_pBodies->setInsertPolicy(QComboBox::NoInsert);
    row->addWidget(m_pBodies, 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("id1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("id2"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectBodyDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    OnInitDialog();
}

void CSelectBodyDlg::OnInitDialog() {
    m_pBodies->clear();
    const std::string current =
        m_pAgent != nullptr ? std::string(m_pAgent->GetBodyName().c_str()) : std::string();
    const int count = m_pWriterInfo != nullptr ? m_pWriterInfo->GetDaughterBoardCount() : 0;
    int selected = -1;  // none: the box starts empty
    for (int i = 0; i < count; ++i) {
        const C_WriterDaughterBoardInfo* body = m_pWriterInfo->GetDaughterBoard(i);
        // A null entry counts as type 0 and is skipped by the check below, so body is not null
        // after it.
        const uint8_t type = body != nullptr ? body->GetWriterTypeSupport() : 0;
        if (type != 1 && type != 2) {
            continue;
        }
        const QString name = QString::fromStdString(body->GetDeviceNameText());
        m_pBodies->addItem(name);
        if (selected < 0 && name.toStdString() == current) {
            // The index comes from the box, not from i, because skipped bodies take no row: with
            // types 1, 3, 2 the third body has i = 2 but row 1. The first exact match wins.
            selected = m_pBodies->count() - 1;
        }
    }
    // Set even when it is -1, since a combo box makes the first item added to it current by
    // itself.
    m_pBodies->setCurrentIndex(selected);
}

void CSelectBodyDlg::OnOK() {
    // Takes the text rather than the row, so the name may be empty or match no body in the list.
    m_strSelectedName = m_pBodies->currentText().toStdString();
    accept();
}
