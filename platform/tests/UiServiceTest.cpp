// The console service that stands in where no program or test installed one.
#include <gtest/gtest.h>

#include <vector>

#include "platform/UiService.h"

namespace {

using namespace platform;

// A box's answer without a window system is its default button's, as Enter on the box gives: the
// first unless the flags name another that the box has.
TEST(ConsoleUiService, AnswersWithTheDefaultButton) {
    UiService* const installed = SetUiService(nullptr);
    struct Case {
        unsigned flags;
        int answer;
    };
    const std::vector<Case> cases = {
        {MB_OK | MB_ICONINFORMATION, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},
        {MB_YESNO | MB_ICONQUESTION | MB_TOPMOST, IDYES},
        {MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
        {MB_YESNOCANCEL | MB_ICONERROR, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ShowMessageBox("Replace the file?", "Fusewright", c.flags), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Fusewright] Replace the file?\n");
    }
    SetUiService(installed);
}

}  // namespace
