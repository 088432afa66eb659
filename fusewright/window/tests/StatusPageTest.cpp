/*
 * Checks how a time-tag record becomes a report of milliseconds per action, first through the free
 * functions and then through the status page. Record and Steps build the packed input.
 * DecodeTimeTags puts the ticks into a table and BuildActionTimeReport turns their differences
 * into lines. The fixture ties a page to a frame and an agent, and the tests switch the agent's
 * modes before they ask the page for its report, header or layout.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/support/ActionTimeReport.h"
#include "fusewright/window/FusewrightStatusInfoDlg.h"

namespace {

using fusewright::ActionStepList;

struct Tag {
    uint8_t id;
    uint32_t tick;
};

// Packs a tag as the id in the top byte and the tick below it, so {8, 0x50} becomes 0x08000050. A
// tick must stay below 0x1000000 or it would change the id.
tagTimeTagInfo Record(const std::vector<Tag>& tags) {
    tagTimeTagInfo record;
    for (size_t k = 0; k < tags.size(); ++k) {
        record.dwEntry[k] = (uint32_t{tags[k].id} << 24) | tags[k].tick;
    }
    return record;
}

ActionStepList Steps(std::initializer_list<uint8_t> ids) {
    ActionStepList steps;
    // Slots behind the given ids hold 0xFF, the same value that marks the end entry in a record.
    steps.fill(0xFF);
    std::copy(ids.begin(), ids.end(), steps.begin());
    return steps;
}

TEST(ActionTimeReport, DecodesTheStepsAndReportsFromTheLastActionDown) {
    struct Case {
        const char* what;
        std::vector<Tag> tags;
        ActionStepList steps;
        bool upload;
        std::string lines;
    };
    // In the first case action 1 runs from 0x10 to 0x50 and action 8 from 0x50 to 0x90, 64 ms
    // each. The later action comes first in the text.
    const std::vector<Case> cases = {
        {"upload: each action lasts until the next tick",
         {{1, 0x10}, {8, 0x50}, {0xFF, 0x90}},
         Steps({1, 8}),
         true,
         "Upload:\t\t64(ms).\r\nInitial:\t64(ms).\r\n"},
        {"an end entry first sets only the end tick", {{0xFF, 0x20}, {1, 0x10}}, Steps({1}), false, ""},
        {"an id outside the steps is ignored",
         {{1, 0x10}, {2, 0x20}, {4, 0x30}, {0xFF, 0x40}},
         Steps({1, 4}),
         false,
         "Program:\t\t16(ms).\r\nInitial:\t32(ms).\r\n"},
        {"a step without a tick gives no line and the action before it runs on",
         {{1, 0x10}, {3, 0x18}, {5, 0}, {7, 0x40}, {0xFF, 0x48}},
         Steps({1, 3, 5, 7}),
         false,
         "Secure:\t\t8(ms).\r\nBlank Check:\t40(ms).\r\nInitial:\t8(ms).\r\n"},
        {"without upload the upload step has no line, with it only initial and upload do",
         {{1, 0x10}, {6, 0x20}, {8, 0x30}, {0xFF, 0x38}},
         Steps({1, 6, 8}),
         false,
         "Serial Number:\t16(ms).\r\nInitial:\t16(ms).\r\n"},
        {"entries after the end are not read",
         {{1, 0x10}, {0xFF, 0x20}, {2, 0x30}},
         Steps({1, 2}),
         false,
         "Initial:\t16(ms).\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fusewright::ActionTimeTable table = fusewright::MakeActionTimeTable();
        // Entry 3 is the blank check. Decoding must clear it, or cases without step 3 would gain a
        // line from the old tick.
        table[3].timeTick = 0x77;  // a tick left from the last report
        const tagTimeTagInfo record = Record(c.tags);
        EXPECT_EQ(fusewright::DecodeTimeTags(table, &record, c.steps), 1);
        EXPECT_EQ(fusewright::BuildActionTimeReport(table, c.upload), c.lines);
    }
    fusewright::ActionTimeTable table = fusewright::MakeActionTimeTable();
    EXPECT_EQ(fusewright::DecodeTimeTags(table, nullptr, Steps({1})), 0);
}

class StatusPageTest : public testing::Test {
protected:
    StatusPageTest() {
        frame_.resize(900, 400);
        agent_.SetBodyInfo(&body_, 1, 0);
    }
    std::string Shown() const {
        return page_.findChild<QPlainTextEdit*>("id1044")->toPlainText().toStdString();
    }

    // The page is declared last because it takes the addresses of the frame and the agent. It is
    // thus destroyed first, while both still exist.
    QWidget frame_;
    C_WriterDaughterBoardInfo body_;
    C_FusewrightAgent agent_;
    CFusewrightStatusInfoDlg page_{&frame_, &agent_};
};

TEST_F(StatusPageTest, StandaloneHasNoHeaderAndNoReport) {
    tagTimeTagInfo record = Record({{1, 0x10}, {0xFF, 0x20}});
    agent_.SetTimeTagInfo(&record);
    // In standalone mode the call still returns 1, but the record is not decoded: the tick of
    // action 1 stays 0 instead of 0x10.
    EXPECT_EQ(page_.ShowActionTimeReport(Steps({1}), false), 1);
    EXPECT_EQ(page_.StatusText(), "");
    EXPECT_EQ(page_.ActionTimes()[1].timeTick, 0u);
    EXPECT_EQ(CFusewrightStatusInfoDlg::Instance(), &page_);
}

TEST_F(StatusPageTest, OnlineReportFollowsTheHeader) {
    agent_.SetOnlineModeEnable(1);
    EXPECT_EQ(page_.ShowActionTimeReport(Steps({1}), false), 0) << "no time-tag record yet";

    tagTimeTagInfo record = Record({{1, 0x10}, {0xFF, 0x30}});
    agent_.SetTimeTagInfo(&record);
    EXPECT_EQ(page_.ShowActionTimeReport(Steps({1}), false), 1);
    EXPECT_EQ(page_.StatusText(),
              std::string(CFusewrightStatusInfoDlg::kOnlineHeader) + "Initial:\t32(ms).\r\n");
    // The page's own text keeps "\r\n", while the text box gives its lines back with "\n" alone.
    EXPECT_EQ(Shown(),
              std::string(37, '=') + " Online Information " + std::string(37, '=') + "\nInitial:\t32(ms).\n");

    // An unauthorized body changes the header's bars from 37 and 37 to 25 and 39. Clearing drops
    // the report line and leaves the header.
    agent_.SetBodyUnauthorizedStatus(1);
    EXPECT_EQ(page_.ClearStatus(), 1);
    EXPECT_EQ(page_.StatusText(),
              std::string(25, '=') + " Online Information " + std::string(39, '=') + "\r\n");
}

TEST_F(StatusPageTest, LayoutMakesRoomForTheWarningPicture) {
    auto* text = page_.findChild<QPlainTextEdit*>("id1044");
    auto* picture = page_.findChild<QLabel*>("id1140");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(text->isHidden());

    page_.FitToParent();
    EXPECT_EQ(page_.geometry(), QRect(0, 0, 900, 400));
    EXPECT_EQ(text->geometry(), QRect(0, 0, 890, 400));
    EXPECT_FALSE(text->isHidden());
    EXPECT_TRUE(picture->isHidden());
    EXPECT_FALSE(text->isEnabled()) << "standalone mode";

    agent_.SetOnlineModeEnable(1);
    agent_.SetUsingFirmwareUnauthorizedStatus(1);
    page_.RelayoutStatusPage();
    // The text gives up 340 of its 890 pixels. The picture starts 10 pixels behind it and ends at
    // 880 of 900.
    EXPECT_EQ(text->geometry(), QRect(0, 0, 550, 400));
    EXPECT_EQ(picture->geometry(), QRect(560, 0, 320, 320));
    EXPECT_FALSE(picture->isHidden());
    EXPECT_TRUE(text->isEnabled());
}

}  // namespace
