// A dialog that shows one picture file (any format the picture reader knows), drawn into the
// whole client area. A file that cannot be read shows the file error with its path and closes.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <string>

class CShowJPG : public QDialog {
public:
    explicit CShowJPG(std::string path, QWidget* parent = nullptr);

    bool HasPicture() const { return !picture_.isNull(); }
    // The error shown for a file that cannot be read.
    static std::string FileErrorText(const std::string& path);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool OnInitDialog();

    std::string path_;
    QPixmap picture_;
    bool initialised_ = false;
};
