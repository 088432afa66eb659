// Every GUI test program links this: one QApplication for the whole program, made before the first
// test and on the main thread. fw_add_test runs the tests with QT_QPA_PLATFORM=offscreen, so no
// display is needed; windows are shown with show(), and a call that runs one modally itself is
// answered by ModalSteps. File dialogs are always Qt's own, whatever desktop theme the environment
// names, so that tests can drive them.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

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
    }

private:
    QApplication* application_ = nullptr;
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
