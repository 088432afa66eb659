// The main dialog of the ZT300 tool: body, source and destination image, the four option groups
// and "Save Option", which writes the 0x40000-byte output.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "option_tools/common/RadioGroup.h"
#include "option_tools/zt300/ZT300Block.h"

class QComboBox;
class QLineEdit;

class CZT300_OptionToolDlg : public QDialog {
public:
    // A non-empty path is loaded while the dialog is built.
    explicit CZT300_OptionToolDlg(const std::string& commandLinePath = {}, QWidget* parent = nullptr);

private:
    zt300::Values TakeValues() const;
    void PutValues(const zt300::Values& values);
    void LoadImage(const std::string& path);
    void SetBody(int body, bool enabled);
    void SetZT300AControls(bool zt300a);
    void OnBodySelected(int body);
    void OnBrowseSource();
    void OnBrowseDestination();
    void OnSave();
    std::string SourcePath() const;
    std::string DestinationPath() const;

    QComboBox* body_;
    QLineEdit* source_;
    QLineEdit* destination_;
    optiontools::RadioGroup* pwmsel_;
    optiontools::RadioGroup* ef67sel_;
    optiontools::RadioGroup* ef45sel_;
    optiontools::RadioGroup* r32ksel_;
    optiontools::RadioGroup* wdtenb_;
    optiontools::RadioGroup* lvren_;
    std::array<optiontools::RadioGroup*, 8> efpl_{};
    std::array<optiontools::RadioGroup*, 8> segab_{};
    std::array<optiontools::RadioGroup*, 4> segcd_{};
    optiontools::RadioGroup* security_;
    bool userChoice_ = false;
    zt300::Values values_;
};
