/*
 * Tests the anchor rule by itself on one rectangle, then the dialog that applies it to real child
 * controls. The dialog tests register controls, show the dialog, which fixes its minimum size, and
 * then resize it and compare geometries. An event filter counts the moves and resizes that reach a
 * control, so a test can also tell that a control was left alone.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <QPushButton>
#include <map>
#include <string>
#include <vector>

#include "fusewright/controls/ResizeAnchor.h"
#include "fusewright/controls/ResizeDlg.h"

namespace {

using fusewright::ApplyResizeAnchor;
using fusewright::ResizeRect;
using fusewright::ResizeShares;

TEST(ResizeAnchor, RulesOnOneRectangle) {
    // The rectangle is 100 wide and 50 high, and serves both as the registered and as the last
    // one.
    const ResizeRect o{10, 20, 110, 70};
    struct Case {
        const char* what;
        uint32_t anchor;
        ResizeShares shares;
        // Two rows give the pairs different values to tell them apart. The 0x601 row grows by dx
        // and dy: 110 - 5 = 105 and 70 + 7 = 77. The 0x010 row centres by half of W and H: 41 / 2
        // = 20 moves the left edge to 30, and 31 / 2 = 15 moves the top to 35.
        int32_t dx, dy, W, H;
        ResizeRect expected;
    };
    // Shares are parts of 10000, in the order move x, move y, width, height. In the first 0x800
    // row 40 extra pixels give 20, 10, 10 and 40: left 10 + 20 = 30, right 110 + 20 + 10 = 140,
    // bottom 70 + 10 + 40 = 120. In the last row 3 * 3333 / 10000 is cut to 0 and 3 * 6666 / 10000
    // to 1, so only the right edge moves, to 111.
    const std::vector<Case> cases = {
        {"0x001 stays", 0x001, {}, 40, 30, 40, 30, {10, 20, 110, 70}},
        {"0x201 grows by the width change", 0x201, {}, 40, 30, 40, 30, {10, 20, 150, 70}},
        {"0x608 grows both ways, keeps its top edge", 0x608, {}, 40, 30, 40, 30, {10, 20, 150, 100}},
        {"0x601 grows both ways", 0x601, {}, -5, 7, 40, 30, {10, 20, 105, 77}},
        {"0x004 follows the right edge", 0x004, {}, 40, 30, 40, 30, {50, 20, 150, 70}},
        {"0x100 follows the bottom-right corner", 0x100, {}, 40, 30, 40, 30, {50, 50, 150, 100}},
        {"0x010 centred, halves truncated", 0x010, {}, 3, 3, 41, 31, {30, 35, 130, 85}},
        {"0x002 centring cancelled by 0x200", 0x202, {}, 40, 30, 40, 30, {10, 20, 150, 70}},
        {"0x020 right edge, centred vertically", 0x020, {}, 40, 30, 40, 30, {50, 35, 150, 85}},
        {"0x204 moves and then grows: right edge by twice the change",
         0x204,
         {},
         40,
         0,
         40,
         0,
         {50, 20, 190, 70}},
        {"0x800 shares of the extra size",
         0x800,
         {5000, 2500, 2500, 10000},
         40,
         40,
         40,
         40,
         {30, 30, 140, 120}},
        {"0x804 proportional overrides the move", 0x804, {0, 0, 0, 0}, 40, 0, 40, 0, {10, 20, 110, 70}},
        {"shares truncate", 0x800, {3333, 0, 6666, 0}, 3, 0, 3, 0, {10, 20, 111, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ApplyResizeAnchor(c.anchor, o, o, c.dx, c.dy, c.W, c.H, c.shares), c.expected);
    }
}

// Counts the moves and resizes a control is given.
class Moves : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            ++count[watched->objectName().toStdString()];
        }
        // The event is only counted; false lets it go on to the control.
        return false;
    }
    std::map<std::string, int> count;
};

class ResizeDlgTest : public testing::Test {
protected:
    ResizeDlgTest() {
        dialog_.resize(400, 300);
        for (const char* id : {"id1089", "id1095", "id1000"}) {
            auto* control = new QPushButton(&dialog_);
            control->setObjectName(id);
            // All three start with the same geometry, so a difference later comes from their rules
            // alone.
            control->setGeometry(20, 30, 100, 40);
        }
    }
    QWidget* Control(const char* id) { return dialog_.findChild<QWidget*>(id); }
    void Watch() {
        // Called after the dialog is shown, so that events from the first layout are not counted.
        for (const char* id : {"id1089", "id1095", "id1000"}) {
            Control(id)->installEventFilter(&moves_);
        }
    }

    CResizeDlg dialog_;
    Moves moves_;
};

TEST_F(ResizeDlgTest, ControlsFollowTheWindowWhichKeepsItsFirstSize) {
    dialog_.AddControl(1089, 0x201, true, 0, 0, 10000, 10000);
    dialog_.AddControl(1095, 0x608, true, 0, 0, 10000, 10000);
    dialog_.AddControl(4242, 0x201, true, 0, 0, 0, 0);  // no such control
    dialog_.AddControlByHandle(nullptr, 0x201, true, 0, 0, 0, 0);
    QWidget stranger;
    dialog_.AddControlByHandle(&stranger, 0x201, true, 0, 0, 0, 0);  // not the dialog's
    // The unknown id, the null control and the widget with another parent were each ignored.
    EXPECT_EQ(dialog_.Controls().size(), 2u);
    dialog_.show();
    Watch();

    // The window grows by 50 and 40. The 0x201 control takes only the width, 100 + 50, while the
    // 0x608 one also takes the height, 40 + 40.
    dialog_.resize(450, 340);
    EXPECT_EQ(Control("id1089")->geometry(), QRect(20, 30, 150, 40));
    EXPECT_EQ(Control("id1095")->geometry(), QRect(20, 30, 150, 80));
    EXPECT_EQ(moves_.count["id1000"], 0) << "not registered";

    dialog_.resize(200, 100);
    EXPECT_EQ(dialog_.size(), QSize(400, 300)) << "not below the first size";
    // The window stops at its first size, so the total change is zero again and the control is
    // back at its registered rectangle.
    EXPECT_EQ(Control("id1089")->geometry(), QRect(20, 30, 100, 40));
}

TEST_F(ResizeDlgTest, ASecondRegistrationReplacesTheFirst) {
    dialog_.AddControl(1089, 0x201, true, 0, 0, 0, 0);
    dialog_.AddControl(1000, 0x001, true, 0, 0, 0, 0);
    // The new rule differs in anchor and erase flag, so the checks can tell it from the one it
    // replaces.
    dialog_.AddControl(1089, 0x004, false, 0, 0, 0, 0);
    ASSERT_EQ(dialog_.Controls().size(), 2u);
    EXPECT_EQ(dialog_.Controls()[0].window, Control("id1089")) << "keeps its place";
    EXPECT_EQ(dialog_.Controls()[0].anchor, 0x004u);
    EXPECT_FALSE(dialog_.Controls()[0].excludeFromErase);
    dialog_.show();
    dialog_.resize(430, 300);
    // The 30 extra pixels go into the position, 20 + 30 = 50; the old 0x201 rule would have put
    // them into the width.
    EXPECT_EQ(Control("id1089")->geometry(), QRect(50, 30, 100, 40)) << "moved, not grown";
}

TEST_F(ResizeDlgTest, MinimisingMovesNothingAndRestoringMeasuresFromBefore) {
    dialog_.AddControl(1089, 0x201, true, 0, 0, 0, 0);
    dialog_.AddControl(1000, 0x001, true, 0, 0, 0, 0);
    dialog_.show();
    dialog_.resize(450, 300);
    // The resize to 450 has already widened the control to 150; counting starts after it.
    Watch();

    dialog_.setWindowState(Qt::WindowMinimized);
    dialog_.resize(600, 500);  // what a window manager may do to a minimised window
    EXPECT_EQ(moves_.count["id1089"], 0);
    dialog_.setWindowState(Qt::WindowNoState);
    // The last size the dialog measured is still 450 by 300, so restoring to it is a change of
    // zero. Had the 600 by 500 been taken over, the control would have been resized and the count
    // would not be 0.
    dialog_.resize(450, 300);
    EXPECT_EQ(Control("id1089")->geometry(), QRect(20, 30, 150, 40));
    EXPECT_EQ(moves_.count["id1089"], 0) << "the restore is measured against the size before minimising";
    EXPECT_EQ(moves_.count["id1000"], 0) << "an unchanged rectangle is not set again";
}

}  // namespace
