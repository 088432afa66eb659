// Answers the modal windows that a call runs itself (a file dialog or a message box under exec()),
// as a user would: each step acts on the modal window that is up when its turn comes, one just
// shown or one the last step left up. A window up with no step left fails the test and is closed,
// so the call under test always returns.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QFileDialog;
class QWidget;

namespace fwtest {

class ModalSteps {
public:
    using Step = std::function<void(QWidget& window)>;
    explicit ModalSteps(std::vector<Step> steps);
    ModalSteps(const ModalSteps&) = delete;
    ModalSteps& operator=(const ModalSteps&) = delete;

    // What each step met, in order: "dialog <the path its selection gives>" for a file dialog,
    // "box <its text>" for a message box, the class name for another window.
    const QStringList& Met() const { return met_; }
    // Whether every step ran.
    bool Done() const { return next_ == steps_.size(); }

private:
    void Schedule();
    void Poll();

    std::vector<Step> steps_;
    size_t next_ = 0;
    QStringList met_;
    QObject context_;  // pending polls end with it
};

// Types a name into a file dialog's file-name line.
void TypeFileName(QFileDialog& dialog, const QString& name);
// Presses Enter in a widget, as the keyboard delivers it.
void PressEnter(QWidget& widget);

// Steps for a file dialog: a name typed and Enter; the name in the line and the dialog closed as
// accepted without Qt's checks, as a native dialog closes.
ModalSteps::Step TypeAndEnter(const QString& name);
ModalSteps::Step CloseAsNative(const QString& name);
// A step for a message box: a click on one of its buttons.
ModalSteps::Step Press(QMessageBox::StandardButton button);
// A step for any dialog: Cancel (the dialog rejected).
ModalSteps::Step Cancel();

}  // namespace fwtest
