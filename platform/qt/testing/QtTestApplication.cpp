// Every GUI test program links this: one QApplication for the whole program, made before the first
// test and on the main thread. fw_add_test runs the tests with QT_QPA_PLATFORM=offscreen, so no
// display is needed; windows are shown with show(), and a call that runs one modally itself is
// answered by ModalSteps. File dialogs are always Qt's own, whatever desktop theme the environment
// names, so that tests can drive them.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "platform/testing/ThreadWaits.h"

namespace {

// The name QThreadPool gives its threads.
constexpr char kPooledThread[] = "Thread (pooled)";

class QtApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "fusewright-tests";
        static char* argv[] = {name, nullptr};
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        application_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete application_;
        application_ = nullptr;
        // Painting fills large areas on Qt's global thread pool, and the application's end stops
        // those threads: it waits until each has finished its work, not until it has ended. A
        // thread lets go of its Qt thread data in its own thread-local cleanup, and QtCore's
        // exit-time teardown deletes the key that runs that cleanup: a thread still ending then
        // keeps its thread data for ever, which the leak check at exit reports. So the program
        // goes on only once those threads are gone.
        if (!fwtest::WaitUntilNoThreadNamed(kPooledThread, 30))
            std::fprintf(stderr, "threads of Qt's pool are still running at the end of the tests\n");
    }

private:
    QApplication* application_ = nullptr;
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
