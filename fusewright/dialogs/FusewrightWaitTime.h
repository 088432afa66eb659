// A count-down dialog: "Please Wait for %d (s) ..." once a second while it counts, then either
// the failure text with its button enabled (time-out) or it closes with OK (end). The counting
// runs on the window's own thread with a one-second timer; its reports reach the window as queued
// calls, as the messages of a worker would.
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

class C_USBWriterAgent;
class QLabel;
class QPushButton;

class CFusewrightWaitTime : public QDialog {
public:
    enum TickKind : int { kTimeOut = 0, kTick = 1, kEnd = 2 };
    static constexpr int kTextId = 1121;
    static constexpr int kButtonId = 2;

    explicit CFusewrightWaitTime(QWidget* parent = nullptr);
    ~CFusewrightWaitTime() override;

    // The seconds to count; -1 makes the end a time-out.
    void SetWaitSeconds(int seconds) { seconds_ = seconds; }
    // Stops the counting: the next round ends it.
    void StopWaiting() { running_ = false; }

    // One round of the counting; the timer runs it every second.
    void WorkerStep();
    // A report of the counting: a tick with the seconds left, a time-out or the end.
    void OnWaitTimeTick(int kind, int secondsLeft);

    bool IsRunning() const { return running_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Post(int kind, int secondsLeft);

    std::unique_ptr<C_USBWriterAgent> agent_;
    QLabel* text_;
    QPushButton* button_;
    QTimer timer_;
    int seconds_ = 0;
    bool running_ = false;
    bool firstTick_ = true;
    bool opened_ = false;
};
