// Every window of the mass-production program at its default size: it fits the screen with a
// title bar, its title shows whole and every control shows its text whole; a writer's row shows
// its progress whole, "100%" inside the pixels the bar keeps for it.
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <string>

#include "fusewright_mp/DeviceListCtrl.h"
#include "fusewright_mp/tests/MPWindowFixture.h"
#include "platform/qt/testing/WindowFit.h"

namespace {

using namespace mptest;

class MPWindowFit : public MPWindowTest {};

TEST_F(MPWindowFit, EveryWindowFitsTheScreenAndShowsItsTextsWhole) {
    const std::string serial = "QVMPA0001";
    ASSERT_TRUE(Plug(serial));
    auto window = Open();
    ASSERT_TRUE(window->isVisible());
    fwtest::ExpectFitsAtDefaultSize(*window, "the window");

    // The row of a writer whose run is done: the bar full, its percentage whole in its pixels.
    CDeviceListCtrl& list = window->WriterList();
    ASSERT_EQ(list.UpdateRowStatus(serial, {100, 100, 0, 0}, "Download success!!", 2), 1);
    const CDeviceListCtrl::RowLayout row = list.ItemLayout(0);
    const CDeviceListCtrl::ProgressBarLayout bar =
        CDeviceListCtrl::LayoutProgressBar(row.column1, {100, 100, 0, 0});
    ASSERT_EQ(bar.text, "100%");
    const QRect text =
        QFontMetrics(CDeviceListCtrl::PercentFont())
            .boundingRect(bar.textRect, CDeviceListCtrl::kPercentTextFlags, QString::fromStdString(bar.text));
    EXPECT_EQ(fwtest::TextInsideProblem("100%", text, bar.textRect), "");
    EXPECT_EQ(fwtest::TextInsideProblem("100%", text, list.viewport()->rect()), "");

    // The About box, as its item opens it.
    int abouts = 0;
    window->SetModalRunner([&](QDialog& about) {
        ++abouts;
        fwtest::ExpectFitsAtDefaultSize(about, "About");
        return 1;
    });
    window->AboutAction()->trigger();
    EXPECT_EQ(abouts, 1);
}

}  // namespace
