/*
 * Checks three small windows without a user: a picture control through its placement and zoom
 * arithmetic, a picture window through what it shows or reports for good and bad files, and a
 * waiting dialog through its text, button and result. The picture window's message boxes go to a
 * recorder, and the waiting dialog's steps are called by hand, so its countdown needs no real
 * seconds.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <vector>

#include "fusewright/controls/ShowJPG.h"
#include "fusewright/controls/WndDrawPic.h"
#include "fusewright/dialogs/FusewrightWaitTime.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/TestFolder.h"

namespace {

TEST(WndDrawPic, PlacesScalesAndZooms) {
    struct Case {
        QSize image, client;
        double zoom;
        QRectF expected;
    };
    // Each rectangle is centred. 100 x 50 at zoom 2 is 200 x 100, leaving (400 - 200) / 2 = 100 at
    // the left and (300 - 100) / 2 = 100 on top. At 5 it would be 500 wide, so it is cut to 400 x
    // 200 with 50 on top; 800 x 100 shrinks by half even at zoom 1.
    const std::vector<Case> cases = {
        {{100, 50}, {400, 300}, 1.0, {150, 125, 100, 50}},
        {{100, 50}, {400, 300}, 2.0, {100, 100, 200, 100}},
        {{100, 50}, {400, 300}, 5.0, {0, 50, 400, 200}},  // too large at 5: fitted
        {{800, 100}, {400, 300}, 1.0, {0, 125, 400, 50}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(C_WndDrawPic::ImageRect(c.image, c.client, c.zoom), c.expected);
    }

    C_WndDrawPic control;
    control.resize(400, 300);
    const QImage failed;
    // An empty image is a failure, 0, while a null pointer is a valid request to clear the
    // picture, 1.
    EXPECT_EQ(control.SetImage(&failed), 0);
    EXPECT_FALSE(control.HasImage());
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_EQ(control.SetImage(&image), 1);
    EXPECT_TRUE(control.HasImage());
    EXPECT_EQ(control.SetImage(nullptr), 1);
    EXPECT_FALSE(control.HasImage());

    control.SetZoom(7.0);
    EXPECT_EQ(control.GetZoom(), 5.0);
    control.SetZoom(0.5);
    EXPECT_EQ(control.GetZoom(), 1.0);
    control.SetImage(&image);
    bool in = false, out = true;
    control.GetZoomAbility(in, out);
    EXPECT_TRUE(in);
    EXPECT_FALSE(out);
    control.SetZoom(3.0);
    control.GetZoomAbility(in, out);
    EXPECT_TRUE(in) << "4 still fits 400 x 300";
    EXPECT_TRUE(out);
    // A further step to 5 would need 500 of the 400 available, so the picture's size ends the zoom
    // before the limit of 5 does.
    control.SetZoom(4.0);
    control.GetZoomAbility(in, out);
    EXPECT_FALSE(in);
}

TEST(ShowJPG, ShowsAPictureOrTheFileError) {
    platform::RecordingUi ui;
    platform::ScopedUiService useUi(ui);
    fwtest::TestFolder folder("show-picture");
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(folder / "p.png")));

    CShowJPG shown(folder / "p.png");
    shown.show();
    EXPECT_TRUE(shown.HasPicture());
    EXPECT_TRUE(ui.Messages().empty());

    CShowJPG missing(folder / "none.jpg");
    missing.show();
    EXPECT_FALSE(missing.HasPicture());
    EXPECT_FALSE(missing.isVisible());
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, CShowJPG::FileErrorText(folder / "none.jpg"));

    // A fifo in the picture's place is a file error at once, not a window that waits for a writer.
    const std::string fifo = folder / "fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(fwtest::AnswersWithin(5, [&] {
        CShowJPG waiting(fifo);
        waiting.show();
        return !waiting.HasPicture() && ui.Messages().size() == 2 &&
               ui.Messages()[1].text == CShowJPG::FileErrorText(fifo);
    }));
}

std::string Text(const CFusewrightWaitTime& dialog) {
    return dialog.findChild<QLabel*>("id1121")->text().toStdString();
}

TEST(FusewrightWaitTime, CountsDownAndEndsOrTimesOut) {
    CFusewrightWaitTime timeOut;
    timeOut.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Text(timeOut), "Please Wait for 0 (s) ...");
    EXPECT_FALSE(timeOut.findChild<QPushButton*>("id2")->isEnabled());
    // With no wait time set, the first step ends in the failure text and frees the button; the
    // dialog with 3 seconds closes as accepted on its first step. Queued events run before each
    // check so the window has caught up.
    timeOut.WorkerStep();  // a second later
    QCoreApplication::processEvents();
    EXPECT_EQ(Text(timeOut), "Download Failed. Please Check!");
    EXPECT_TRUE(timeOut.findChild<QPushButton*>("id2")->isEnabled());

    CFusewrightWaitTime ends;
    ends.SetWaitSeconds(3);
    ends.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Text(ends), "Please Wait for 3 (s) ...");
    ends.WorkerStep();
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.result(), QDialog::Accepted);
    EXPECT_FALSE(ends.isVisible());
}

}  // namespace
