// The generator's main dialog: the settings fields, Clean Up, Export and the progress bar. Export
// checks the fields and the block, asks for the list file and generates it on a worker thread;
// the worker reaches the dialog only through queued calls. Closing the dialog saves the block.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "serialforge/SerialSettings.h"

class CFusewrightCommon;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CSerialforgeDlg : public QDialog {
public:
    // Where each generation's random seed comes from (the system's random source unless a test
    // gives its own).
    using SeedSource = std::function<uint32_t()>;

    explicit CSerialforgeDlg(QWidget* parent = nullptr, SeedSource seeds = {});
    ~CSerialforgeDlg() override;

    // The states of ReportProgress.
    enum ProgressState { kStateSuccess = 1, kStateFailure = 2, kStateRunning = 3 };
    // Sets the progress bar; success and failure show their message. A failure's cause, when given,
    // takes the place of the advice to check the settings.
    void ReportProgress(int position, int state, const std::string& cause = {});

    // Waits for a running generation and delivers what it reported. Tests call it after Export.
    void FinishGeneration();

    const serialforge::SerialSettings& Settings() const { return block_; }
    bool IsGenerating() const { return generating_; }

private:
    // The field check of one edit: its message and the focus on it when the text is not valid.
    std::optional<uint32_t> CheckInputField(int id);
    void ShowSettings();
    void OnExport();
    void OnCleanUp();
    void SetInputsEnabled(bool enabled);
    void Generate(serialforge::SerialSettings block, std::string path, uint32_t seed);
    QLineEdit* Edit(int id) const;

    std::unique_ptr<CFusewrightCommon> common_;
    SeedSource seeds_;
    serialforge::SerialSettings block_;
    std::string settingsPath_;
    std::string listPath_;
    bool generating_ = false;
    std::thread worker_;

    QComboBox* sizeList_ = nullptr;
    QComboBox* typeList_ = nullptr;
    QPushButton* cleanUp_ = nullptr;
    QPushButton* export_ = nullptr;
    QProgressBar* progress_ = nullptr;
};
