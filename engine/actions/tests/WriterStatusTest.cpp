// The writer status with and without a selected body.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/actions/WriterStatus.h"
#include "engine/testing/EngineTestSupport.h"

namespace {

using enginetest::WriteFile;

// The value every accessor answers without a body.
TEST(WriterStatus, AnswersWithoutABody) {
    // This object gets neither SetWriterInfo nor SelectBody before the table runs, so each row
    // reads the answer an accessor gives when there is no body to ask.
    C_WriterStatus status;
    // Each lambda returns the accessor's own type, and std::function then widens it to int64_t.
    // The widening keeps the sign, so the table also pins signedness: a signed -1 arrives as -1,
    // while the same bits in an unsigned 16-bit result arrive as 65535 (0xFFFF) and would fail a
    // row that expects -1.
    const struct {
        const char* name;
        // The reference is not const, so accessors that are not const members can be listed too.
        // All rows read the same object, so a row must not change its state.
        std::function<int64_t(C_WriterStatus&)> get;
        // A signed 64-bit value holds both -1 and the full range of an unsigned 32-bit answer, so
        // one column serves all rows.
        int64_t expected;
    } cases[] = {
        {"GetAdaptorMode", [](C_WriterStatus& s) { return s.GetAdaptorMode(); }, 0},
        {"GetDefaultClockSetting", [](C_WriterStatus& s) { return s.GetDefaultClockSetting(); }, 0xFFFF},
        {"GetReadClockSetting", [](C_WriterStatus& s) { return s.GetReadClockSetting(); }, 0xFFFF},
        {"GetVDDStepIndex", [](C_WriterStatus& s) { return s.GetVDDStepIndex(); }, -1},
        {"GetVPPStepIndex", [](C_WriterStatus& s) { return s.GetVPPStepIndex(); }, -1},
        {"GetReadVDDStepIndex", [](C_WriterStatus& s) { return s.GetReadVDDStepIndex(); }, -1},
        {"GetReadVPPStepIndex", [](C_WriterStatus& s) { return s.GetReadVPPStepIndex(); }, -1},
        {"GetPageMode", [](C_WriterStatus& s) { return s.GetPageMode(); }, -1},
        {"GetNormalMode", [](C_WriterStatus& s) { return s.GetNormalMode(); }, -1},
        {"GetMCUSpecialMode", [](C_WriterStatus& s) { return s.GetMCUSpecialMode(); }, -1},
        {"GetSPlusOTPMode", [](C_WriterStatus& s) { return s.GetSPlusOTPMode(); }, -1},
        {"GetProgramWithVerify", [](C_WriterStatus& s) { return s.GetProgramWithVerify(); }, -1},
        {"GetReadOTPVPPOnMode", [](C_WriterStatus& s) { return s.GetReadOTPVPPOnMode(); }, -1},
        {"GetMemoryType", [](C_WriterStatus& s) { return s.GetMemoryType(); }, -1},
        {"GetMTPProgramMode", [](C_WriterStatus& s) { return s.GetMTPProgramMode(); }, -1},
        {"GetSoftwareCtrlVDD", [](C_WriterStatus& s) { return s.GetSoftwareCtrlVDD(); }, 0},
        {"GetWriteEndDelay", [](C_WriterStatus& s) { return s.GetWriteEndDelay(); }, 0},
        {"GetReadEndDelay", [](C_WriterStatus& s) { return s.GetReadEndDelay(); }, 0},
        {"GetSCKLowEn", [](C_WriterStatus& s) { return s.GetSCKLowEn(); }, 0},
        {"GetMinimumFPGAVersion", [](C_WriterStatus& s) { return s.GetMinimumFPGAVersion(); }, 0},
        {"GetReadSleepTime", [](C_WriterStatus& s) { return s.GetReadSleepTime(); }, -1},
        {"GetWriteSleepTime", [](C_WriterStatus& s) { return s.GetWriteSleepTime(); }, -1},
        {"GetQVInfoStartAddr", [](C_WriterStatus& s) { return s.GetQVInfoStartAddr(); }, 0},
        {"GetQVInfoEndAddr", [](C_WriterStatus& s) { return s.GetQVInfoEndAddr(); }, 0},
        {"GetDelayAfterReset", [](C_WriterStatus& s) { return s.GetDelayAfterReset(); }, 0},
        {"GetDelayAfterEnterMode", [](C_WriterStatus& s) { return s.GetDelayAfterEnterMode(); }, 0},
        {"GetWriterCMDAfterVDDVPPOn", [](C_WriterStatus& s) { return s.GetWriterCMDAfterVDDVPPOn(); }, 0},
        {"GetVPPOnDelayAfterVDDOn", [](C_WriterStatus& s) { return s.GetVPPOnDelayAfterVDDOn(); }, 0},
        {"GetEraseCount", [](C_WriterStatus& s) { return s.GetEraseCount(); }, 0},
        {"GetFPGATimeout", [](C_WriterStatus& s) { return s.GetFPGATimeout(); }, 0},
        {"GetRetryCount", [](C_WriterStatus& s) { return s.GetRetryCount(); }, 0},
        {"GetSecurityCheckValue", [](C_WriterStatus& s) { return s.GetSecurityCheckValue(); }, 0},
        {"GetReadOTPVPPOn", [](C_WriterStatus& s) { return s.GetReadOTPVPPOn(); }, 0},
        {"GetSupportStandAlone", [](C_WriterStatus& s) { return s.GetSupportStandAlone(); }, 0},
        {"GetDisableUpload", [](C_WriterStatus& s) { return s.GetDisableUpload(); }, 0},
        {"GetBoardID", [](C_WriterStatus& s) { return s.GetBoardID(); }, 0xFFFF},
        {"GetSupportICCount", [](C_WriterStatus& s) { return s.GetSupportICCount(); }, -1},
        {"GetPowerPinCheck", [](C_WriterStatus& s) { return s.GetPowerPinCheck(); }, -1},
        {"GetCodeSize", [](C_WriterStatus& s) { return s.GetCodeSize(); }, 0},
        {"GetSupportReadHDBFileFromOTP", [](C_WriterStatus& s) { return s.GetSupportReadHDBFileFromOTP(); },
         0},
        {"GetMemoryTypeForToolUsed", [](C_WriterStatus& s) { return s.GetMemoryTypeForToolUsed(); }, 0},
        {"GetSupportBodyList count", [](C_WriterStatus& s) { return s.GetSupportBodyList().GetCount(); }, 0},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed name tells which row
    // failed, since all rows share this one source line.
    for (const auto& c : cases) {
        EXPECT_EQ(c.get(status), c.expected) << c.name;
    }
    // The name is a pointer and does not fit the integer table. Callers have to test it for null
    // before using it as text.
    EXPECT_EQ(status.GetDeviceName(), nullptr);
    // Index 0 is a valid selection in the fixture below, so the outcome here depends on the
    // missing writer information and not on the index.
    status.SelectBody(0);  // no writer information: still no body
    EXPECT_EQ(status.GetSelectedBody(), nullptr);
    // One accessor is read again to show that the failed selection leaves the no-body answer in
    // place.
    EXPECT_EQ(status.GetVDDStepIndex(), -1);
}

// Builds a writer information folder with two bodies, loads it and hands it to a status object.
// The tests rely on A.dev being index 0 and B.dev being index 1. GoogleTest constructs a new
// fixture for each test, so clock settings and adaptor mode do not leak from one test to the next;
// within a test they do persist between selections.
class WriterStatusWithBodies : public ::testing::Test {
protected:
    // The order matters: the files have to exist before Load reads the folder, and the status
    // object receives the information only once it is loaded. No body is selected here; each test
    // makes its own selection.
    void SetUp() override {
        // The board section maps clock frequencies to setting codes. 4000000 is listed twice, with
        // 0x44 and then 0x99, so a search that kept the last match would be noticed. 3000000 has
        // no entry, which B.dev uses for the unmatched case.
        WriteFile(folder_ / "WriterInfo.cfg",
                  "[SupportBoard]\nBoardNum=1\nBoard00=B\n[B]\nVersion=QV\nSupportClockFreqNum=3\n"
                  "SupportClockFreq00=1000000,0x11,1 MHz\nSupportClockFreq01=4000000,0x44,4 MHz\n"
                  "SupportClockFreq02=4000000,0x99,duplicate\n");
        // Body 0 carries the edge values: VDDStepIndex 0x81 does not fit a positive signed byte,
        // and ReadOTPVPPOn 0x1FF does not fit a byte at all. The two VPP indexes have a second
        // value for the adaptor, ReadVDDStepIndex has none, and ReadClockFreq is left out.
        // Changing a number here means changing the expectations in the tests below.
        WriteFile(folder_ / "A.dev",
                  "[DeviceInfo]\nBoardID=0x0102\nDeviceName=ZT9X17/Gang\nVDDStepIndex=0x81\nVPPStepIndex=5\n"
                  "VPPStepIndexFor1To8Adaptor=6\nReadVPPStepIndex=7\nReadVPPStepIndexFor1To8Adaptor=8\n"
                  "ReadVDDStepIndex=9\nReadOTPVPPOn=0x1FF\nDefaultClockFreq=4000000\nReadSleepTime=25\n"
                  "SupportWriteBodyCount=1\nBody00=ZT9X18,[note]\n");
        // Body 1 sets only its clocks: the default one has no entry in the table, while the read
        // one matches the first entry, 0x11.
        WriteFile(folder_ / "B.dev", "[DeviceInfo]\nDefaultClockFreq=3000000\nReadClockFreq=1000000\n");
        info_.Load(folder_.Path().c_str());
        // The status object is given the address of a fixture member, not a temporary, so the
        // information outlives every call a test makes.
        status_.SetWriterInfo(&info_);
    }

    // Members are destroyed in reverse order of declaration: the status object goes first, then
    // the information it was pointed at, then the folder. Keep this order when adding members.
    enginetest::TestFolder folder_;
    C_USBWriterInfo info_;
    C_WriterStatus status_;
};

TEST_F(WriterStatusWithBodies, SelectedBodyValuesAndClockSettings) {
    status_.SelectBody(0);
    // ASSERT_NE ends the test here, because without a body the checks below would only compare the
    // fallback answers and bury the real cause.
    ASSERT_NE(status_.GetSelectedBody(), nullptr);
    // 0x81 is 129, which as a signed byte is 129 - 256 = -127. The cast makes the expected value
    // go through the same conversion.
    EXPECT_EQ(status_.GetVDDStepIndex(), static_cast<int8_t>(0x81));
    // Adaptor mode is not set in this test, so the plain keys count: 5 and 7, not the adaptor
    // values 6 and 8.
    EXPECT_EQ(status_.GetVPPStepIndex(), 5);
    EXPECT_EQ(status_.GetReadVPPStepIndex(), 7);
    EXPECT_EQ(status_.GetBoardID(), 0x0102);
    EXPECT_STREQ(status_.GetDeviceName(), "ZT9X17/Gang");
    EXPECT_EQ(status_.GetReadSleepTime(), 25);
    // A.dev has no key for this delay, so 5 is the default of a loaded body. It differs from the 0
    // answered when there is no body.
    EXPECT_EQ(status_.GetDelayAfterReset(), 5);
    // The entry "ZT9X18,[note]" counts as one body although it contains a comma.
    EXPECT_EQ(status_.GetSupportBodyList().GetCount(), 1);
    // The stored flag is one byte; its mode answer is that byte as a signed one.
    EXPECT_EQ(status_.GetReadOTPVPPOn(), 0xFFu);
    // 0x1FF is cut to 0xFF, which reads as -1 when signed. That equals the answer without a body,
    // so -1 from this accessor does not prove that no body is selected.
    EXPECT_EQ(status_.GetReadOTPVPPOnMode(), -1);
    // ReadClockFreq 0 takes DefaultClockFreq: the first matching entry serves both.
    EXPECT_EQ(status_.GetDefaultClockSetting(), 0x44);
    EXPECT_EQ(status_.GetReadClockSetting(), 0x44);
}

// Uses the same body as the test above, so each difference in the answers comes from the adaptor
// mode. The mode is set before the selection, and only that order is covered here.
TEST_F(WriterStatusWithBodies, AdaptorModeAnswersTheAdaptorValues) {
    status_.SetAdaptorMode(1);
    status_.SelectBody(0);
    EXPECT_EQ(status_.GetAdaptorMode(), 1);
    EXPECT_EQ(status_.GetVPPStepIndex(), 6);
    EXPECT_EQ(status_.GetReadVPPStepIndex(), 8);
    // A.dev gives no separate adaptor value for this index, so the plain 9 is answered in this
    // mode too.
    EXPECT_EQ(status_.GetReadVDDStepIndex(), 9);
    // The board number no longer comes from the body: A.dev says 0x0102, which is 258, yet adaptor
    // mode answers 512.
    EXPECT_EQ(status_.GetBoardID(), 512);
}

// A clock without an entry leaves its setting as it was; a selection outside the list clears the
// body and keeps the settings.
TEST_F(WriterStatusWithBodies, UnmatchedClocksAndSelectionsOutsideTheList) {
    // This is the first selection on a new object, so the unmatched 3000000 leaves the default
    // setting at its starting value 0xFFFF, while the read clock 1000000 finds 0x11.
    status_.SelectBody(1);
    EXPECT_EQ(status_.GetDefaultClockSetting(), 0xFFFF);
    EXPECT_EQ(status_.GetReadClockSetting(), 0x11);
    // Selecting body 0 sets both clock settings to 0x44. Going back to body 1 then replaces only
    // the read setting with 0x11, so the result for body 1 depends on what was selected before it.
    status_.SelectBody(0);
    status_.SelectBody(1);
    EXPECT_EQ(status_.GetDefaultClockSetting(), 0x44);  // the previous match stays
    // The list holds indexes 0 and 1 only, so 7 selects nothing.
    status_.SelectBody(7);
    EXPECT_EQ(status_.GetSelectedBody(), nullptr);
    // The requested index is kept even though it matched nothing. Whether a body is selected has
    // to be asked through GetSelectedBody, not through the index.
    EXPECT_EQ(status_.GetSelectedBodyIndex(), 7);
    // Values that come from the body fall back to their no-body answers, whereas the clock setting
    // below keeps the last match because clearing the body does not touch it.
    EXPECT_EQ(status_.GetBoardID(), 0xFFFF);
    EXPECT_EQ(status_.GetReadClockSetting(), 0x11);
    // The largest 32-bit index would be -1 if treated as signed and could then pass a plain "less
    // than count" test, so this pins that it is rejected like 7.
    status_.SelectBody(0xFFFFFFFFu);
    EXPECT_EQ(status_.GetSelectedBody(), nullptr);
    // The setter works without a body, returns the value it was given, and accepts a code that
    // appears nowhere in the clock table.
    EXPECT_EQ(status_.SetDefaultClockSetting(0x1234), 0x1234);
    EXPECT_EQ(status_.GetDefaultClockSetting(), 0x1234);
}

}  // namespace
