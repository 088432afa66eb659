/*
 * Edits the oscillator trim of the selected body: a frequency and a pair of percent values, either
 * picked from the body's list or typed. LoadValues chooses the mode by looking the agent's stored
 * values up in that list, and SetListMode switches the controls and refills them. The chosen list
 * positions live in two index members rather than in the combo boxes, so they survive each refill.
 * OnOK checks frequency and percents first and hands everything to the agent in one call, so a
 * refused input changes nothing there.
 */
#include "fusewright/dialogs/FusewrightOSCTrimDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cinttypes>
#include <cstdio>
#include <optional>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/process/ConfigurationRules.h"
#include "foundation/common/TextHelpers.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"

namespace fusewright {

// Takes digits and dots only. Without a dot the text must be a single digit; with one, at most one
// character may follow the first dot. So "5", "2.5" and "12.5" pass, while "12" and "1.25" do not.
bool IsPercentText(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    const size_t dot = text.find('.');
    if (dot == std::string::npos)
        return text.size() == 1;
    return text.size() - dot - 1 <= 1;
}

}  // namespace fusewright

namespace {

using fusewright::WithId;

// Null when no body is selected, so callers have to test the list before using it. The list
// belongs to the body and is not copied.
const TextList* PercentList(const C_FusewrightAgent* agent) {
    const C_WriterDaughterBoardInfo* body = agent->GetBodyInfo();
    return body ? &body->GetOSCTrimPercentList() : nullptr;
}

// A body whose dialog keeps the frequency fixed takes its own.
bool FrequencyFixed(const C_WriterDaughterBoardInfo* body) {
    // False without a body. A true result therefore also tells the callers that they may
    // dereference the body.
    return body != nullptr && body->GetEnableOSCTrimModifyFrequency() == 0;
}

}  // namespace

FusewrightOSCTrimDlg::FusewrightOSCTrimDlg(C_FusewrightAgent* agent, QWidget* parent)
    : SettingDialog(155, "OSCTrim Setting", parent), m_pAgent(agent) {
    m_pFrequency = WithId(new QLineEdit(this), 1044);
    m_pFrequency->setMaxLength(8);
    auto* percent = new QGroupBox(QStringLiteral("Percent (%)"), this);
    m_pListMode = WithId(new QRadioButton(percent), 1127);
    m_pNegativeList = WithId(new QComboBox(percent), 1102);
    m_pPositiveList = WithId(new QComboBox(percent), 1103);
    m_pTypedMode = WithId(new QRadioButton(percent), 1134);
    m_pNegativeText = WithId(new QLineEdit(percent), 1124);
    // Four characters are enough for two digits, the dot and one decimal, as in "12.5".
    m_pNegativeText->setMaxLength(4);
    m_pPositiveText = WithId(new QLineEdit(percent), 1125);
    m_pPositiveText->setMaxLength(4);

    auto* grid = new QGridLayout(percent);
    grid->addWidget(m_pListMode, 0, 0);
    grid->addWidget(m_pNegativeList, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("~"), percent), 0, 2);
    grid->addWidget(m_pPositiveList, 0, 3);
    grid->addWidget(m_pTypedMode, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("-"), percent), 1, 1, Qt::AlignRight);
    grid->addWidget(m_pNegativeText, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("+"), percent), 1, 3, Qt::AlignRight);
    grid->addWidget(m_pPositiveText, 1, 4);

    auto* frequency = new QGridLayout;
    frequency->addWidget(new QLabel(QStringLiteral("Frequency:"), this), 0, 0);
    frequency->addWidget(m_pFrequency, 0, 1);

    QWidget* buttons = MakeButtons(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frequency);
    layout->addWidget(percent);
    layout->addWidget(buttons);

    // clicked is sent for user actions and not by setChecked(), so SetListMode can set the radio
    // buttons without calling itself again.
    connect(m_pListMode, &QRadioButton::clicked, this, [this] { SetListMode(true); });
    connect(m_pTypedMode, &QRadioButton::clicked, this, [this] { SetListMode(false); });
    // activated is likewise sent only for a choice by the user. Clearing and refilling the combo
    // boxes changes their current index but leaves these members alone.
    connect(m_pPositiveList, &QComboBox::activated, this, [this](int index) { m_nPositiveIndex = index; });
    connect(m_pNegativeList, &QComboBox::activated, this, [this](int index) { m_nNegativeIndex = index; });
}

// Shows one mode and resets the inputs of both: typed texts are dropped, and the combo boxes are
// rebuilt and set from the index members. Callers must therefore set the indexes before the call
// and any typed text after it.
void FusewrightOSCTrimDlg::SetListMode(bool listMode) {
    m_bListMode = listMode;
    m_pListMode->setChecked(listMode);
    m_pTypedMode->setChecked(!listMode);
    m_pNegativeList->setEnabled(listMode);
    m_pPositiveList->setEnabled(listMode);
    m_pNegativeText->setEnabled(!listMode);
    m_pPositiveText->setEnabled(!listMode);
    m_pNegativeText->clear();
    m_pPositiveText->clear();
    m_pPositiveList->clear();
    m_pNegativeList->clear();
    if (const TextList* list = PercentList(m_pAgent)) {
        for (int i = 0; i < list->GetCount(); ++i) {
            const QString text = QString::fromLocal8Bit(list->GetAt(i).c_str());
            // The sign is for display only. OnOK takes the value from the body's list by index, so
            // the prefix never reaches the agent.
            m_pPositiveList->addItem(QStringLiteral("+ ") + text);
            m_pNegativeList->addItem(QStringLiteral("- ") + text);
        }
    }
    m_pPositiveList->setCurrentIndex(m_nPositiveIndex);
    m_pNegativeList->setCurrentIndex(m_nNegativeIndex);
}

void FusewrightOSCTrimDlg::LoadValues() {
    fusewright::Log(2, "=> FusewrightOSCTrimDlg::OnInitDialog()");
    const C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    m_pFrequency->setText(QString::number(FrequencyFixed(body) ? body->GetOSCTrimFrequency()
                                                               : m_pAgent->GetOSCTrimFrequency()));
    const C_CLString positive = m_pAgent->GetOSCTrimPercentPositive();
    const C_CLString negative = m_pAgent->GetOSCTrimPercentNegative();
    const int defaultIndex = body ? body->GetOSCTrimPercentDefaultIndex() : 0;
    // The body's default stands for each side whose stored value is not found in the list below.
    m_nPositiveIndex = m_nNegativeIndex = defaultIndex;

    const TextList* list = PercentList(m_pAgent);
    if (!list || list->GetCount() == 0) {
        SetListMode(false);
        m_pPositiveText->setEnabled(false);
    } else {
        bool positiveFound = false, negativeFound = false;
        // Looks both stored values up in one pass and stops once both are found. With the list 1,
        // 2, 3, 5 and the stored values +2 and -3 the indexes become 1 and 2, and the 5 is not
        // visited.
        for (int i = 0; i < list->GetCount() && !(positiveFound && negativeFound); ++i) {
            if (list->GetAt(i) == positive) {
                m_nPositiveIndex = i;
                positiveFound = true;
            }
            if (list->GetAt(i) == negative) {
                m_nNegativeIndex = i;
                negativeFound = true;
            }
        }
        // List mode needs both values. If just one is in the list, both are shown as typed texts;
        // its index is kept all the same, so a switch to list mode preselects it beside the
        // default for the other side.
        SetListMode(positiveFound && negativeFound);
    }
    // Has to follow SetListMode, which clears both edits.
    if (!m_bListMode) {
        m_pPositiveText->setText(QString::fromLocal8Bit(positive.c_str()));
        m_pNegativeText->setText(QString::fromLocal8Bit(negative.c_str()));
    }
    // Without a body the frequency is shown but cannot be edited.
    m_pFrequency->setEnabled(body && body->GetEnableOSCTrimModifyFrequency() != 0);
    fusewright::Log(2, "<= FusewrightOSCTrimDlg::OnInitDialog()");
}

void FusewrightOSCTrimDlg::OnOK() {
    fusewright::Log(2, "=> FusewrightOSCTrimDlg::OnOK()");
    const C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    // A fixed frequency is taken from the body again and not from the edit. Otherwise the edit's
    // length limit of 8 keeps a typed number at 99999999 or less, well within 32 bits.
    const uint32_t frequency = FrequencyFixed(body)
                                   ? body->GetOSCTrimFrequency()
                                   : foundation::StringToUInt(m_pFrequency->text().toStdString().c_str());
    // Without a body, or for a body that has no band, any frequency goes through. Both ends of a
    // band are allowed values, and a body's fixed frequency is checked as well.
    if (const std::optional<engine::FrequencyBand> band =
            body != nullptr ? engine::OSCTrimFrequencyBand(*body) : std::nullopt) {
        const uint64_t lower = band->lower;
        const uint64_t upper = band->upper;
        if (frequency < lower || frequency > upper) {
            // The fixed words take 71 characters and two 64-bit numbers at most 20 digits each, so
            // the message always fits.
            char text[160];
            std::snprintf(text, sizeof text,
                          "The value of frequency is failed, please check.\nThe range is from %" PRIu64
                          " to %" PRIu64 ".",
                          lower, upper);
            fusewright::ProgramMessage(text, platform::MB_OK | platform::MB_ICONERROR);
            m_pFrequency->setFocus();
            return;
        }
    }
    C_CLString positive, negative;
    if (m_bListMode) {
        // A stored or default index beyond the body's list names no percent value.
        const TextList* list = PercentList(m_pAgent);
        // A missing list counts as empty, so every index fails the test below and the list is not
        // dereferenced.
        const int count = list ? list->GetCount() : 0;
        if (m_nPositiveIndex < 0 || m_nPositiveIndex >= count || m_nNegativeIndex < 0 ||
            m_nNegativeIndex >= count) {
            fusewright::ProgramMessage("The value of percent is failed, please check.",
                                       platform::MB_OK | platform::MB_ICONERROR);
            return;
        }
        positive = list->GetAt(m_nPositiveIndex);
        negative = list->GetAt(m_nNegativeIndex);
    } else {
        const std::string positiveText = m_pPositiveText->text().toStdString();
        const std::string negativeText = m_pNegativeText->text().toStdString();
        // Both sides must pass; an empty edit is refused too, so neither side can be left out.
        if (!fusewright::IsPercentText(positiveText) || !fusewright::IsPercentText(negativeText)) {
            fusewright::ProgramMessage("The value of percent is failed, please check.",
                                       platform::MB_OK | platform::MB_ICONERROR);
            return;
        }
        positive = positiveText.c_str();
        negative = negativeText.c_str();
    }
    // The only place where the dialog changes the agent, reached after every check has passed.
    m_pAgent->SetOSCTrim(frequency, positive, negative, 1);
    fusewright::Log(2, "<= FusewrightOSCTrimDlg::OnOK(), frequency = %u", frequency);
    Stored();
}
