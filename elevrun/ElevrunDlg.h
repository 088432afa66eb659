// The run-as dialog: start the program as the current user or as another user. The system's
// prompt asks for that user's password, so the dialog has no password to ask for: its password row
// stays hidden, and "remember" keeps the user name only.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace elevrun {
class Runas;
}

class CElevrunDlg : public QDialog {
public:
    CElevrunDlg(elevrun::Runas& runas, QWidget* parent = nullptr);

    // Shows the usage dialog; tests replace it.
    std::function<void(QWidget* parent)> showHelp;

    void OnOK();
    void OnBrowse();
    void OnRadioClicked();

private:
    elevrun::Runas& runas_;
    QRadioButton* currentUser_ = nullptr;
    QRadioButton* runAs_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* path_ = nullptr;
    QCheckBox* remember_ = nullptr;
};
