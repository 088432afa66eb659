// The OTP LED: from which remaining program count the writer lights its OTP LED.
#pragma once

#include "fusewright/dialogs/SettingDialog.h"

class C_FusewrightAgent;
class CFusewrightCommon;
class QLineEdit;
class QRadioButton;

class FusewrightOTPLEDDlg : public fusewright::SettingDialog {
public:
    FusewrightOTPLEDDlg(C_FusewrightAgent* agent, CFusewrightCommon* common, QWidget* parent = nullptr);
    void OnOK() override;

protected:
    void LoadValues() override;

private:
    C_FusewrightAgent* m_pAgent;
    CFusewrightCommon* m_pCommon;
    QRadioButton* m_pDisable;
    QRadioButton* m_pEnable;
    QLineEdit* m_pNumber;
};
