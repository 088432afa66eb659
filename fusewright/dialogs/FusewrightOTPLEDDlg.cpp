/*
 * Lets the user switch the OTP LED off or give a hexadecimal number for it, and keeps the choice
 * in the agent. LoadValues fills the controls from the agent's stored action and number, and OnOK
 * takes them back the other way. A number is stored only once it has parsed and lies under the
 * agent's program limit; a refused one leaves the agent unchanged and the dialog open.
 */
#include "fusewright/dialogs/FusewrightOTPLEDDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"

using fusewright::WithId;

FusewrightOTPLEDDlg::FusewrightOTPLEDDlg(C_FusewrightAgent* agent, CFusewrightCommon* common, QWidget* parent)
    : SettingDialog(157, "OTP LED Setting (Hardware veriosn must be V1.2 and later.)", parent),
      m_pAgent(agent),
      m_pCommon(common) {
    m_pDisable = WithId(new QRadioButton(QStringLiteral("Disable"), this), 1127);
    m_pEnable = WithId(
        new QRadioButton(QStringLiteral("Enable, OTP LED ON when redundant program number under 0x"), this),
        1134);
    m_pNumber = WithId(new QLineEdit(this), 1044);
    // Eight hexadecimal digits are the most a uint32_t holds (0xFFFFFFFF).
    m_pNumber->setMaxLength(8);
    auto* enableRow = new QHBoxLayout;
    enableRow->addWidget(m_pEnable);
    enableRow->addWidget(m_pNumber);
    enableRow->addWidget(new QLabel(QStringLiteral("(HEX)"), this));
    QWidget* buttons = MakeButtons(1135);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pDisable);
    layout->addLayout(enableRow);
    layout->addWidget(buttons);
}

void FusewrightOTPLEDDlg::LoadValues() {
    m_pNumber->clear();
    if (!m_pAgent->GetOTPLEDAction()) {
        m_pDisable->setChecked(true);
    } else {
        // Base 16 without a prefix, matching the (HEX) label: a stored 255 appears as "ff".
        m_pNumber->setText(QString::number(m_pAgent->GetOTPLEDNumber(), 16));
        m_pEnable->setChecked(true);
    }
}

void FusewrightOTPLEDDlg::OnOK() {
    fusewright::Log(2, "=> FusewrightOTPLEDDlg::OnOK()");
    if (m_pDisable->isChecked()) {
        m_pAgent->SetOTPLEDNumber(0, 0);
        accept();
        return;
    }
    const QString text = m_pNumber->text();
    if (!m_pEnable->isChecked() && text.isEmpty()) {
        fusewright::ProgramMessage("Setting failed, please check!", platform::MB_OK);
        return;
    }
    int error = 0;
    const uint32_t value = m_pCommon->String2Hex(text.toStdString().c_str(), &error);
    // The number must lie strictly below the program limit: with a limit of 0x100, 0xFF is
    // accepted and 0x100 is refused.
    if (error != 0 || value >= m_pAgent->GetProgramLimitTimeSize()) {
        fusewright::ProgramMessage("Setting failed, please check!", platform::MB_OK);
        return;
    }
    m_pAgent->SetOTPLEDNumber(value, 1);
    Stored();
}
