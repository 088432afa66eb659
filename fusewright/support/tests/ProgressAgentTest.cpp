#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <string>
#include <vector>

#include "fusewright/support/ProgressAgent.h"
#include "outside/progress/Progress.h"
#include "platform/testing/RecordingUi.h"

namespace {

// What the agent asked of the progress library.
struct Calls {
    std::vector<std::string> shown;
    std::vector<int32_t> positions;
    std::vector<std::string> closed;
    // What the recording position function returns, so a test can choose the library's reply while
    // an agent is alive.
    int32_t answer = 0;
};
// The recording functions are lambdas without captures and cannot reach the fixture, so they find
// the current record here. It is valid from the fixture's constructor to its destructor.
Calls* g_calls = nullptr;

class ProgressAgentTest : public testing::Test {
protected:
    ProgressAgentTest()
        : useFunctions_({[](const char* t) { g_calls->shown.push_back(t); },
                         [](int32_t p) {
                             g_calls->positions.push_back(p);
                             return g_calls->answer;
                         },
                         [](const char* t) { g_calls->closed.push_back(t); }}),
          useUi_(ui_) {
        g_calls = &calls_;
    }
    ~ProgressAgentTest() override { g_calls = nullptr; }

    Calls calls_;
    fusewright::ScopedProgressFunctions useFunctions_;
    // Must be declared before useUi_, which is constructed from it and destroyed ahead of it.
    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_;
};

TEST_F(ProgressAgentTest, ErrorKindsBecomeBoxes) {
    struct Case {
        tagProgressErrorInfo record;
        const char* text;  // null: no box
        unsigned flags;
    };
    using namespace platform;
    // Addresses are padded to five digits but not cut, so 0x1234 prints as 0x01234 and 0xABCDEF
    // keeps six. For kind 4 just the low part of the address counts, plus one: 0x1203 gives 3 and
    // so IC-4.
    const std::vector<Case> cases = {
        {{0, 0x100, 1, 2}, nullptr, 0},
        {{1, 0x1234, 0x5A, 0xFF},
         "Blank check failed at Address : [0x01234], Value : [0x5A]",
         MB_OK | MB_ICONEXCLAMATION},
        {{2, 0xABCDEF, 0x01, 0x80},
         "Verify failed at Address : [0xABCDEF], Source Value : [0x01], OTP Value: [0x80]",
         MB_OK | MB_ICONEXCLAMATION},
        {{3, 0, 0, 0}, "User break action.", MB_OK | MB_ICONINFORMATION},
        {{4, 0, 0, 0},
         "IC-1 doesn't match ,please select correct [Daughter Board] ,or check on board chip!",
         MB_OK | MB_ICONEXCLAMATION},
        {{4, 0x1203, 0, 0},
         "IC-4 doesn't match ,please select correct [Daughter Board] ,or check on board chip!",
         MB_OK | MB_ICONEXCLAMATION},
        {{5, 0, 0, 0}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.dwKind);
        // Drops the boxes of earlier cases, so that the count of one below holds for this case
        // alone.
        ui_.Clear();
        C_ProgressAgent agent;
        tagProgressErrorInfo record = c.record;
        agent.ReportError(&record);
        const auto boxes = ui_.Messages();
        if (c.text == nullptr) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.text);
            EXPECT_EQ(boxes[0].flags, c.flags);
        }
    }
    // A null record must be accepted without a crash.
    C_ProgressAgent().ReportError(nullptr);
    EXPECT_TRUE(calls_.shown.empty()) << "reporting opens no window";
}

TEST_F(ProgressAgentTest, TextsPositionsAndTheClose) {
    const std::string long600(600, 'x');
    {
        C_ProgressAgent agent;
        EXPECT_TRUE(calls_.closed.empty()) << "the constructor touches no window";
        // Showing a text cuts it to 511 characters, while setting one passes all 600 on. Both
        // reach the same library function, so both land in the list of shown texts.
        agent.ShowProgressText(long600.c_str());
        agent.SetProgressText(long600.c_str());
        agent.SetProgressText("100%");
        EXPECT_EQ(agent.SetProgressPos(40), 0);
        calls_.answer = 1;
        EXPECT_EQ(agent.SetProgressPos(50), 1) << "the library's answer unchanged";
    }
    EXPECT_EQ(calls_.shown, (std::vector<std::string>{std::string(511, 'x'), long600, "100%"}));
    EXPECT_EQ(calls_.positions, (std::vector<int32_t>{40, 50}));
    // The destructor closes the window exactly once, with an empty text.
    EXPECT_EQ(calls_.closed, std::vector<std::string>{""});

    { C_ProgressAgent neverShown; }
    EXPECT_EQ(calls_.closed, (std::vector<std::string>{"", ""})) << "closed though never opened";
}

// The agent over the real library: the window shows the first text and goes with the agent.
TEST(ProgressAgentWindow, TheRunsWindowClosesWithItsAgent) {
    QWidget* window = nullptr;
    {
        C_ProgressAgent agent;
        agent.ShowProgressText("Fusewright Uploading ...");
        // The agent hands out no window, so it is looked up by object name among the application's
        // top-level widgets; a QApplication must already exist.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == kProgressWindowName) {
                window = w;
            }
        }
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->findChild<QLabel*>(kProgressTextName)->text(), "Fusewright Uploading ...");
        EXPECT_EQ(ShowProgressSetPos(0), 0);
    }
    // The pointer is used after the agent is gone, so closing may hide the window but must not
    // have deleted it by now.
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
