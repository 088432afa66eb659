// The AD trim setting: supply and reference voltages, the target voltage, three clocks and the
// threshold; from them the AD value and the ideal VDD value the writer needs.
#pragma once

#include <optional>
#include <string>

#include "fusewright/dialogs/SettingDialog.h"

class C_FusewrightAgent;
class QComboBox;
class QLineEdit;

namespace fusewright {

// A decimal text read as a single-precision number without regard to the locale; the whole text
// must be the number, and an empty text reads as 0. Nothing when it is not a number.
std::optional<float> ReadVoltageText(const std::string& text);

struct ADTrimValues {
    std::string adValue;  // "0%X" of 4095 / reference x target, fraction dropped
    int32_t idealVdd = 0;
};
// Both values in single precision, as the writer expects them.
ADTrimValues ComputeADTrim(float vdd, float reference, float target);

}  // namespace fusewright

class FusewrightADTrimDlg : public fusewright::SettingDialog {
public:
    explicit FusewrightADTrimDlg(C_FusewrightAgent* agent, QWidget* parent = nullptr);

    // Checks the values and stores them; a failed check shows its message and keeps the dialog.
    void OnOK() override;

protected:
    void LoadValues() override;

private:
    void FillClockList(QComboBox* list, const char* const* fixed, int fixedCount, int storedIndex, int kind);
    bool Fail(const char* text, QWidget* focus);

    C_FusewrightAgent* m_pAgent;
    QLineEdit* m_pVdd;
    QComboBox* m_pReference;
    QLineEdit* m_pTarget;
    QComboBox* m_pInternal;
    QComboBox* m_pShckl;
    QComboBox* m_pAdclk;
    QLineEdit* m_pThreshold;
};
