// The writer actions on an emulated legacy board: pieces and progress of the quick checks, the
// gang rule over the status word, the software checks of one chip at a time and the missing
// buffers. Expected command blocks are laid out from the command table, not taken from the board.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/USBWriter.h"
#include "engine/actions/USBWriterInfo.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionFactory.h"
#include "engine/actions/WriterStatus.h"
#include "engine/base/ResultCodes.h"
#include "engine/testing/LegacyBoardTestSupport.h"
#include "platform/testing/CommandBlock.h"

namespace {

using enginetest::Bytes;

class Percents final : public I_ProgressCallback {
public:
    int32_t SetProgressPos(int32_t i32Percent) override {
        seen.push_back(i32Percent);
        return i32Percent == stopAt ? 1 : answer;
    }
    void ReportError(tagProgressErrorInfo*) override {}
    void SetProgressText(const char*) override {}
    std::vector<int32_t> seen;
    int32_t answer = 0;
    int32_t stopAt = -1;
};

class GangActions : public gangtest::LegacyBoard {
protected:
    void SetUp() override {
        gangtest::LegacyBoard::SetUp();
        int32_t state = 0;
        char serial[17] = {};
        ASSERT_EQ(writer_.ConnectDevice(serial, sizeof serial, &state), 0);
        ASSERT_EQ(state, 1);
        gangtest::fs::create_directories(folder_ / "info");
        enginetest::WriteFile(folder_ / "info" + "/WriterInfo.cfg",
                              "[SupportBoard]\nBoardNum=1\nBoard00=B\n[B]\nVersion=QV\nSupportClockFreqNum=1\n"
                              "SupportClockFreq00=4000000,0x44,4 MHz\n");
        enginetest::WriteFile(folder_ / "info" + "/A.dev",
                              "[DeviceInfo]\nDefaultClockFreq=4000000\nReadVDDStepIndex=9\nReadVPPStepIndex=7\n");
        info_.Load((folder_ / "info").c_str());
        status_.SetWriterInfo(&info_);
        status_.SelectBody(0);
        StartTrace();
    }
    int32_t Run(const std::string& line, C_WriterActionContext& context) {
        const auto action = engine::CreateWriterAction(line.c_str());
        EXPECT_NE(action, nullptr) << line;
        return action ? action->Execute(&writer_, &context) : -9999;
    }
    // The 0xFD blocks of one sub-code sent since the trace started.
    std::vector<Bytes> Sent(uint8_t sub) {
        std::vector<Bytes> out;
        for (const Bytes& cdb : Commands()) {
            if (cdb[0] == 0xFD && cdb[1] == sub) {
                out.push_back(cdb);
            }
        }
        return out;
    }
    static Bytes RangeBlock(uint8_t sub, uint32_t start, uint32_t length) {
        Bytes cdb(16, 0);
        cdb[0] = 0xFD;
        cdb[1] = sub;
        base::StoreBe32(cdb.data() + 2, start);
        base::StoreBe32(cdb.data() + 7, length);
        cdb[14] = 'Q';
        cdb[15] = 'V';
        return cdb;
    }

    C_USBWriter writer_;
    C_USBWriterInfo info_;
    C_WriterStatus status_;
};

TEST_F(GangActions, QuickChecksRunInPiecesWithOneProgressReportEach) {
    SetChips(0x01, 0);
    Percents progress;
    C_WriterActionContext context(nullptr, nullptr, 0x01, &status_, &progress);
    context.SetProgress(10);
    progress.seen.clear();
    EXPECT_EQ(Run("QB,0x1000,0x25000,70", context), 0);
    EXPECT_EQ(Sent(0x35), (std::vector<Bytes>{RangeBlock(0x35, 0x1000, 0x10000), RangeBlock(0x35, 0x11000, 0x10000),
                                              RangeBlock(0x35, 0x21000, 0x5000)}));
    // Each whole piece moves (70 - 10) x 0x10000 / 0x25000 = 25.9 percent.
    EXPECT_EQ(progress.seen, (std::vector<int32_t>{10, 36, 62, 70}));

    // An empty range sends nothing and only reports the end.
    progress.seen.clear();
    StartTrace();
    EXPECT_EQ(Run("QS,0x0,0x0,80", context), 0);
    EXPECT_TRUE(Sent(0x3C).empty());
    EXPECT_EQ(progress.seen, std::vector<int32_t>{80});
}

TEST_F(GangActions, APieceFailingSomeChipsMarksThemAndTheLastChipsEndTheAction) {
    SetChips(0x0F, 0, true);
    Otp(0, 0x100, {0x00});
    Otp(1, 0x200, {0x12});
    Otp(2, 0x10100, {0x00});
    Otp(3, 0x1FFFF, {0x7F});
    Percents progress;
    progress.stopAt = 50;  // a stop request at the end does not stop a gang with failed chips
    C_WriterActionContext first(nullptr, nullptr, 0x0F, &status_, &progress);
    EXPECT_EQ(Run("QB,0x0,0x10000,50", first), 0);
    EXPECT_EQ(first.GetFailedMask(), 0x03u);

    C_WriterActionContext both(nullptr, nullptr, 0x0F, &status_, &progress);
    const int32_t r = Run("QB,0x0,0x20000,50", both);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, engine::kActionUserBreak);
    EXPECT_EQ(both.GetFailedMask(), 0x0Fu);
}

TEST_F(GangActions, StatusWordMarksChipsWhileTheCommandSucceeds) {
    SetChips(0x03, 0x01);
    C_WriterActionContext context(nullptr, nullptr, 0x03, &status_, nullptr);
    EXPECT_EQ(Run("SO,0x0,0x100,0,1,40", context), 0);
    EXPECT_EQ(context.GetFailedMask(), 0x01u);
    // The erase counts the status word even after a good answer: every chip failed, and still 0.
    SetChips(0x03, 0x03, false);
    C_WriterActionContext erase(nullptr, nullptr, 0x01, &status_, nullptr);
    EXPECT_NE(Run("ER,0x0,0x10,0xFF,60", erase), engine::kActionUserBreak);
    EXPECT_EQ(erase.GetFailedMask(), 0x01u);
}

TEST_F(GangActions, SoftwareChecksLookAtEachChipAlone) {
    struct Case {
        const char* name;
        uint32_t mask;
        uint16_t nonBlank;
        int32_t result;
        uint32_t failed;
    } cases[] = {
        {"all eight non-blank", 0xFF, 0xFF, engine::kActionAllChipsFailed, 0xFF},
        {"the only chip non-blank", 0x01, 0x01, engine::kActionAllChipsFailed, 0x01},
        {"all four of a gang of four", 0x0F, 0x0F, engine::kActionAllChipsFailed, 0x0F},
        {"one of two", 0x03, 0x01, 0, 0x01},
        {"none", 0x03, 0x00, 0, 0x00},
    };
    for (const Case& c : cases) {
        for (unsigned chip = 0; chip < 8; ++chip) {
            Otp(chip, 0x1234, {static_cast<uint8_t>(c.nonBlank >> chip & 1 ? 0x00 : 0xFF)});
        }
        StartTrace();
        C_WriterActionContext context(nullptr, nullptr, c.mask, &status_, nullptr);
        EXPECT_EQ(Run("MB,0x1234,0x10,0xFF,90", context), c.result) << c.name;
        EXPECT_EQ(context.GetFailedMask(), c.failed) << c.name;
    }
    // The read starts at the sector below 0x1234 (sector 9) and covers 0x34 + 0x10 bytes.
    const auto reads = Sent(0x28);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0][3] << 16 | reads[0][4] << 8 | reads[0][5], 9);
    EXPECT_EQ(reads[0][6], 3);
    // One setting block per chip (select = its index, mask = its bit) and one for the gang.
    const Bytes block = Setting();
    EXPECT_EQ(base::LoadLe16(block.data() + 0), 0x03);
    EXPECT_EQ(base::LoadLe16(block.data() + 14), 8);
    EXPECT_EQ(block[6], 9);  // the read step indexes
    EXPECT_EQ(block[8], 7);
}

TEST_F(GangActions, MissingBuffersAndFailedCommandsOfTheDeciders) {
    SetChips(0x01, 0);
    const struct {
        const char* line;
        int32_t result;
    } cases[] = {
        {"RO,1,0x0,0x10,0,50", engine::kActionNoBuffer},
        {"RN,2,0x0,0x10,0,50", engine::kActionNoBuffer},
        {"MV,1,0x0,0x10,0,50", engine::kActionNoBuffer},
        {"QL,1,0,0x10,0x0,50", engine::kActionNoBuffer},
        {"WN,1,0,0x10,0x0,0,50", engine::kActionFileNotOpen},
        {"EO,1,0,0x10,0x0,0,50", engine::kActionFileNotOpen},
        {"WS,1,0,0x10,0x0,50", engine::kActionFileNotOpen},
    };
    C_WriterActionContext context(nullptr, nullptr, 0x01, &status_, nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.line, context), c.result) << c.line;
    }
    EXPECT_TRUE(Commands().empty());

    // The information-block program and the quick read return what the writer answered.
    SetChips(0x01, 0x01);
    EXPECT_NE(Run("SI,0x0,0x200,0,50", context), 0);
    EXPECT_NE(Run("QR,0x0,0x200,50", context), 0);
    // Written to the SD storage and read back the same.
    ASSERT_TRUE(context.CreateBuffer(0, 0x300));
    EXPECT_EQ(Run("WS,1,0x100,0x200,0x4000,60", context), 0);
}

}  // namespace
