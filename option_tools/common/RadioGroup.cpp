/*
 * Builds a row of radio buttons and turns its checked state into a number and back. Each button is
 * registered in the QButtonGroup under its position and stored at the same index in buttons_, and
 * Value and SetValue rely on these two agreeing.
 */
#include "option_tools/common/RadioGroup.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace optiontools {

QString ResourceName(int id) {
    return QStringLiteral("id%1").arg(id);
}

RadioGroup::RadioGroup(QWidget* parent, const std::string& label, std::vector<RadioButtonSpec> buttons,
                       int labelId)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!label.empty()) {
        label_ = new QLabel(QString::fromStdString(label), this);
        if (labelId != 0) {
            label_->setObjectName(ResourceName(labelId));
        }
        layout->addWidget(label_);
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* button = new QRadioButton(QString::fromStdString(buttons[i].text), this);
        button->setObjectName(ResourceName(buttons[i].id));
        // The position serves as the group id, so checkedId is the value itself and gives -1 when
        // nothing is checked; the resource id lives only in the object name.
        group_->addButton(button, static_cast<int>(i));
        layout->addWidget(button);
        buttons_.push_back(button);
    }
    layout->addStretch();
}

int RadioGroup::Value() const {
    return group_->checkedId();
}

void RadioGroup::SetValue(int value) {
    // Any value outside the range, such as -1, clears the choice.
    if (value >= 0 && value < Count()) {
        buttons_[static_cast<size_t>(value)]->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last button.
    group_->setExclusive(false);
    for (QRadioButton* button : buttons_) {
        button->setChecked(false);
    }
    // Without this, later clicks could leave several buttons checked.
    group_->setExclusive(true);
}

void RadioGroup::SetButtonsEnabled(bool enabled) {
    for (QRadioButton* button : buttons_) {
        button->setEnabled(enabled);
    }
}

}  // namespace optiontools
