// The About box of an option tool: the tool's icon, its version line and an OK button.
#pragma once

#include <QDialog>
#include <string>

class CAboutDlg : public QDialog {
public:
    CAboutDlg(QWidget* parent, const std::string& caption, const std::string& versionLine);
};
