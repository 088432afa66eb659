/*
 * Drives the run-as dialog through its widgets, with a fake identity, recorded messages and an
 * exec that only records, so no process starts. The fixture first passes a request to Runas and
 * then builds the dialog on that same object, which is how the dialog gets its starting values.
 * The tests click and type, then look at the messages, the recorded starts and the dialog's own
 * state. The last test checks the usage text without opening a window.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "elevrun/ElevrunDlg.h"
#include "elevrun/HelpInfo.h"
#include "elevrun/tests/ElevrunTestSupport.h"
#include "platform/qt/testing/FieldGeometry.h"
#include "platform/qt/testing/WindowFit.h"

namespace elevrun {
namespace {

using testing::RunasSetup;

// Finds a control by its type and by the object name made from its number, such as id1005. A
// missing control is reported with its number, but the test goes on and the caller gets null.
template <typename W>
W* Child(QWidget& dialog, int id) {
    W* widget = dialog.findChild<W*>(QStringLiteral("id%1").arg(id));
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

class ElevrunDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_.SetSettings("ElevationPrompt=0\n");
        runas_ = setup_.MakeRunas();
        // The last argument forces the dialog. The fake dialog callback answers false, so the
        // request stays in runas_ unstarted, for the dialog built next.
        runas_->RunasUser("bob", setup_.Program(), "", true, true, true);
        dialog_ = std::make_unique<CElevrunDlg>(*runas_);
        dialog_->showHelp = [this](QWidget*) { ++helps_; };
        dialog_->show();
    }

    // Members are destroyed from the last to the first: the dialog refers to runas_, whose
    // callbacks point into setup_, so this order must stay.
    RunasSetup setup_;
    std::unique_ptr<Runas> runas_;
    std::unique_ptr<CElevrunDlg> dialog_;
    int helps_ = 0;
};

TEST_F(ElevrunDlgTest, TheApplicationPathShowsWhole) {
    QLineEdit* path = Child<QLineEdit>(*dialog_, 1008);
    path->setText(QStringLiteral("/home/operator/Fusewright/Lot_2291/Programs/FusewrightMP"));
    // setText leaves the cursor at the end of the text; position 0 brings the beginning of the
    // path into view.
    path->setCursorPosition(0);
    EXPECT_EQ(fwtest::WholeTextProblem(*path), "");
}

// The run-as dialog and its usage box at their default size: each fits the screen with a title
// bar, its title shows whole and every control shows its text whole.
TEST_F(ElevrunDlgTest, EveryWindowFitsTheScreenAndShowsItsTextsWhole) {
    fwtest::ExpectFitsAtDefaultSize(*dialog_, "run-as dialog");
    CHelpInfo help(dialog_.get());
    fwtest::ExpectFitsAtDefaultSize(help, "usage");
}

TEST_F(ElevrunDlgTest, StartsWithTheRequestAndTheCurrentUserChosen) {
    EXPECT_EQ(dialog_->windowTitle(), "Elevrun");
    EXPECT_EQ(Child<QRadioButton>(*dialog_, 1003)->text(), "Current &user (bench7\\alice)");
    EXPECT_TRUE(Child<QRadioButton>(*dialog_, 1003)->isChecked());
    EXPECT_EQ(Child<QLineEdit>(*dialog_, 1005)->text(), "bob");
    EXPECT_EQ(Child<QLineEdit>(*dialog_, 1008)->text().toStdString(), setup_.Program());
    EXPECT_TRUE(Child<QCheckBox>(*dialog_, 1019)->isChecked());
    // No password is asked for: the system's prompt does that.
    EXPECT_FALSE(Child<QLineEdit>(*dialog_, 1006)->isVisible());
    EXPECT_FALSE(Child<QLabel>(*dialog_, 1012)->isVisible());

    // The request's user is filled in even while the current user is chosen, but it can be edited
    // only after button 1004 is clicked.
    EXPECT_FALSE(Child<QLineEdit>(*dialog_, 1005)->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(*dialog_, 1019)->isEnabled());
    Child<QRadioButton>(*dialog_, 1004)->click();
    EXPECT_TRUE(Child<QLineEdit>(*dialog_, 1005)->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(*dialog_, 1019)->isEnabled());
    Child<QRadioButton>(*dialog_, 1003)->click();
    EXPECT_FALSE(Child<QLineEdit>(*dialog_, 1005)->isEnabled());

    Child<QPushButton>(*dialog_, 1014)->click();
    EXPECT_EQ(helps_, 1);
}

TEST_F(ElevrunDlgTest, OkChecksThePathAndTheUserThenStarts) {
    Child<QRadioButton>(*dialog_, 1004)->click();
    Child<QLineEdit>(*dialog_, 1008)->setText(QString::fromStdString(setup_.Folder() + "/missing"));
    Child<QPushButton>(*dialog_, 1)->click();
    Child<QLineEdit>(*dialog_, 1005)->clear();
    // The answer must be queued before the browse button is clicked. It puts back a valid path, so
    // the second OK gets as far as the empty user name.
    setup_.ui.AnswerDialog(setup_.Program());
    Child<QPushButton>(*dialog_, 1009)->click();
    Child<QPushButton>(*dialog_, 1)->click();
    const auto messages = setup_.ui.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "File not exist!");
    EXPECT_EQ(messages[1].text, "User name can't be empty!");
    EXPECT_TRUE(setup_.execs.empty());
    EXPECT_TRUE(dialog_->isVisible());

    Child<QLineEdit>(*dialog_, 1005)->setText("bob");
    Child<QPushButton>(*dialog_, 1)->click();
    ASSERT_EQ(setup_.execs.size(), 1u);
    EXPECT_EQ(setup_.execs[0].argv[1], "--user");
    EXPECT_EQ(setup_.execs[0].argv[2], "bob");
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog_->isVisible());
}

TEST(HelpInfo, UsageTextLines) {
    const QStringList lines = CHelpInfo::UsageText().split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 30);
    EXPECT_EQ(lines[0], "Date: 2008.5.10");
    EXPECT_TRUE(lines.contains("    /h or /? \tDisplay help."));
    EXPECT_TRUE(lines.contains("    /fd\t\tForce to dislay the Elevrun's interface."));
    EXPECT_TRUE(lines.contains("style,you must quote it use ' or \"."));
    // The text ends with two empty lines.
    EXPECT_TRUE(CHelpInfo::UsageText().endsWith("ignored.\r\n\r\n\r\n"));
}

}  // namespace
}  // namespace elevrun
