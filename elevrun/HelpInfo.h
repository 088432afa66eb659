// The usage dialog behind the run-as dialog's Help button: a read-only text with the library's
// usage lines and OK.
#pragma once

#include <QDialog>

class CHelpInfo : public QDialog {
public:
    explicit CHelpInfo(QWidget* parent = nullptr);

    // The usage text, lines ended by CR LF.
    static QString UsageText();
};
