/*
 * Drives the tooltip by calling its mouse and timer handlers directly, with a cursor position held
 * by the fixture, so no test waits for a real timer or needs a real mouse. The fixture has one
 * picture with a tip on an owner dialog, and a rest is a mouse move followed by the rest timer.
 * The placement and colour tests call static functions and need no window.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <string>
#include <vector>

#include "fusewright/controls/CustomToolTip.h"

namespace {

// Counts the tips prepared, so a redraw shows.
class CountingTip : public CustomToolTipPlain {
public:
    using CustomToolTipPlain::CustomToolTipPlain;
    int prepared = 0;

protected:
    void PrepareTip(int tool) override {
        ++prepared;
        CustomToolTipPlain::PrepareTip(tool);
    }
};

class Counted : public TipData {
public:
    // The counter is held by reference and must outlive the tip data, which is deleted by the
    // tooltip and not by the test.
    explicit Counted(int& deleted) : deleted_(deleted) {}
    ~Counted() override { ++deleted_; }

private:
    int& deleted_;
};

class ToolTipTest : public testing::Test {
protected:
    ToolTipTest() {
        owner_.setGeometry(100, 100, 400, 300);
        picture_ = new QLabel(&owner_);
        picture_->setGeometry(10, 10, 100, 80);  // screen 110,110 - 209,189
        tip_ = new CountingTip(&owner_, true);
        tip_->SetCursorSource([this] { return cursor_; });
        tip_->SetMaxTextWidth(450);
        tip_->SetRestHideSeconds(1);
        tip_->AddTool(picture_, new TipDataPlain("Click to open the original picture file."));
    }
    // The cursor moves to the point over the owner and rests there for the rest detection.
    void RestAt(QPoint at) {
        cursor_ = at;
        tip_->OnOwnerMouseMove();
        tip_->OnTimer(CustomToolTip::kRestTimer);
    }

    QDialog owner_;
    QLabel* picture_;
    CountingTip* tip_;
    QPoint cursor_;
};

TEST_F(ToolTipTest, RestingOnTheToolShowsItsTipOnce) {
    // This point is inside the owner, which spans 100 to 499 across, but outside the picture,
    // which ends at 209.
    RestAt({300, 300});
    EXPECT_FALSE(tip_->IsTipShown());
    EXPECT_EQ(tip_->geometry(), QRect(0, 10, 1, 1)) << "parked";

    RestAt({150, 150});
    EXPECT_TRUE(tip_->IsTipShown());
    EXPECT_EQ(tip_->CurrentTool(), 0);
    // The tip stands 15 pixels right of and below the cursor: 150 + 15 = 165.
    EXPECT_EQ(tip_->pos(), QPoint(165, 165));
    EXPECT_TRUE(tip_->IsTimerRunning(CustomToolTip::kFadeTimer));
    RestAt({160, 150});
    EXPECT_EQ(tip_->prepared, 1) << "moving within the tool does not redraw";

    // Leaving the tool: the tip goes at the second auto-hide check.
    cursor_ = {300, 300};
    // The cursor has changed without a mouse move being reported, so the auto-hide check alone has
    // to notice that it left.
    tip_->OnTimer(CustomToolTip::kAutoHideTimer);
    EXPECT_TRUE(tip_->IsTipShown());
    tip_->OnTimer(CustomToolTip::kAutoHideTimer);
    EXPECT_FALSE(tip_->IsTipShown());
    EXPECT_EQ(tip_->CurrentTool(), -1);
}

TEST_F(ToolTipTest, RestingTooLongHidesUntilTheCursorMoves) {
    RestAt({150, 150});
    ASSERT_TRUE(tip_->IsTimerRunning(CustomToolTip::kRestHideTimer));
    tip_->OnTimer(CustomToolTip::kRestHideTimer);
    EXPECT_FALSE(tip_->IsTipShown());
    RestAt({150, 150});
    EXPECT_FALSE(tip_->IsTipShown()) << "the cursor has not moved";
    // One pixel of movement is enough to let the tip appear again.
    RestAt({151, 150});
    EXPECT_TRUE(tip_->IsTipShown());
}

TEST_F(ToolTipTest, ToolsAndTipSizes) {
    int deleted = 0;
    // The first of these replaces the plain tip from the fixture and the second replaces the
    // first, so one tool remains and one counted deletion has happened.
    tip_->AddTool(picture_, new Counted(deleted));
    tip_->AddTool(picture_, new Counted(deleted));
    EXPECT_EQ(tip_->ToolCount(), 1);
    EXPECT_EQ(deleted, 1) << "the replaced tool's data";
    // The data is taken over even when the tool is refused, so the caller must not delete it after
    // a false result.
    EXPECT_FALSE(tip_->AddTool(static_cast<QWidget*>(nullptr), new Counted(deleted)));
    EXPECT_EQ(deleted, 2);

    tip_->AddTool(picture_, new TipDataPlain(""));
    RestAt({150, 150});
    // With no content only the fixed 9 pixels in each direction remain; the width check below
    // allows the same 9 on top of the text limit of 60.
    EXPECT_EQ(tip_->TipSize(), QSize(9, 9)) << "no text and no picture";

    tip_->SetMaxTextWidth(60);
    tip_->AddTool(picture_, new TipDataPlain("a text much wider than sixty pixels wraps"));
    // The cursor rests off the tool before it returns, since a rest that stays within one tool
    // does not prepare the tip again.
    RestAt({300, 300});
    RestAt({150, 150});
    EXPECT_LE(tip_->TipSize().width(), 60 + 9);
    EXPECT_GT(tip_->TipSize().height(), 30);
}

TEST(ToolTipPlacement, FlipsAtTheScreenEdgesAndStaysOnTheScreen) {
    struct Case {
        QPoint cursor;
        QPoint expected;
    };
    const QSize tip(100, 50);
    const QSize screen(800, 600);
    // The tip flips to the other side of the cursor when it would cross an edge. At x = 700, 700 +
    // 15 + 100 = 815 exceeds 800, so x becomes 700 - 15 - 100 = 585; at y = 560, 625 exceeds 600,
    // giving 560 - 15 - 50 = 495. The two axes flip independently.
    const std::vector<Case> cases = {
        {{10, 10}, {25, 25}},     {{700, 10}, {585, 25}}, {{10, 560}, {25, 495}},
        {{790, 590}, {675, 525}}, {{50, 20}, {65, 35}},   {{90, 30}, {105, 45}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CustomToolTip::PlaceBesideCursor(c.cursor, tip, screen), c.expected);
    }
}

TEST(ToolTipColours, FadeFromDarkGreyOnWhiteToBlackOnYellow) {
    EXPECT_EQ(CustomToolTipPlain::BackgroundColour(0.0), QColor(255, 254, 255));
    EXPECT_EQ(CustomToolTipPlain::BackgroundColour(1.0), QColor(255, 254, 207));
    // Only blue changes, from 255 to 207; halfway is 255 - 24 = 231.
    EXPECT_EQ(CustomToolTipPlain::BackgroundColour(0.5), QColor(255, 254, 231));
    EXPECT_EQ(CustomToolTipPlain::TextColour(0.0), QColor(64, 64, 64));
    EXPECT_EQ(CustomToolTipPlain::TextColour(1.0), QColor(0, 0, 0));
    // The fraction is cut off: 64 * 0.7 = 44.8 gives 44.
    EXPECT_EQ(CustomToolTipPlain::TextColour(0.3), QColor(44, 44, 44));
}

}  // namespace
