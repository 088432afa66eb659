// What the two hint-picture dialogs share about their picture control: a left click on it asks
// for the picture to be opened, and the first mouse move over the dialog makes the tooltip that
// says so; every mouse move is passed to that tooltip.
#pragma once

#include <QObject>
#include <functional>

class CustomToolTipPlain;
class QLabel;
class QWidget;

class HintPictureTip : public QObject {
public:
    static constexpr char kTipText[] = "Click to open the original picture file.";

    // Watches the dialog and its controls; onClick runs for a click on the picture.
    HintPictureTip(QWidget* dialog, QLabel* picture, std::function<void()> onClick);

    // The tooltip; null before the first mouse move.
    CustomToolTipPlain* ToolTip() const { return tip_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* dialog_;
    QLabel* picture_;
    std::function<void()> onClick_;
    CustomToolTipPlain* tip_ = nullptr;
};
