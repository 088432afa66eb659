// The main dialog of the ZT400 tool: body, source and destination image, the option groups and
// "Save Option", which writes an image of the body's size with the option block.
#pragma once

#include <QDialog>
#include <string>

#include "option_tools/common/RadioGroup.h"
#include "option_tools/zt400/ZT400Block.h"

class QComboBox;
class QLineEdit;

class CZT400_OptionToolDlg : public QDialog {
public:
    explicit CZT400_OptionToolDlg(QWidget* parent = nullptr);

private:
    zt400::Values TakeValues() const;
    void PutValues(const zt400::Values& values);
    void Reset();
    void OnBodySelected();
    void ShowAdcChannels(bool shown);
    void OnBrowseSource();
    void OnBrowseDestination();
    void OnSave();
    std::string SourcePath() const;
    std::string DestinationPath() const;

    QComboBox* body_;
    QLineEdit* source_;
    QLineEdit* destination_;
    optiontools::RadioGroup *wdog_, *x32ken_, *lvden_, *spiop_, *adcop_;
    optiontools::RadioGroup *pd5_, *pd4_, *pd3_, *pc3_, *pc2_, *pc1_, *pc0_;
    optiontools::RadioGroup *pa3_, *pa2_, *pa1_, *pa0_, *pa1adc_, *pa0adc_, *secure_;
    optiontools::RadioGroup *lvren_, *lvrset_;
};
