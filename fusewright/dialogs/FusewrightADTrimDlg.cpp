/*
 * Takes voltages and clocks for the AD trim, checks them and hands the agent both the raw choices
 * and the values computed from them. LoadValues fills the widgets, taking clock lists from the
 * daughter board info when it has some and from fixed tables otherwise. OnOK reads the texts
 * through ReadVoltageText, stops at the first failed check and gives ComputeADTrim checked
 * numbers. The order of the tables matters, since choices are stored as list indexes.
 */
#include "fusewright/dialogs/FusewrightADTrimDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/process/ConfigurationRules.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"

namespace fusewright {

std::optional<float> ReadVoltageText(const std::string& text) {
    if (text.empty())
        return 0.0f;
    float value = 0.0f;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character that does not belong to the number, so "5.0V" parses
    // as 5 but leaves ptr short of end and is refused; a leading space or plus sign is refused
    // too.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// The caller must pass a reference above zero and a target no larger than it, which keeps the
// first value within about 4095 and the integer cast in range.
ADTrimValues ComputeADTrim(float vdd, float reference, float target) {
    ADTrimValues values;
    // With reference 5 and target 1.396 this is 819 x 1.396 = 1143.3, cut to 1143 and written as
    // "0477"; the 0 is a fixed prefix, not padding, so small values give shorter texts.
    const float ad = 4095.0f / reference * target;
    char text[16];
    std::snprintf(text, sizeof text, "0%X", static_cast<unsigned>(static_cast<int32_t>(ad)));
    values.adValue = text;
    const float ratio = vdd / 5.0f;
    const float half = ratio * 0.5f;
    // A vdd of 5 gives 0.5 x 4096 = 2048; 3.3 gives 0.33 x 4096 = 1351.68, cut to 1351.
    values.idealVdd = static_cast<int32_t>(half * 4096.0f);
    return values;
}

}  // namespace fusewright

namespace {

using fusewright::WithId;

// "VDD" must stay last, because OnOK recognises it by position; the other entries must be plain
// numbers, as OnOK parses their text.
const char* const kReferences[] = {"2", "2.5", "4", "VDD"};
const char* const kInternalClocks[] = {"16M", "8M"};
const char* const kShcklClocks[] = {"2T", "4T", "8T", "16T"};
const char* const kAdclkClocks[] = {"Fosc/8", "Fosc/16", "Fosc/32", "Fosc/64"};
// A configuration is judged by the same choices.
static_assert(std::size(kReferences) == engine::kADTrimReferenceChoices);
static_assert(std::size(kInternalClocks) == engine::kADTrimFixedClockChoices[0]);
static_assert(std::size(kShcklClocks) == engine::kADTrimFixedClockChoices[1]);
static_assert(std::size(kAdclkClocks) == engine::kADTrimFixedClockChoices[2]);

// The values follow the order of kADTrimFixedClockChoices above: 0 internal, 1 SHCKL, 2 ADCLK.
enum ClockKind { kInternal, kShckl, kAdclk };

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

}  // namespace

FusewrightADTrimDlg::FusewrightADTrimDlg(C_FusewrightAgent* agent, QWidget* parent)
    : SettingDialog(150, "ADTrim Setting", parent), m_pAgent(agent) {
    m_pVdd = WithId(new QLineEdit(this), 1044);
    m_pVdd->setMaxLength(5);
    m_pReference = WithId(new QComboBox(this), 1102);
    m_pTarget = WithId(new QLineEdit(this), 1113);
    m_pTarget->setMaxLength(5);
    m_pInternal = WithId(new QComboBox(this), 1103);
    m_pShckl = WithId(new QComboBox(this), 1104);
    m_pAdclk = WithId(new QComboBox(this), 1105);
    m_pThreshold = WithId(new QLineEdit(this), 1115);
    m_pThreshold->setMaxLength(5);
    // Shown but not editable: the text comes from the agent in LoadValues, and OnOK still checks
    // it.
    m_pThreshold->setEnabled(false);

    auto* voltage = new QGroupBox(QStringLiteral("AD Voltage (V)"), this);
    auto* voltageForm = new QFormLayout(voltage);
    voltageForm->addRow(QStringLiteral("VDD:"), m_pVdd);
    voltageForm->addRow(QStringLiteral("AD Ref:"), m_pReference);
    voltageForm->addRow(QStringLiteral("Target:"), m_pTarget);
    auto* clock = new QGroupBox(QStringLiteral("Clock"), this);
    auto* clockForm = new QFormLayout(clock);
    clockForm->addRow(QStringLiteral("Internal:"), m_pInternal);
    clockForm->addRow(QStringLiteral("SHCKL:"), m_pShckl);
    clockForm->addRow(QStringLiteral("ADCLK:"), m_pAdclk);
    auto* others = new QGroupBox(QStringLiteral("Others"), this);
    auto* othersForm = new QFormLayout(others);
    othersForm->addRow(QStringLiteral("Threshold (%):"), m_pThreshold);

    QWidget* buttons = MakeButtons(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(voltage);
    layout->addWidget(clock);
    layout->addWidget(others);
    layout->addWidget(buttons);
}

void FusewrightADTrimDlg::FillClockList(QComboBox* list, const char* const* fixed, int fixedCount,
                                        int storedIndex, int kind) {
    list->clear();
    C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    const std::vector<tagBodyClockEntry>* entries = nullptr;
    int defaultIndex = 0;
    if (body) {
        switch (kind) {
            case kInternal:
                entries = &body->GetInternalClockList();
                defaultIndex = body->GetADTrimInternalClockDefaultIndex();
                break;
            case kShckl:
                entries = &body->GetSHCKLClockList();
                defaultIndex = body->GetADTrimSHCKLClockDefaultIndex();
                break;
            default:
                entries = &body->GetADCLKClockList();
                defaultIndex = body->GetADTrimADCLKClockDefaultIndex();
                break;
        }
    }
    // When the board supplies entries, its default index is selected and storedIndex is not used;
    // no board info or an empty list falls back to the fixed table with storedIndex.
    if (entries && !entries->empty()) {
        for (const tagBodyClockEntry& entry : *entries)
            list->addItem(QString::fromLocal8Bit(entry.text.c_str()));
        list->setCurrentIndex(defaultIndex);
    } else {
        for (int i = 0; i < fixedCount; ++i)
            list->addItem(QString::fromLatin1(fixed[i]));
        list->setCurrentIndex(storedIndex);
    }
}

void FusewrightADTrimDlg::LoadValues() {
    fusewright::Log(2, "=> FusewrightADTrimDlg::OnInitDialog()");
    m_pReference->clear();
    for (const char* reference : kReferences)
        m_pReference->addItem(QString::fromLatin1(reference));
    m_pReference->setCurrentIndex(m_pAgent->GetRefVoltageIndex());
    FillClockList(m_pShckl, kShcklClocks, static_cast<int>(std::size(kShcklClocks)),
                  m_pAgent->GetSHCLKIndex(), kShckl);
    FillClockList(m_pAdclk, kAdclkClocks, static_cast<int>(std::size(kAdclkClocks)),
                  m_pAgent->GetADCLKIndex(), kAdclk);
    FillClockList(m_pInternal, kInternalClocks, static_cast<int>(std::size(kInternalClocks)),
                  m_pAgent->GetInternalCLKIndex(), kInternal);
    // VDD and target start from these fixed texts on each load, not from what was last stored; the
    // reference and the threshold come from the agent.
    m_pVdd->setText(QStringLiteral("5.0"));
    m_pTarget->setText(QStringLiteral("1.396"));
    m_pThreshold->setText(QString::fromLocal8Bit(m_pAgent->GetThreshold().c_str()));
    fusewright::Log(2, "<= FusewrightADTrimDlg::OnInitDialog()");
}

// The result is false in all cases; OnOK ignores it and returns by itself right after the call, so
// nothing is stored.
bool FusewrightADTrimDlg::Fail(const char* text, QWidget* focus) {
    fusewright::ProgramMessage(text, platform::MB_OK);
    focus->setFocus();
    return false;
}

void FusewrightADTrimDlg::OnOK() {
    fusewright::Log(2, "=> FusewrightADTrimDlg::OnOK()");
    const std::string vddText = Text(m_pVdd);
    const std::string targetText = Text(m_pTarget);
    const std::string thresholdText = Text(m_pThreshold);
    const int referenceIndex = m_pReference->currentIndex();
    const bool vddReference = referenceIndex == m_pReference->count() - 1;

    if (vddText.empty()) {
        Fail("VDD Voltage Value Failed!", m_pVdd);
        return;
    }
    const std::optional<float> vdd = fusewright::ReadVoltageText(vddText);
    float reference = 0.0f;
    if (!vddReference) {
        const std::optional<float> ref =
            fusewright::ReadVoltageText(m_pReference->currentText().toStdString());
        // The comparisons are negated so that NaN, which from_chars can yield for the text "nan",
        // fails them as well.
        if (!ref || !(*ref > 0.0f)) {
            Fail("AD Ref. Voltage Value Failed!", m_pReference);
            return;
        }
        reference = *ref;
        // A fixed reference cannot lie above the supply: with reference 4, a VDD of 3.3 is refused
        // and 4 to 5.5 is accepted.
        if (!vdd || !(reference <= *vdd) || !(*vdd > 0.0f) || !(*vdd <= 5.5f)) {
            Fail("VDD Voltage Value Failed!", m_pVdd);
            return;
        }
    } else {
        if (!vdd || !(*vdd > 0.0f) || !(*vdd <= 5.5f)) {
            Fail("VDD Voltage Value Failed!", m_pVdd);
            return;
        }
        reference = *vdd;
    }
    const std::optional<float> target = fusewright::ReadVoltageText(targetText);
    // reference now holds the fixed choice or VDD itself, so the target is limited by whichever is
    // in use.
    if (targetText.empty() || !target || !(*target > 0.0f) || !(*target <= reference)) {
        Fail("Target Voltage Value Failed!", m_pTarget);
        return;
    }
    const std::optional<float> threshold = fusewright::ReadVoltageText(thresholdText);
    // An empty threshold reads as 0 and so fails here.
    if (!threshold || !(*threshold > 0.0f)) {
        Fail("Threshold Value Failed!", m_pThreshold);
        return;
    }
    const fusewright::ADTrimValues values = fusewright::ComputeADTrim(*vdd, reference, *target);
    // The agent gets the voltages as typed, not reformatted, next to the list indexes and the
    // computed values.
    m_pAgent->SetADTrim(vddText.c_str(), referenceIndex, targetText.c_str(), m_pInternal->currentIndex(),
                        m_pShckl->currentIndex(), m_pAdclk->currentIndex(), thresholdText.c_str(),
                        values.adValue.c_str(), values.idealVdd, 1);
    fusewright::Log(2, "<= FusewrightADTrimDlg::OnOK(), AD value = %s, ideal VDD = %d",
                    values.adValue.c_str(), values.idealVdd);
    Stored();
}
