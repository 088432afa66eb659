// Action lines: every code gives its class with its numbers, name and failure text; the grammar's
// refusals; and the action sections of a body description file.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/actions/WriterActionBlankCheck.h"
#include "engine/actions/WriterActionCheckBodyID.h"
#include "engine/actions/WriterActionCreateBuffer.h"
#include "engine/actions/WriterActionDeleteBuffer.h"
#include "engine/actions/WriterActionFactory.h"
#include "engine/actions/WriterActionFillBuffer.h"
#include "engine/actions/WriterActionMTPErase.h"
#include "engine/actions/WriterActionMultiICBlankCheck.h"
#include "engine/actions/WriterActionMultiICVerify.h"
#include "engine/actions/WriterActionOTPErase.h"
#include "engine/actions/WriterActionOTPInfoErase.h"
#include "engine/actions/WriterActionProgramIFBlock.h"
#include "engine/actions/WriterActionProgramOTP.h"
#include "engine/actions/WriterActionProgramOTPInfo.h"
#include "engine/actions/WriterActionQuickBlankCheck.h"
#include "engine/actions/WriterActionQuickLotNoCheck.h"
#include "engine/actions/WriterActionQuickRead.h"
#include "engine/actions/WriterActionQuickSecureCheck.h"
#include "engine/actions/WriterActionQuickVerify.h"
#include "engine/actions/WriterActionReadFile.h"
#include "engine/actions/WriterActionReadOTP.h"
#include "engine/actions/WriterActionReadOTPInfo.h"
#include "engine/actions/WriterActionSetBitData.h"
#include "engine/actions/WriterActionVerifyBuffer.h"
#include "engine/actions/WriterActionWriteFile.h"
#include "engine/actions/WriterActionWriteSDC.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/testing/RecordingUi.h"

namespace {

// Feeds action lines to engine::CreateWriterAction and checks the object or the refusal that comes
// back, then reads whole sections of such lines through C_WriterDaughterBoardInfo. Two tables
// drive the first part: kLines has a row for each code, and kGrammar varies the spelling of QB
// lines; ParametersOf turns an action's numbers into a vector for both. The section tests write a
// body file, read it, and look at the list of kept actions and at the message boxes a RecordingUi
// collected for the refused lines. The factory leaves the blank-check mark at 0; reading a section
// sets it.
struct Line {
    const char* line;
    // Points at the object typeid yields, which lives as long as the program, so the table may
    // keep its address.
    const std::type_info* type;
    std::vector<uint32_t> parameters;
    // What GetActionName returns, which is not the class name in every row: RN answers
    // C_WriterActionReadOTP, WN answers C_WriterActionProgramOTP and SB answers
    // C_WriterActionFillBuffer.
    const char* name;
    const char* message;
};

// GoogleTest finds this by argument type and uses it to show the parameter; without it a failing
// case would be shown as raw bytes.
void PrintTo(const Line& line, std::ostream* os) {
    *os << line.line;
}

// Ranges in the messages include their last address, start + length - 1: BC with 0x10 and 0x20
// ends at 0x2F. The place of the two numbers differs by code. BC has the start before the length,
// while EO has the length 0x100 before the start 0x400 and so ends at 0x4FF; WN likewise takes
// 0x10 as length and 0x7F00 as start. A row must carry exactly as many numbers as its code needs,
// since the test also expects a refusal with the last one cut off.
const Line kLines[] = {
    {"BC,1,0x10,0x20,0xFF,0x1000,5",
     &typeid(C_WriterActionBlankCheck),
     {1, 0x10, 0x20, 0xFF, 0x1000, 5},
     "C_WriterActionBlankCheck",
     "Blank Check Buffer 1 [0x10 ~ 0x2F] failed!!"},
    {"CB,2,0x8000,3",
     &typeid(C_WriterActionCreateBuffer),
     {2, 0x8000, 3},
     "C_WriterActionCreateBuffer",
     "Create Buffer 2 with size 0x8000 failed!!"},
    {"CD,0x7F0,0x5A,2,3,9",
     &typeid(C_WriterActionCheckBodyID),
     {0x7F0, 0x5A, 2, 3, 9},
     "C_WriterActionCheckBodyID",
     "Body ID Unsupported!"},
    {"DB,3,4",
     &typeid(C_WriterActionDeleteBuffer),
     {3, 4},
     "C_WriterActionDeleteBuffer",
     "Delete Buffer 3 failed!!"},
    {"EO,1,2,0x100,0x400,5,6",
     &typeid(C_WriterActionOTPErase),
     {1, 2, 0x100, 0x400, 5, 6},
     "C_WriterActionOTPErase",
     "Erase OTP range [0x400 ~ 0x4FF] failed!!"},
    {"ER,0x200,0x80,7,8",
     &typeid(C_WriterActionOTPInfoErase),
     {0x200, 0x80, 7, 8},
     "C_WriterActionOTPInfoErase",
     "Erase OTP range [0x200 ~ 0x27F] failed!!"},
    {"ES,0x3,90",
     &typeid(C_WriterActionMTPErase),
     {3, 90},
     "C_WriterActionMTPErase",
     "Erase MTP Type : [0x3] failed!!"},
    {"FB,4,0x10,0x10,0xA5,11",
     &typeid(C_WriterActionFillBuffer),
     {4, 0x10, 0x10, 0xA5, 11},
     "C_WriterActionFillBuffer",
     "Fill Buffer 4 range [0x10 ~ 0x1F] with 0xA5 failed!!"},
    {"MB,0x1234,0x100,0xFF,12",
     &typeid(C_WriterActionMultiICBlankCheck),
     {0x1234, 0x100, 0xFF, 12},
     "C_WriterActionMultiICBlankCheck",
     "Multi IC Blank Check by S/W Failed!!"},
    {"MV,5,0x40,0x20,0x8,13",
     &typeid(C_WriterActionMultiICVerify),
     {5, 0x40, 0x20, 8, 13},
     "C_WriterActionMultiICVerify",
     "Multi IC Verify by S/W Failed!!"},
    {"QB,0,0x10000,14",
     &typeid(C_WriterActionQuickBlankCheck),
     {0, 0x10000, 14},
     "C_WriterActionQuickBlankCheck",
     "Quick Blank Check Failed!!"},
    {"QL,6,7,0x10,0x7E0,15",
     &typeid(C_WriterActionQuickLotNoCheck),
     {6, 7, 0x10, 0x7E0, 15},
     "C_WriterActionQuickLotNoCheck",
     "Quick Lot No Check Failed!!"},
    {"QR,0x100,0x200,16",
     &typeid(C_WriterActionQuickRead),
     {0x100, 0x200, 16},
     "C_WriterActionQuickRead",
     "Quick Read Failed!!"},
    {"QS,0x300,0x400,17",
     &typeid(C_WriterActionQuickSecureCheck),
     {0x300, 0x400, 17},
     "C_WriterActionQuickSecureCheck",
     "Quick Secure Check Failed!!"},
    {"QV,0x500,0x600,18",
     &typeid(C_WriterActionQuickVerify),
     {0x500, 0x600, 18},
     "C_WriterActionQuickVerify",
     "Quick Verify Failed!!"},
    {"RF,7,0x1000,0x20,0x4,19",
     &typeid(C_WriterActionReadFile),
     {7, 0x1000, 0x20, 4, 19},
     "C_WriterActionReadFile",
     "Read file from 0x1000 failed!!"},
    {"RN,8,0x40,0x10,0,20",
     &typeid(C_WriterActionReadOTPInfo),
     {8, 0x40, 0x10, 0, 20},
     "C_WriterActionReadOTP",
     "Read OTP range [0x40 ~ 0x4F] failed!!"},
    {"RO,9,0x80,0x20,2,21",
     &typeid(C_WriterActionReadOTP),
     {9, 0x80, 0x20, 2, 21},
     "C_WriterActionReadOTP",
     "Read OTP range [0x80 ~ 0x9F] failed!!"},
    {"SB,10,0x11,3,1,22",
     &typeid(C_WriterActionSetBitData),
     {10, 0x11, 3, 1, 22},
     "C_WriterActionFillBuffer",
     "Set Buffer Bit Data 10 offset [0x11],Bit Offset[3] with 0x01 failed!!"},
    {"SI,0x20,0x200,0,23",
     &typeid(C_WriterActionProgramIFBlock),
     {0x20, 0x200, 0, 23},
     "C_WriterActionProgramIFBlock",
     "Program Information Block failed!!"},
    {"SO,0x0,0x8000,1,2,24",
     &typeid(C_WriterActionProgramOTP),
     {0, 0x8000, 1, 2, 24},
     "C_WriterActionProgramOTP",
     "Program OTP range [0x0 ~ 0x7FFF] failed!!"},
    {"VB,1,2,0x10,0x20,0x30,0x4000,25",
     &typeid(C_WriterActionVerifyBuffer),
     {1, 2, 0x10, 0x20, 0x30, 0x4000, 25},
     "C_WriterActionVerifyBuffer",
     "Verify Buffer 1 [0x10 ~ 0x3F] with Buffer 2 [0x20 ~ 0x4F] failed!!"},
    {"WF,11,0x2000,0x40,0x8,26",
     &typeid(C_WriterActionWriteFile),
     {11, 0x2000, 0x40, 8, 26},
     "C_WriterActionWriteFile",
     "Write file to 0x2000 failed!!"},
    {"WN,12,0,0x10,0x7F00,2,27",
     &typeid(C_WriterActionProgramOTPInfo),
     {12, 0, 0x10, 0x7F00, 2, 27},
     "C_WriterActionProgramOTP",
     "Program OTP range [0x7F00 ~ 0x7F0F] failed!!"},
    {"WS,13,0x10,0x100,0x10000000,28",
     &typeid(C_WriterActionWriteSDC),
     {13, 0x10, 0x100, 0x10000000, 28},
     "C_WriterActionWriteSDC",
     "Write SDC range [0x10000000 ~ 0x100000FF] failed!!"},
};

// Runs to the action's own parameter count, so comparing the vectors checks how many numbers were
// kept as well as their values.
std::vector<uint32_t> ParametersOf(const C_WriterAction& action) {
    std::vector<uint32_t> out;
    for (int i = 0; i < action.GetParameterCount(); ++i) {
        out.push_back(action.GetParameter(i));
    }
    return out;
}

class EveryCode : public ::testing::TestWithParam<Line> {};

TEST_P(EveryCode, GivesItsClassNumbersNameAndMessage) {
    const Line& expected = GetParam();
    const auto action = engine::CreateWriterAction(expected.line);
    ASSERT_NE(action, nullptr);
    // Through a reference to the base class, typeid gives the class of the object itself; applied
    // to the variable action it would give the type of the smart pointer.
    const C_WriterAction& a = *action;
    EXPECT_EQ(typeid(a), *expected.type);
    EXPECT_EQ(ParametersOf(a), expected.parameters);
    EXPECT_STREQ(a.GetActionName(), expected.name);
    EXPECT_EQ(a.GetErrorMessage(), expected.message);
    // An action made from a bare line belongs to no section, so the mark is still 0.
    EXPECT_EQ(a.GetInBlankCheckSection(), 0u);

    // One number fewer is refused.
    std::string shorter(expected.line);
    // Cuts at the last comma, comma included: "DB,3,4" becomes "DB,3".
    shorter.resize(shorter.rfind(','));
    EXPECT_EQ(engine::CreateWriterAction(shorter.c_str()), nullptr) << shorter;
}

// The code's two letters become the test's name. GoogleTest wants these names unique, so a second
// row for the same code needs another naming rule.
INSTANTIATE_TEST_SUITE_P(Table, EveryCode, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.line, 2); });

struct Grammar {
    const char* name;
    const char* line;
    // Refused rows leave the parameters empty, and the test does not compare them.
    bool accepted;
    std::vector<uint32_t> parameters;  // of a QB line
};

void PrintTo(const Grammar& g, std::ostream* os) {
    *os << g.name;
}

// A number may follow other text and ends at the first character that does not fit: "abc0x10"
// gives 0x10 and "12abc" gives 12, while "-1" wraps to 0xFFFFFFFF in 32 bits. An empty piece
// counts as 0 when a comma follows it, as in "QB,1,,3", but a comma at the very end adds no
// number, so "QB,0,1," has two of the three needed and is refused. Of the code just the first two
// letters matter, in either case, hence "QBX" passes.
const Grammar kGrammar[] = {
    {"lower case after blanks", "  \t\r\nqb,0x0,0x10000,50", true, {0, 0x10000, 50}},
    {"numbers past the count are ignored", "QB,1,2,3,4", true, {1, 2, 3}},
    {"blanks around numbers", "QB, 1 ,\t0X1f\r\n,  3  ", true, {1, 0x1F, 3}},
    {"hex after text and digits up to a non-digit", "QB,abc0x10,12abc,-1", true, {0x10, 12, 0xFFFFFFFF}},
    {"an empty piece between commas reads 0", "QB,1,,3", true, {1, 0, 3}},
    {"text after the code's two letters", "QBX,1,2,3", true, {1, 2, 3}},
    {"two numbers", "QB,0,1", false, {}},
    {"a comma ends the line", "QB,0,1,", false, {}},
    {"no comma", "QB 0 1 2", false, {}},
    {"unknown code", "ZZ,1,2,3", false, {}},
    {"comma first", ",QB,1,2,3", false, {}},
    {"one letter then the comma", "Q,1,2,3", false, {}},
    {"empty", "", false, {}},
    {"only blanks", " \t ", false, {}},
};

class ActionGrammar : public ::testing::TestWithParam<Grammar> {};

TEST_P(ActionGrammar, ParsesOrRefuses) {
    const Grammar& g = GetParam();
    const auto action = engine::CreateWriterAction(g.line);
    // Fails both on a line wrongly refused and on one wrongly accepted, and ends the test before
    // the parameters are compared.
    ASSERT_EQ(action != nullptr, g.accepted);
    if (action) {
        // Expects this one class for every accepted row, so a new accepted row has to be a QB line
        // too.
        EXPECT_NE(dynamic_cast<C_WriterActionQuickBlankCheck*>(action.get()), nullptr);
        EXPECT_EQ(ParametersOf(*action), g.parameters);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ActionGrammar, ::testing::ValuesIn(kGrammar), [](const auto& info) {
    std::string name;
    // GoogleTest allows letters, digits and underscores in a test name, so "two numbers" becomes
    // "two_numbers". Row names must still differ after this. The cast keeps isalnum defined where
    // char is signed.
    for (const char c : std::string(info.param.name)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

// A null pointer is refused in the same way as the empty line of the table.
TEST(ActionGrammar, NullLineIsRefused) {
    EXPECT_EQ(engine::CreateWriterAction(nullptr), nullptr);
}

// Gives the names in list order, so one comparison covers the number of actions kept, their order
// and which lines were dropped.
std::vector<std::string> Names(WriterActionList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        out.push_back(list.GetAt(i)->GetActionName());
    }
    return out;
}

class ActionSections : public ::testing::Test {
protected:
    // Each call writes to the same path, so a second call within a test replaces the file of the
    // first.
    std::string Body(const std::string& text) {
        const std::string path = folder_ / "Body.dev";
        enginetest::WriteFile(path, text);
        return path;
    }

    enginetest::TestFolder folder_{"engine-action-sections"};
    platform::RecordingUi ui_;
    // Declared after ui_, which it refers to: members are built in this order and destroyed in
    // reverse, so the recorder outlives its registration.
    platform::ScopedUiService useUi_{ui_};
};

TEST_F(ActionSections, ABadLineIsReportedOnceAndTheOthersAreKept) {
    const std::string path = Body(
        "[OTPBlankCheck]\nActionCount=3\nAction00=CB,1,16,10\nAction01=QB,1\nAction02=BC,1,0,16,0xFF,0,100\n"
        "[OTPProgram]\nActionCount=2\nAction00=SO,0,0x100,0,0,50\nAction01=DB,1,100\n"
        "[QuickOTPBlankCheck]\nActionCount=1\nAction00=qb,0,0x10,100\n");
    C_WriterDaughterBoardInfo body;
    // Load returns 0 although one line is refused; that error reaches the user through a message
    // box instead.
    ASSERT_EQ(body.Load(path.c_str()), 0u);

    WriterActionList& blank = body.GetOTPBlankCheckActionList();
    // Action01 has one number where QB needs three and is dropped. The list closes up, so the line
    // of Action02 sits at index 1.
    EXPECT_EQ(Names(blank),
              (std::vector<std::string>{"C_WriterActionCreateBuffer", "C_WriterActionBlankCheck"}));
    EXPECT_EQ(blank.GetAt(1)->GetParameter(2), 16u);
    EXPECT_EQ(blank.GetAt(0)->GetInBlankCheckSection(), 1u);
    EXPECT_EQ(blank.GetAt(1)->GetInBlankCheckSection(), 1u);

    WriterActionList& program = body.GetActionList(BodyActionSection::OTPProgram);
    EXPECT_EQ(Names(program),
              (std::vector<std::string>{"C_WriterActionProgramOTP", "C_WriterActionDeleteBuffer"}));
    // The mark goes by section: 0 for OTPProgram, 1 for OTPBlankCheck above and for
    // QuickOTPBlankCheck below.
    EXPECT_EQ(program.GetAt(0)->GetInBlankCheckSection(), 0u);
    WriterActionList& quick = body.GetActionList(BodyActionSection::QuickOTPBlankCheck);
    ASSERT_EQ(quick.GetCount(), 1);
    EXPECT_EQ(quick.GetAt(0)->GetInBlankCheckSection(), 1u);
    // The file has no such section. That gives an empty list and no message, as the single box
    // counted below shows.
    EXPECT_EQ(body.GetWriteToSDCActionList().GetCount(), 0);

    const auto messages = ui_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Config Error");
    EXPECT_EQ(messages[0].text, "Config Error in '" + path + "':\n[OTPBlankCheck] Action01 = QB,1");
}

TEST_F(ActionSections, TheBlankCheckMarkNeedsTheExactSectionName) {
    const std::string path = Body("[OTPBlankCheck]\nActionCount=1\nAction00=DB,1,0\n");
    C_WriterDaughterBoardInfo body;
    WriterActionList list;
    // The look-up in the file ignores letter case, so the line is read; the mark compares the name
    // passed in exactly, so it stays 0.
    body.ReadActionSection(path.c_str(), "otpblankcheck", list);  // the file's section, other letter case
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->GetInBlankCheckSection(), 0u);
}

// A count far above the lines the section holds is one error of the section: the lines it has
// are read up to the cut (a rejected one still shown), the ones it lacks give no box each.
TEST_F(ActionSections, AHugeActionCountIsOneErrorAndReadsTheLinesTheSectionHas) {
    for (const char* count : {"4000000000", "0xFFFFFFFF"}) {
        SCOPED_TRACE(count);
        // The recorder lasts for the whole test; without this the boxes of the first count would
        // be added to those of the second.
        ui_.Clear();
        const std::string path =
            Body(std::string("[OTPErase]\nActionCount=") + count +
                 "\nAction00=DB,1,0\nAction07=QB,1\nAction255=DB,2,0\nAction256=DB,3,0\n");
        C_WriterDaughterBoardInfo body;
        WriterActionList list;
        body.ReadActionSection(path.c_str(), "OTPErase", list);
        EXPECT_EQ(list.GetCount(), 2);  // lines 0 and 255; line 256 lies past the cut
        const auto messages = ui_.Messages();
        ASSERT_EQ(messages.size(), 2u);
        // One box stands for the whole count, ahead of those for single lines. Action01 to
        // Action06 are missing and give none, so the second box is already that of Action07.
        EXPECT_EQ(messages[0].caption, "Config Error");
        // The box quotes the count as written in the file, while the load note below shows the
        // number it was read as: both spellings exceed a signed 32-bit integer and end at
        // 2147483647, which is then cut to 256.
        EXPECT_EQ(messages[0].text, "Config Error in '" + path + "':\n[OTPErase] ActionCount = " + count);
        EXPECT_EQ(messages[1].text, "Config Error in '" + path + "':\n[OTPErase] Action07 = QB,1");
        ASSERT_EQ(body.GetLoadNotes().size(), 1u);
        EXPECT_EQ(body.GetLoadNotes()[0], "[OTPErase] ActionCount 2147483647 cut to 256");
    }
    // Within the bound every line counted is read, a missing one as an empty, rejected line.
    ui_.Clear();
    const std::string path = Body("[OTPErase]\nActionCount=3\nAction00=DB,1,0\nAction02=DB,2,0\n");
    // A new body and list, so nothing from the loop above is counted again.
    C_WriterDaughterBoardInfo body;
    WriterActionList list;
    body.ReadActionSection(path.c_str(), "OTPErase", list);
    EXPECT_EQ(list.GetCount(), 2);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    // The missing Action01 is read as an empty line and refused like a bad one, so the text ends
    // right after the equals sign and its blank.
    EXPECT_EQ(ui_.Messages()[0].text, "Config Error in '" + path + "':\n[OTPErase] Action01 = ");
}

}  // namespace
