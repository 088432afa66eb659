// Asks whether a setting that is on should be disabled or modified. The answer is a number of its
// own: 1 disable, 2 modify, 3 cancel (also Esc and the close request); every button closes.
#pragma once

#include <QDialog>

class QLabel;

class CFusewrightConfirmDlg : public QDialog {
public:
    enum : int { kDisable = 1, kModify = 2, kCancel = 3 };

    // The type names the feature: 1 AD trim, 2 serial number, 3 program limit, 4 OSC trim,
    // 5 OTP LED, 6 external bridge.
    explicit CFusewrightConfirmDlg(int type, QWidget* parent = nullptr);

    int GetResult() const { return m_nResult; }
    void reject() override;

    // The caption and text of a type.
    static QString Caption(int type);
    static QString Text(int type);

private:
    void Finish(int result);

    int m_nType;
    int m_nResult = kCancel;
};
