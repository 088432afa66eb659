// The generator's About box: its name with the program's version.
#pragma once

#include <QDialog>
#include <string>

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

namespace serialforge {

// The program's short name, in the About entry, the box's caption and its text.
inline constexpr char kShortName[] = "Serial Number Generator";

// "V" and the product version of the program's own version record ("%d.%d.%d.%d", or "%d.%d.%d"
// when the fourth part is 0); empty when the program carries no record.
std::string GetVersionText();

}  // namespace serialforge
