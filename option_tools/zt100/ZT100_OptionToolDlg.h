// The main dialog of the ZT100 tool: body, source image and option file, the common options, one
// page per body, and the buttons that read a block back or write it into a file. The chosen body
// and the two paths are kept in ZT100Option.ini beside the program.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "option_tools/common/RadioGroup.h"
#include "option_tools/zt100/ZT100Block.h"

class CZT100PageWnd;
class QComboBox;
class QLineEdit;
class QTabWidget;

class CZT100_OptionToolDlg : public QDialog {
public:
    explicit CZT100_OptionToolDlg(QWidget* parent = nullptr);

    static std::string SettingsPath();
    CZT100PageWnd* Page(int body) const { return pages_.at(static_cast<size_t>(body)); }

    // Exit, Esc and the close box keep the settings, then close.
    void reject() override;

private:
    zt100::Values TakeValues() const;
    void PutValues(const zt100::Values& values);
    void SelectBody(int body);
    void ReadSettings();
    void WriteSettings() const;
    std::string SourcePath() const;
    std::string OptionPath() const;

    void OnBrowseSource();
    void OnBrowseOption();
    void OnSaveOptionFile();
    void OnGetFromOptionFile();
    void OnGetFromBinFile();
    void OnSaveToBinaryFile();
    void OnSaveToNewBinaryFile();
    // Reads the block of a file of at least 0x4800 bytes back into the controls.
    void ReadBlockOf(const std::string& path);
    void SaveMessage(const std::string& path) const;

    QComboBox* body_;
    QTabWidget* tabs_;
    QLineEdit* source_;
    QLineEdit* option_;
    std::array<CZT100PageWnd*, zt100::kBodyCount> pages_{};
    optiontools::RadioGroup* systemProtection_;
    optiontools::RadioGroup* resetPin_;
    optiontools::RadioGroup* cpuSys_;
    optiontools::RadioGroup* illegalReset_;
    optiontools::RadioGroup* select32k_;
    optiontools::RadioGroup* watchdog_;
    optiontools::RadioGroup* lvr_;
    optiontools::RadioGroup* security_;
};
