/*
 * Calls the exported functions as a program would and checks the outcome through Qt: the window's
 * parts by object name, and the application property that marks a run as open. A QApplication must
 * exist. The window outlives a run, so the test without a window comes first, while none has been
 * created.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVariant>

#include "outside/progress/Progress.h"
#include "platform/qt/DeviceEventSource.h"

namespace {

// Hidden top-level widgets are searched too, so visibility has to be checked separately.
QWidget* Window() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == kProgressWindowName) {
            return w;
        }
    }
    return nullptr;
}

// A property that was never set reads as false, so this also works before the first run.
bool ProgressOpen() {
    return qApp->property(platform::qt::kProgressOpenProperty).toBool();
}

TEST(Progress, CloseWithoutAWindowIsSafe) {
    CloseProgress("");
    EXPECT_EQ(ShowProgressSetPos(50), 0);
    EXPECT_FALSE(ProgressOpen());
}

TEST(Progress, ShowMoveCancelAndClose) {
    ShowProgress("Fusewright Downloading on Standalone mode ...");
    QWidget* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(ProgressOpen());
    EXPECT_EQ(window->findChild<QLabel*>(kProgressTextName)->text(),
              "Fusewright Downloading on Standalone mode ...");

    EXPECT_EQ(ShowProgressSetPos(40), 0);
    EXPECT_EQ(window->findChild<QProgressBar*>(kProgressBarName)->value(), 40);
    // 250 is beyond the range and must end as 100, without counting as a cancel.
    EXPECT_EQ(ShowProgressSetPos(250), 0);
    EXPECT_EQ(window->findChild<QProgressBar*>(kProgressBarName)->value(), 100);

    window->findChild<QPushButton*>(kProgressCancelName)->click();
    EXPECT_NE(ShowProgressSetPos(60), 0);
    EXPECT_NE(ShowProgressSetPos(70), 0) << "Cancel holds until the window closes";

    CloseProgress("");
    // The pointer is still valid here because closing hides the window and does not delete it.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(ProgressOpen());

    // The next run starts without the old Cancel.
    ShowProgress("Fusewright upgrade the firmware ...");
    EXPECT_EQ(ShowProgressSetPos(0), 0);
    CloseProgress("");
}

}  // namespace
