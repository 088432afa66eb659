// The About box of the mass-production program: caption, tool version, release date, copyright
// and the text of its OK button, all given by the main window (so that a language file's texts
// count), with the program's icon.
#pragma once

#include <QDialog>
#include <string>

class QLabel;

namespace fusewright_mp {

class CAboutDlg : public QDialog {
public:
    // Caption, tool version, release date, copyright, a text the box keeps, OK button text.
    CAboutDlg(const std::string (&texts)[6], QWidget* parent = nullptr);
};

}  // namespace fusewright_mp
