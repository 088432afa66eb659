// The main dialog of the ZT200 tool: the source image and its OTP copy, the options read from the
// image, the choices the user adds, and Convert. The definitions come from the Config folder
// beside the program.
#pragma once

#include <QDialog>
#include <string>

#include "option_tools/common/RadioGroup.h"
#include "option_tools/zt200/ZT200COptionInfo.h"
#include "option_tools/zt200/ZT200Image.h"

class QLineEdit;

class CZT200_OptionToolDlg : public QDialog {
public:
    // A non-empty path is loaded while the dialog is built.
    explicit CZT200_OptionToolDlg(const std::string& commandLinePath = {}, QWidget* parent = nullptr);

    static std::string ConfigFolder();
    const CZT200COptionInfo& SourceDefinition() const { return source_; }
    const CZT200COptionInfo& DestinationDefinition() const { return destination_; }

private:
    void TakeValues();
    void PutValues();
    bool LoadSource();
    void OnBrowseSource();
    void OnBrowseDestination();
    void OnConvert();
    void ReportSkipped(const std::vector<std::string>& skipped) const;
    std::string SourcePath() const;
    std::string DestinationPath() const;
    void SetPaths(const std::string& source, const std::string& destination);

    QLineEdit* sourceEdit_;
    QLineEdit* destinationEdit_;
    optiontools::RadioGroup* security_;
    optiontools::RadioGroup* watchdog_;
    optiontools::RadioGroup* oscillator_;
    optiontools::RadioGroup* voltage_;
    optiontools::RadioGroup* chipSeries_;
    CZT200COptionInfo source_;
    CZT200COptionInfo destination_;
    zt200::State state_;
};
