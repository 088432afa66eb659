// The window behind the three functions. Nothing happens without a QApplication (a console program
// has no window to show).
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

#include "outside/progress/Progress.h"
#include "platform/qt/DeviceEventSource.h"

#define PROGRESS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One instance serves run after run: Open resets it, Close only hides it, and cancelled_ carries a
// press of Cancel to the next SetPos.
class ProgressWindow final : public QDialog {
public:
    ProgressWindow() {
        setObjectName(kProgressWindowName);
        setWindowModality(Qt::ApplicationModal);
        setWindowTitle(QApplication::applicationDisplayName());
        text_ = new QLabel(this);
        text_->setObjectName(kProgressTextName);
        text_->setWordWrap(true);
        bar_ = new QProgressBar(this);
        bar_->setObjectName(kProgressBarName);
        bar_->setRange(0, 100);
        auto* cancel = new QPushButton(tr("Cancel"), this);
        cancel->setObjectName(kProgressCancelName);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelled_ = true; });
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(text_);
        layout->addWidget(bar_);
        layout->addWidget(cancel, 0, Qt::AlignRight);
        setMinimumWidth(360);
    }

    void Open() {
        // A repeated ShowProgress during a run must change only the text; resetting here would
        // lose a Cancel already pressed and throw the bar back to 0.
        if (isVisible()) {
            return;
        }
        cancelled_ = false;
        bar_->setValue(0);
        // Set before the window is shown, so the program is already marked as busy when the first
        // events are handled.
        qApp->setProperty(platform::qt::kProgressOpenProperty, true);
        show();
    }
    void Close() {
        if (isVisible()) {
            hide();
        }
        // Cleared even when the window is already hidden, so the mark cannot outlast the run.
        qApp->setProperty(platform::qt::kProgressOpenProperty, false);
    }
    void SetText(const QString& text) { text_->setText(text); }
    int32_t SetPos(int32_t percent) {
        bar_->setValue(percent < 0 ? 0 : percent > 100 ? 100 : percent);
        // Events are handled before the flag is read, so a click waiting in the queue is reported
        // by this very call.
        PumpEvents();
        return cancelled_ ? 1 : 0;
    }
    void PumpEvents() { QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers); }

protected:
    // Escape and the window's close button count as Cancel; the run closes the window itself.
    void reject() override { cancelled_ = true; }

private:
    QLabel* text_;
    QProgressBar* bar_;
    // Stays set until Open shows the hidden window again, so each later SetPos of the run keeps
    // asking to stop.
    bool cancelled_ = false;
};

// QPointer turns null if the window is deleted elsewhere; the next ShowProgress then makes a new
// one instead of using a dangling pointer.
QPointer<ProgressWindow>& Window() {
    static QPointer<ProgressWindow> window;
    return window;
}

}  // namespace

PROGRESS_EXPORT void ShowProgress(const char* text) {
    if (QApplication::instance() == nullptr) {
        return;
    }
    if (Window().isNull()) {
        Window() = new ProgressWindow;
    }
    Window()->Open();
    Window()->SetText(QString::fromUtf8(text != nullptr ? text : ""));
    Window()->PumpEvents();
}

PROGRESS_EXPORT int32_t ShowProgressSetPos(int32_t percent) {
    // With the window closed this returns 0 without handling events, even if the last run was
    // cancelled.
    if (Window().isNull() || !Window()->isVisible()) {
        return 0;
    }
    return Window()->SetPos(percent);
}

PROGRESS_EXPORT void CloseProgress(const char* /*text*/) {
    if (!Window().isNull()) {
        Window()->Close();
    }
}
