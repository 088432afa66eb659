// The program limit: how many chips the writer programs in standalone mode before it stops.
#pragma once

#include "fusewright/dialogs/SettingDialog.h"

class C_FusewrightAgent;
class QLineEdit;

class CFusewrightTimeLimitDlg : public fusewright::SettingDialog {
public:
    static constexpr uint32_t kMaxProgramLimit = 0x200000;
    // The size stored when the limit is turned off.
    static constexpr uint32_t kProgramLimitOffSize = 0x100000;

    explicit CFusewrightTimeLimitDlg(C_FusewrightAgent* agent, QWidget* parent = nullptr);
    void OnOK() override;

protected:
    void LoadValues() override;

private:
    C_FusewrightAgent* m_pAgent;
    QLineEdit* m_pLimit;
};
