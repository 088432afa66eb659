/*
 * Runs the count as a loop between two methods: WorkerStep changes the seconds and posts a report,
 * and OnWaitTimeTick, called later from the event loop, turns it into text, an enabled button or a
 * close. They share running_, which the first tick clears, so the round after it reports the end.
 * The seconds have to be set before the first show, because that show runs a round at once.
 */
#include "fusewright/dialogs/FusewrightWaitTime.h"

#include <QLabel>
#include <QPushButton>

#include "engine/writeragent/USBWriterAgent.h"
#include "fusewright/controls/DialogUnits.h"

CFusewrightWaitTime::CFusewrightWaitTime(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("id153"));
    resize(fusewright::DialogUnitsToPixels(this, 0, 0, 200, 60).size());
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("id%1").arg(kTextId));
    text_->setGeometry(fusewright::DialogUnitsToPixels(this, 7, 7, 186, 20));
    button_ = new QPushButton(QStringLiteral("Cancel"), this);
    button_->setObjectName(QStringLiteral("id%1").arg(kButtonId));
    button_->setGeometry(fusewright::DialogUnitsToPixels(this, 75, 36, 50, 14));
    connect(button_, &QPushButton::clicked, this, &QDialog::reject);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { WorkerStep(); });
}

// Defined here, where C_USBWriterAgent is complete, because the unique_ptr in the header sees only
// a forward declaration and could not delete it there.
CFusewrightWaitTime::~CFusewrightWaitTime() = default;

void CFusewrightWaitTime::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again does not start a second count.
    if (opened_) {
        return;
    }
    opened_ = true;
    agent_ = std::make_unique<C_USBWriterAgent>();
    running_ = true;
    button_->setEnabled(false);
    WorkerStep();
    timer_.start();
}

void CFusewrightWaitTime::Post(int kind, int secondsLeft) {
    QMetaObject::invokeMethod(
        this, [this, kind, secondsLeft] { OnWaitTimeTick(kind, secondsLeft); }, Qt::QueuedConnection);
}

void CFusewrightWaitTime::WorkerStep() {
    if (!running_) {
        timer_.stop();
        // With 3 seconds set, the first round posts 3 and leaves 2, so this round posts kEnd and
        // the dialog closes. With 0 set, the first round leaves -1 and this one posts kTimeOut.
        Post(seconds_ == -1 ? kTimeOut : kEnd, 0);
        return;
    }
    if (seconds_ >= 0) {
        const int before = seconds_--;
        Post(kTick, before);
        return;
    }
    timer_.stop();
    Post(seconds_ == -1 ? kTimeOut : kEnd, 0);
}

void CFusewrightWaitTime::OnWaitTimeTick(int kind, int secondsLeft) {
    switch (kind) {
        case kTick:
            text_->setText(QStringLiteral("Please Wait for %1 (s) ...").arg(secondsLeft));
            if (firstTick_) {
                // The first tick ends the waiting: the next round reports how it ended.
                firstTick_ = false;
                running_ = false;
            }
            break;
        case kTimeOut:
            text_->setText(QStringLiteral("Download Failed. Please Check!"));
            button_->setEnabled(true);
            break;
        case kEnd:
            accept();
            break;
        default:
            break;
    }
}
