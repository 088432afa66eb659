// The OSC trim setting: the target frequency and the deviations below and above it in percent,
// picked from the body's list or typed in.
#pragma once

#include <string>

#include "fusewright/dialogs/SettingDialog.h"

class C_FusewrightAgent;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace fusewright {

// A typed percent text: digits and dots only, starting with a digit or a dot; with a dot at
// most one character after the first dot, without one a single digit.
bool IsPercentText(const std::string& text);

}  // namespace fusewright

class FusewrightOSCTrimDlg : public fusewright::SettingDialog {
public:
    explicit FusewrightOSCTrimDlg(C_FusewrightAgent* agent, QWidget* parent = nullptr);

    void OnOK() override;
    // true: pick the percent values from the lists; false: type them.
    void SetListMode(bool listMode);

protected:
    void LoadValues() override;

private:
    C_FusewrightAgent* m_pAgent;
    QLineEdit* m_pFrequency;
    QRadioButton* m_pListMode;
    QComboBox* m_pNegativeList;
    QComboBox* m_pPositiveList;
    QRadioButton* m_pTypedMode;
    QLineEdit* m_pNegativeText;
    QLineEdit* m_pPositiveText;
    int m_nPositiveIndex = 0;
    int m_nNegativeIndex = 0;
    bool m_bListMode = false;
};
