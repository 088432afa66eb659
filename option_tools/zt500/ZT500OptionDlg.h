// The main dialog of the ZT500 tool: body, source image, the three option bits and "Save
// Setting", which writes the copy with the new option byte.
#pragma once

#include <QDialog>
#include <string>

#include "option_tools/common/RadioGroup.h"
#include "option_tools/zt500/ZT500Option.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class CZT500OptionDlg : public QDialog {
public:
    explicit CZT500OptionDlg(QWidget* parent = nullptr);

private:
    zt500::Values TakeValues() const;
    void PutValues(const zt500::Values& values);
    void OnBodySelected(int body);
    void OnBrowse();
    void OnSave();

    QComboBox* body_;
    QLineEdit* source_;
    QLineEdit* copy_;
    QPushButton* save_;
    optiontools::RadioGroup* security_;
    optiontools::RadioGroup* watchdog_;
    optiontools::RadioGroup* spu_;
};
