/*
 * Edits the agent's bridge time-out and busy check. LoadValues copies both from the agent into the
 * controls, and OnOK writes them back once the time-out has been read as a number other than zero.
 * A refused time-out returns before any setter is called, so the agent keeps its old values.
 */
#include "fusewright/dialogs/FusewrightExtBridgeDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <charconv>
#include <string>

#include "engine/agent/FusewrightAgent.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"

using fusewright::WithId;

FusewrightExtBridgeDlg::FusewrightExtBridgeDlg(C_FusewrightAgent* agent, CFusewrightCommon* common,
                                               QWidget* parent)
    : SettingDialog(163, "ExtBridge Setting", parent), m_pAgent(agent), m_pCommon(common) {
    m_pTimeout = WithId(new QLineEdit(this), 1044);
    m_pTimeout->setMaxLength(10);
    // The pattern also matches an empty text, so OnOK has to cope with an edit that holds no
    // digits.
    m_pTimeout->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pTimeout));
    m_pCheckBusy = WithId(new QCheckBox(QStringLiteral("Check Busy"), this), 1065);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ExtBirdge Time Out (ms):"), m_pTimeout);
    form->addRow(m_pCheckBusy);
    QWidget* buttons = MakeButtons(1135);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void FusewrightExtBridgeDlg::LoadValues() {
    m_pTimeout->setText(QString::number(static_cast<qulonglong>(m_pAgent->GetExtBridgeTimeout())));
    m_pCheckBusy->setChecked(m_pAgent->GetExtBridgeCheckBusyAction() != 0);
}

void FusewrightExtBridgeDlg::OnOK() {
    // Digits only (the edit's validator); read as 64 bits, the setter keeps it within 32.
    const std::string text = m_pTimeout->text().toStdString();
    // Ten digits reach 9999999999, more than an unsigned 32-bit value can hold.
    uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number beyond 64 bits becomes the largest value; an empty edit gives invalid_argument and
    // so 0, which is refused below just like a typed 0.
    if (ec == std::errc::result_out_of_range)
        value = UINT64_MAX;
    else if (ec != std::errc())
        value = 0;
    (void)ptr;
    fusewright::Log(2, "=> FusewrightExtBridgeDlg::OnOK(), time-out = %llu",
                    static_cast<unsigned long long>(value));
    if (value == 0) {
        fusewright::ProgramMessage("The timeout value is failed, please check!", platform::MB_OK);
        return;
    }
    // OK sets the bridge action to 1 whatever it was before, so this has to stay behind the zero
    // check.
    m_pAgent->SetExtBridgeAction(1);
    m_pAgent->SetExtBridgeTimeout(value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                           : static_cast<int64_t>(value));
    m_pAgent->SetExtBridgeCheckBusyAction(m_pCheckBusy->isChecked() ? 1 : 0);
    Stored();
}
