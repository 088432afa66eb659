// The external bridge: the time-out of the bridge step and its busy check.
#pragma once

#include "fusewright/dialogs/SettingDialog.h"

class C_FusewrightAgent;
class CFusewrightCommon;
class QCheckBox;
class QLineEdit;

class FusewrightExtBridgeDlg : public fusewright::SettingDialog {
public:
    FusewrightExtBridgeDlg(C_FusewrightAgent* agent, CFusewrightCommon* common, QWidget* parent = nullptr);
    void OnOK() override;

protected:
    void LoadValues() override;

private:
    C_FusewrightAgent* m_pAgent;
    [[maybe_unused]] CFusewrightCommon* m_pCommon;  // handed over with the dialog, not needed by it
    QLineEdit* m_pTimeout;
    QCheckBox* m_pCheckBusy;
};
