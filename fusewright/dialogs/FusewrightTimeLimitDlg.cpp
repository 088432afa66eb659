/*
 * Edits the program limit kept in the agent as a decimal number. LoadValues shows the stored size,
 * and OnOK sorts the typed value into three cases: too large, zero or usable. Zero turns the limit
 * off after a question, and the other two end in the same store call, the large one cut to the
 * maximum first.
 */
#include "fusewright/dialogs/FusewrightTimeLimitDlg.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "engine/agent/FusewrightAgent.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"

using fusewright::WithId;

CFusewrightTimeLimitDlg::CFusewrightTimeLimitDlg(C_FusewrightAgent* agent, QWidget* parent)
    : SettingDialog(149, "Program Limit Setting", parent), m_pAgent(agent) {
    m_pLimit = WithId(new QLineEdit(this), 1044);
    // Seven digits are just enough for the maximum, 0x200000 = 2097152.
    m_pLimit->setMaxLength(7);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Program Limit:"), m_pLimit);
    QWidget* buttons = MakeButtons(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CFusewrightTimeLimitDlg::LoadValues() {
    m_pLimit->setText(QString::number(m_pAgent->GetProgramLimitTimeSize()));
}

void CFusewrightTimeLimitDlg::OnOK() {
    // A decimal integer as the C library reads it: leading digits, the rest ignored; compared
    // without sign, so a negative text counts as large.
    const long long parsed = std::strtoll(m_pLimit->text().toStdString().c_str(), nullptr, 10);
    // Clamping before the cast keeps a huge number from wrapping into a small one: 4294967297
    // would otherwise become 1. A typed -1 becomes 0xFFFFFFFF and so counts as too large.
    uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(parsed > INT32_MAX   ? INT32_MAX
                                                                : parsed < INT32_MIN ? INT32_MIN
                                                                                     : parsed));
    fusewright::Log(2, "=> CFusewrightTimeLimitDlg::OnOK(), value = %u", value);
    if (value > kMaxProgramLimit) {
        // The cut value goes on to the store call at the end: typing 3000000 shows the message and
        // then stores 2097152.
        value = kMaxProgramLimit;
        char text[96];
        std::snprintf(text, sizeof text, "Program limit exceeded maximum number %d, please modify it.",
                      static_cast<int>(kMaxProgramLimit));
        fusewright::ProgramMessage(text, platform::MB_OK);
    } else if (value == 0) {
        // An empty field or a text without leading digits also parses as 0 and gets this question.
        // Any answer but Yes returns with nothing stored.
        if (fusewright::ProgramMessage("Do you want to disable the program limit?",
                                       platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
            return;
        m_pAgent->SetProgramTimeLimit(kProgramLimitOffSize, 0);
        Stored();
        return;
    }
    m_pAgent->SetProgramTimeLimit(value, 1);
    Stored();
}
