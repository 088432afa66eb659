// One group of radio buttons with its label. The group's value is the position of its checked
// button (0 for the first), -1 when none is checked. Each button's objectName is "id" and its
// resource id, the label's too when it has one.
#pragma once

#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QButtonGroup;
class QLabel;
class QRadioButton;

namespace optiontools {

struct RadioButtonSpec {
    int id;
    std::string text;
};

class RadioGroup : public QWidget {
public:
    RadioGroup(QWidget* parent, const std::string& label, std::vector<RadioButtonSpec> buttons,
               int labelId = 0);

    int Value() const;
    void SetValue(int value);
    QRadioButton* Button(int position) const { return buttons_.at(static_cast<size_t>(position)); }
    int Count() const { return static_cast<int>(buttons_.size()); }
    QLabel* Label() const { return label_; }
    QButtonGroup* Buttons() const { return group_; }
    // Enables or disables the buttons; the label stays as it is.
    void SetButtonsEnabled(bool enabled);

private:
    QLabel* label_ = nullptr;
    QButtonGroup* group_ = nullptr;
    std::vector<QRadioButton*> buttons_;
};

// "id1044" for resource id 1044.
QString ResourceName(int id);

}  // namespace optiontools
