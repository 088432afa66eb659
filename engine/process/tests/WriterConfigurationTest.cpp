// Configuration files: every setting survives a save and a load, damaged or tampered files are
// refused before anything reaches the agent, the password rules hold, and neither operation
// leaves a temporary file behind (apart from the program file a load hands to the agent).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "engine/process/WriterConfiguration.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/AgentTestSupport.h"
#include "engine/testing/ConfigurationFiles.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/SaveFaults.h"

namespace {

namespace fs = std::filesystem;
using enginetest::Bytes;

constexpr uint32_t kRead = engine::kProcessConfigurationReadFailed;
constexpr uint32_t kWrite = engine::kProcessConfigurationWriteFailed;
constexpr uint32_t kPassword = engine::kProcessConfigurationPasswordFailed;

Bytes Program(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// The checksum at 5 again after a deliberate change, so that only the change is judged.
void Reseal(Bytes& content) {
    base::StoreLe32(content.data() + 5, 0);
    uint32_t sum = 0;
    for (uint8_t b : content) {
        sum += b;
    }
    base::StoreLe32(content.data() + 5, sum);
}

class WriterConfiguration : public enginetest::NoLeftoversTest {
protected:
    void SetUp() override {
        body_ = agenttest::MakeBody(
            "[DeviceInfo]\nDeviceName=ZT9\n[CodeInfo]\nCodeSize=4096\n[FusewrightInfo]\nScribe2ReadVdd2=2.0\n");
        agent_.SetBodyInfo(body_.get(), 1, 0);
        loaded_.SetBodyInfo(body_.get(), 1, 0);
        enginetest::WriteBytes(folder_ / "prog.bin", program_);
    }
    void TearDown() override {
        // The program files the loads handed to the agents.
        for (C_FusewrightAgent* a : {&agent_, &loaded_}) {
            const std::string path = a->GetFilePath();
            if (path.rfind(platform::PrivateTempDir(), 0) == 0) {
                std::remove(path.c_str());
            }
        }
        NoLeftoversTest::TearDown();
    }

    // A set-up in which every field the file carries holds a value of its own.
    void Fill(C_FusewrightAgent& a) {
        a.SetFilePath((folder_ / "prog.bin").c_str());
        a.SetBinFileCheckSum(0x12345678);
        a.SetStartAddress(0x10);
        a.SetEndAddress(0xFFF);
        a.SetOnlineModeEnable(1);
        a.SetEraseAction(1);
        a.SetBlankCheckAction(1);
        a.SetProgramAction(1);
        a.SetVerifyAction(1);
        a.SetSecureAction(1);  // keeps the agent's checksum
        a.SetExtBridgeAction(1);
        a.SetExtBridgeCheckBusyAction(1);
        a.SetExtBridgeTimeout(0x1234567);
        a.SetADTrim("5a", 2, "3c", 1, 4, 5, "2.45", "1f4", 0x33, 1);
        a.SetOSCTrim(8000000, "2.5", "0.7", 1);
        a.SetLowVDDVerifyStatus(1);
        a.SetVDDTargetBoardChargeTime(77);
        a.SetLanguageID(1028);
        a.SetSerialNumber(4, 1, 0x2000, 3, 0x12, agenttest::List({"12345678", "0000ABCD", "FFFFFFFF"}), 1, 1);
        a.SetProgramTimeLimit(5, 1);
        a.SetOTPLEDNumber(9, 1);
        a.SetTopSideMark("MARK-1");
        a.SetPasswordForMassProduction(password_);
        a.SetDeviceWriterID("DEV-ID");
        a.SetOldWriterID("OLD-ID");
        a.SetNewWriterID("NEW-ID");
        a.SetFusewrightMPTitleName("Line 4");
        a.SetFusewrightMPLogoFileName("logo.png");
    }

    uint32_t Save(int32_t type) { return process_.SaveWriterConfiguration(path_, type); }
    uint32_t Load(const C_CLString& path, const char* password = "", int32_t check = 1) {
        return loadProcess_.LoadWriterConfiguration(path, bodyName_, programName_, type_, password, check);
    }
    // The decoded content of the saved file.
    Bytes Decoded() {
        C_CLString plain;
        uint32_t isHDB = 0, isWriter = 0;
        common_.GetFusewrightHDBDecodeFile(path_, &plain, &isHDB, nullptr, &isWriter);
        EXPECT_EQ(isWriter, 1u);
        Bytes content = Bytes(BytesOfFile(plain));
        std::remove(plain.c_str());
        return content;
    }
    static Bytes BytesOfFile(const std::string& path) {
        const std::string text = enginetest::ReadFile(path);
        return Bytes(text.begin(), text.end());
    }
    // A load of content written as a plain file (what a file that is no HDB decodes to).
    uint32_t LoadContent(const Bytes& content, const char* password = "") {
        const fs::path raw = folder_ / "raw.cfg";
        enginetest::WriteBytes(raw, content);
        return Load(raw.c_str(), password);
    }

    enginetest::TestFolder folder_{"writer-config"};
    const Bytes program_ = Program(6000);
    C_CLString path_ = (folder_ / "set-up.hdb").c_str();
    C_CLString password_ = "pw-Line4";
    std::unique_ptr<C_WriterDaughterBoardInfo> body_;
    CFusewrightCommon common_;
    C_FusewrightAgent agent_;
    C_FusewrightAgent loaded_;
    C_WriterProcess process_{nullptr, &agent_, &common_};
    C_WriterProcess loadProcess_{nullptr, &loaded_, &common_};
    C_CLString bodyName_ = "stale";
    C_CLString programName_;
    uint32_t type_ = 99;
};

TEST_F(WriterConfiguration, EveryFieldRoundTripsForEveryType) {
    ASSERT_FALSE(agent_.GetBodyScribe2ReadVdd2().empty());
    for (int32_t type : {1, 2, 3}) {
        for (const char* password : {"", "pw-Line4"}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", password '" << password << "'");
            password_ = password;
            Fill(agent_);
            ASSERT_EQ(Save(type), 0u);
            ASSERT_EQ(Load(path_, password), 0u);
            EXPECT_EQ(bodyName_, "ZT9");
            EXPECT_EQ(programName_, "prog.bin");
            EXPECT_EQ(type_, static_cast<uint32_t>(type));
            EXPECT_EQ(loaded_.GetConfigurationType(), static_cast<uint32_t>(type));
            EXPECT_EQ(loaded_.GetDisableAllControlsStatus(), type == 3 ? 1 : 0);
            EXPECT_EQ(loaded_.GetLoadFromConfigFileStatus(), 1);
            EXPECT_EQ(BytesOfFile(loaded_.GetFilePath()), program_);
            EXPECT_EQ(loaded_.GetBinFileCheckSum(), 0x12345678u);
            EXPECT_EQ(loaded_.GetStartAddress(), 0x10u);
            EXPECT_EQ(loaded_.GetEndAddress(), 0xFFFu);
            EXPECT_EQ(loaded_.GetOnlineModeEnable(), 1);
            EXPECT_EQ(loaded_.GetEraseAction(), 1);
            EXPECT_EQ(loaded_.GetBlankCheckAction(), 1);
            EXPECT_EQ(loaded_.GetProgramAction(), 1);
            EXPECT_EQ(loaded_.GetVerifyAction(), 1);
            EXPECT_EQ(loaded_.GetSecureAction(), 1);
            EXPECT_EQ(loaded_.GetExtBridgeAction(), 1);
            EXPECT_EQ(loaded_.GetExtBridgeCheckBusyAction(), 1);
            EXPECT_EQ(loaded_.GetExtBridgeTimeout(), 0x1234567);
            EXPECT_EQ(loaded_.GetADTrimAction(), 1);
            EXPECT_EQ(loaded_.GetVDDVoltage(), "5a");
            EXPECT_EQ(loaded_.GetRefVoltageIndex(), 2);
            EXPECT_EQ(loaded_.GetTargetVoltage(), "3c");
            EXPECT_EQ(loaded_.GetInternalCLKIndex(), 1);
            EXPECT_EQ(loaded_.GetSHCLKIndex(), 4);
            EXPECT_EQ(loaded_.GetADCLKIndex(), 5);
            EXPECT_EQ(loaded_.GetThreshold(), "2.45");
            EXPECT_EQ(loaded_.GetADValue(), "1f4");
            EXPECT_EQ(loaded_.GetVDDIdealValue(), 0x33);
            EXPECT_EQ(loaded_.GetOSCTrimAction(), 1);
            EXPECT_EQ(loaded_.GetOSCTrimFrequency(), 8000000u);
            EXPECT_EQ(loaded_.GetOSCTrimPercentPositive(), "2.5");
            EXPECT_EQ(loaded_.GetOSCTrimPercentNegative(), "0.7");
            EXPECT_EQ(loaded_.GetLowVDDVerifyStatus(), 1);
            EXPECT_EQ(loaded_.GetVDDTargetBoardChargeTime(), 77);
            EXPECT_EQ(loaded_.GetLanguageID(), 1028u);
            EXPECT_EQ(loaded_.GetSerialNumberAction(), 1);
            EXPECT_EQ(loaded_.GetSerialNumberLength(), 4);
            EXPECT_EQ(loaded_.GetSerialNumberType(), 1);
            EXPECT_EQ(loaded_.GetSerialNumberStartAddress(), 0x2000u);
            EXPECT_EQ(loaded_.GetSerialNumberActualSize(), 3);
            EXPECT_EQ(loaded_.GetSerialNumberCSVVersion(), 0x12u);
            TextList serials;
            loaded_.GetSerialNumberListArray(serials);
            EXPECT_EQ(enginetest::Texts(serials),
                      (std::vector<std::string>{"12345678", "0000ABCD", "FFFFFFFF"}));
            EXPECT_EQ(loaded_.GetProgramTimeLimitAction(), 1);
            EXPECT_EQ(loaded_.GetProgramLimitTimeSize(), 5u);
            EXPECT_EQ(loaded_.GetOTPLEDAction(), 1);
            EXPECT_EQ(loaded_.GetOTPLEDNumber(), 9u);
            EXPECT_EQ(loaded_.GetTopSideMatk(), "MARK-1");
            EXPECT_EQ(loaded_.GetPasswordForMassProduction(), password);
            EXPECT_EQ(loaded_.GetDeviceWriterID(), "DEV-ID");
            EXPECT_EQ(loaded_.GetOldWriterID(), "OLD-ID");
            EXPECT_EQ(loaded_.GetNewWriterID(), "NEW-ID");
            EXPECT_EQ(loaded_.GetFusewrightMPTitleName(), "Line 4");
            EXPECT_EQ(loaded_.GetFusewrightMPLogoFileName(), "logo.png");
        }
    }
    // Each load removed the program file the previous one extracted: only the last one is left.
    EXPECT_EQ(enginetest::PrivateTempEntries().size(), 1u);
}

TEST_F(WriterConfiguration, RecordLayoutAndStoredForms) {
    agent_.SetBodyName("ZT9/Family");
    Fill(agent_);
    agent_.SetSecureAction(0);  // the checksum becomes the program file's own byte sum
    ASSERT_EQ(Save(2), 0u);
    const Bytes c = Decoded();
    ASSERT_EQ(c.size(), 3072u + 12 + program_.size());
    EXPECT_EQ(std::string(c.begin(), c.begin() + 4), "QVFZ");
    EXPECT_EQ(c[4], 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c[0x009])), "ZT9");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c[0x029])), "prog.bin");
    EXPECT_EQ(base::LoadLe32(&c[0x069]), 6000u);
    uint32_t programSum = 0;
    for (size_t i = 0; i < 4096; ++i) {
        programSum += program_[i];
    }
    EXPECT_EQ(base::LoadLe32(&c[0x06D]), programSum);
    EXPECT_EQ(c[0x071], 2);
    EXPECT_EQ(c[0x096], 25);  // 2.5 %
    EXPECT_EQ(c[0x097], 7);   // 0.7 %
    EXPECT_EQ(base::LoadLe16(&c[0x0BC]), 2);
    EXPECT_EQ(base::LoadLe16(&c[0x0BE]), 0x45);
    EXPECT_EQ(base::LoadLe32(&c[0x0C8]), 3072u);
    EXPECT_EQ(base::LoadLe32(&c[0x0CC]), 12u);
    EXPECT_EQ(c[0x150], 4);
    // Least significant byte first.
    EXPECT_EQ(Bytes(c.begin() + 3072, c.begin() + 3076), (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(Bytes(c.begin() + 3084, c.end()), program_);
    Bytes zeroed = c;
    Reseal(zeroed);
    EXPECT_EQ(zeroed, c) << "the checksum is the byte sum with its own field taken as 0";
}

// The program's checksum is the sum of the bytes as the chip takes them, which every window of
// the set-up shows: the working copy's where there is one (it holds them so), else the program
// file's, bit-reversed for a body that stores images so. The stored program stays the file's.
TEST_F(WriterConfiguration, ProgramChecksumIsOfTheBytesTheChipTakes) {
    // Bytes whose sum changes when each is reversed.
    Bytes program(6000);
    for (size_t i = 0; i < program.size(); ++i) {
        program[i] = static_cast<uint8_t>(0x01 + (i % 7) * 0x10);
    }
    enginetest::WriteBytes(folder_ / "skewed.bin", program);
    Bytes reversed = program;
    std::transform(reversed.begin(), reversed.end(), reversed.begin(), [](uint8_t b) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i) {
            r = static_cast<uint8_t>(r | ((b >> i & 1) << (7 - i)));
        }
        return r;
    });
    const auto sumOf = [](const Bytes& bytes) {
        uint32_t sum = 0;
        for (size_t i = 0; i < 4096; ++i) {
            sum += bytes[i];
        }
        return sum;
    };
    ASSERT_NE(sumOf(program), sumOf(reversed));
    enginetest::WriteBytes(folder_ / "working.bin", reversed);
    const struct {
        const char* what;
        bool bitReverse, workingCopy;
        uint32_t sum;
    } cases[] = {
        {"plain body", false, false, sumOf(program)},
        {"bit-reversed body, program from a configuration", true, false, sumOf(reversed)},
        {"bit-reversed body with its reversed working copy", true, true, sumOf(reversed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto body =
            agenttest::MakeBody(std::string("[DeviceInfo]\nDeviceName=ZT9\nSupportBitReverse=") +
                                (c.bitReverse ? "1" : "0") + "\n[CodeInfo]\nCodeSize=4096\n");
        agent_.SetBodyInfo(body.get(), 1, 0);
        agent_.SetFilePath((folder_ / "skewed.bin").c_str());
        agent_.SetTempFilePath(c.workingCopy ? C_CLString((folder_ / "working.bin").c_str()) : C_CLString());
        ASSERT_EQ(Save(1), 0u);
        const Bytes content = Decoded();
        ASSERT_EQ(content.size(), 3072u + program.size());
        EXPECT_EQ(base::LoadLe32(&content[0x06D]), c.sum);
        EXPECT_TRUE(Bytes(content.begin() + 3072, content.end()) == program)
            << "the program is kept as the user has it";
        agent_.SetTempFilePath(C_CLString());
        agent_.SetBodyInfo(body_.get(), 1, 0);
    }
}

TEST_F(WriterConfiguration, DamagedContentIsRefusedBeforeAnythingIsApplied) {
    Fill(agent_);
    ASSERT_EQ(Save(1), 0u);
    const Bytes good = Decoded();
    C_FusewrightAgent fresh;

    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        bool reseal;
    };
    const Case cases[] = {
        {"3,071 bytes", [](Bytes& c) { c.resize(3071); }, false},
        {"one program byte", [](Bytes& c) { c.back() ^= 1; }, false},
        {"one record byte", [](Bytes& c) { c[0x080] ^= 1; }, false},
        {"the checksum alone", [](Bytes& c) { c[5] ^= 1; }, false},
        {"tag", [](Bytes& c) { c[3] = 'X'; }, true},
        {"version", [](Bytes& c) { c[4] = 6; }, true},
        {"type 0", [](Bytes& c) { c[0x071] = 0; }, true},
        {"more program bytes than follow", [](Bytes& c) { base::StoreLe32(&c[0x069], 6001); }, true},
        {"serial data past the end", [](Bytes& c) { base::StoreLe32(&c[0x0C8], 0xFFFFFFF8); }, true},
        {"serial size past the end", [](Bytes& c) { base::StoreLe32(&c[0x0CC], 0xFFFFFFFF); }, true},
        {"a name that leads out of the folder", [](Bytes& c) { std::memcpy(&c[0x029], "..\0", 3); }, true},
        {"nothing but a record", [](Bytes& c) { c.assign(3072, 0); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes c = good;
        k.change(c);
        if (k.reseal) {
            Reseal(c);
        }
        bodyName_ = "stale";
        EXPECT_EQ(LoadContent(c), kRead);
        EXPECT_EQ(bodyName_, "");
        EXPECT_EQ(type_, 0u);
        EXPECT_EQ(loaded_.GetLoadFromConfigFileStatus(), 0);
        EXPECT_EQ(loaded_.GetStartAddress(), fresh.GetStartAddress());
        EXPECT_EQ(loaded_.GetFilePath(), "");
    }
    EXPECT_EQ(Load((folder_ / "missing.hdb").c_str()), kRead);
    EXPECT_EQ(LoadContent(good), 0u) << "a plain file of the content loads as it is";

    // A configuration file damaged inside its zipped content, or cut short, is refused as well: its
    // container is never taken for the content.
    const Bytes file = fwtest::ReadBytes(path_);
    Bytes flipped = file;
    const Bytes binId = enginetest::BytesOf("bin ");
    const auto bin = std::search(flipped.begin(), flipped.end(), binId.begin(), binId.end());
    ASSERT_LT(bin + 100, flipped.end());
    bin[80] ^= 0x04;
    const Bytes cut(file.begin(), file.begin() + static_cast<long>(file.size() / 2));
    for (const Bytes* damaged : {static_cast<const Bytes*>(&flipped), &cut}) {
        const std::string path = folder_ / "damaged.hdb";
        enginetest::WriteBytes(path, *damaged);
        const C_CLString before = loaded_.GetFilePath();
        EXPECT_EQ(Load(path.c_str()), kRead);
        EXPECT_EQ(bodyName_, "");
        EXPECT_EQ(type_, 0u);
        EXPECT_EQ(loaded_.GetFilePath(), before) << "nothing is applied";
    }
}

// A file far larger than any configuration (a sparse file here) is refused from its size: not a
// byte of it is brought into memory.
TEST_F(WriterConfiguration, AFileLargerThanAnyConfigurationIsRefusedUnread) {
    const fs::path huge = folder_ / "huge.cfg";
    enginetest::WriteBytes(huge, {});
    fs::resize_file(huge, uint64_t{300} << 20);
    const auto load = [&] { return Load(huge.c_str()) == kRead && bodyName_.empty() && type_ == 0; };
    EXPECT_EXIT(enginetest::ExitWithinMemory(load, 64), ::testing::ExitedWithCode(0), "");

    // A fifo chosen as the file is refused at once, not waited for.
    const std::string fifo = folder_ / "fifo.hdb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(fwtest::AnswersWithin(5, [&] {
        return !C_QVHeaderBinFile::IsContainer(fifo.c_str()) && Load(fifo.c_str()) == kRead && bodyName_.empty();
    }));
}

TEST_F(WriterConfiguration, PasswordRules) {
    Fill(agent_);
    struct Case {
        int32_t type;
        const char* stored;
        const char* given;
        int32_t check;
        uint32_t result;
    };
    const Case cases[] = {
        {3, "pw-Line4", "pw-Line4", 1, 0}, {3, "pw-Line4", "PW-LINE4", 1, kPassword},
        {2, "pw-Line4", "", 1, kPassword}, {2, "pw-Line4", "other", 0, 0},
        {1, "pw-Line4", "anything", 1, 0}, {3, "", "anything", 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.type << " " << k.stored << " " << k.given << " " << k.check);
        agent_.SetPasswordForMassProduction(k.stored);
        ASSERT_EQ(Save(k.type), 0u);
        loaded_.SetLoadFromConfigFileStatus(0);
        EXPECT_EQ(Load(path_, k.given, k.check), k.result);
        EXPECT_EQ(type_, static_cast<uint32_t>(k.type)) << "the type is reported even after a mismatch";
        EXPECT_EQ(loaded_.GetLoadFromConfigFileStatus(), k.result == 0 ? 1 : 0);
        std::remove(loaded_.GetFilePath().c_str());
        loaded_.SetFilePath("");
    }
    // The password is never logged, whatever the outcome.
    EXPECT_EQ(enginetest::LogText().find("pw-Line4"), std::string::npos);
}

TEST_F(WriterConfiguration, RefusedSavesKeepTheEarlierFile) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int32_t type;
        C_CLString path;
    };
    const C_CLString longName = (folder_ / (std::string(61, 'n') + ".bin")).c_str();
    enginetest::WriteBytes(longName.c_str(), Bytes(10, 1));
    const Case cases[] = {
        {"type 0", [] {}, 0, path_},
        {"type 4", [] {}, 4, path_},
        {"a program file name of 65 characters", [&] { agent_.SetFilePath(longName); }, 1, path_},
        {"a password longer than its field",
         [&] { agent_.SetPasswordForMassProduction(C_CLString(std::string(33, 'p'))); }, 1, path_},
        {"no body", [&] { agent_.SetBodyName(""); }, 1, path_},
        {"a file that cannot be written", [] {}, 1, (folder_ / "no-such-folder/x.hdb").c_str()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        agent_.SetBodyInfo(body_.get(), 1, 0);
        Fill(agent_);
        ASSERT_EQ(Save(1), 0u);  // an older file at the path
        const std::vector<uint8_t> earlier = fwtest::ReadBytes(path_.c_str());
        k.arrange();
        EXPECT_EQ(process_.SaveWriterConfiguration(k.path, k.type), kWrite);
        EXPECT_EQ(fwtest::ReadBytes(path_.c_str()), earlier);
        EXPECT_EQ(fwtest::SaveTemporaries(folder_.Path()), std::vector<std::string>{});  // no temporary stays
        EXPECT_TRUE(k.path == path_ || !fs::exists(k.path.c_str()));
    }
    // 64 characters fill the field exactly.
    const C_CLString fitting = (folder_ / (std::string(60, 'n') + ".bin")).c_str();
    enginetest::WriteBytes(fitting.c_str(), Bytes(10, 1));
    agent_.SetFilePath(fitting);
    ASSERT_EQ(Save(1), 0u);
    ASSERT_EQ(Load(path_), 0u);
    EXPECT_EQ(programName_, std::string(60, 'n') + ".bin");
}

TEST_F(WriterConfiguration, SaveSurvivesKillsAndAFullDisk) {
    Fill(agent_);
    fwtest::ExpectSaveSurvivesFaults(
        [&](const std::string& path) {
            const uint32_t result = process_.SaveWriterConfiguration(path.c_str(), 1);
            EXPECT_TRUE(result == 0 || result == kWrite) << std::hex << result;
            return result == 0;
        },
        "setup.hdb");
}

TEST_F(WriterConfiguration, RecordValuesWithRulesOfTheirOwn) {
    Fill(agent_);
    ASSERT_EQ(Save(1), 0u);
    Bytes c = Decoded();

    // Program off in the record with the program file stored: restored, but Program stays off.
    c[0x08B] = 0;
    // OTP LED chosen with the limit off: OTP LED comes back off.
    c[0x090] = 0;
    // A name holding a folder is taken as its last component; one that leaves no file name is
    // refused. The program always lands in the private folder.
    const std::pair<const char*, const char*> names[] = {
        {"../../etc/prog.bin", "prog.bin"},
        {"../x", "x"},
        {"/etc/passwd", "passwd"},
        {"a\\b", "b"},
        {"..", nullptr},
        {"dir/.", nullptr},
        {"a\\..", nullptr},
    };
    for (const auto& [stored, plain] : names) {
        SCOPED_TRACE(stored);
        std::fill_n(&c[0x029], 64, 0);
        std::memcpy(&c[0x029], stored, std::strlen(stored));
        Reseal(c);
        if (plain == nullptr) {
            EXPECT_EQ(LoadContent(c), engine::kProcessConfigurationReadFailed);
            continue;
        }
        ASSERT_EQ(LoadContent(c), 0u);
        EXPECT_EQ(programName_, plain);
        EXPECT_TRUE(platform::InPrivateTempDir(std::string(loaded_.GetFilePath())));
        EXPECT_EQ(BytesOfFile(loaded_.GetFilePath()), program_);
    }
    std::memcpy(&c[0x029], "prog.bin", 9);
    Reseal(c);
    ASSERT_EQ(LoadContent(c), 0u);
    EXPECT_EQ(loaded_.GetProgramAction(), 0);
    EXPECT_EQ(loaded_.GetOTPLEDAction(), 0);
    EXPECT_EQ(loaded_.GetProgramTimeLimitAction(), 0);

    // A stored limit larger than the writer can count is taken as the largest it can.
    c = Decoded();
    base::StoreLe32(&c[0x160], 0xFFFFFFFF);
    Reseal(c);
    ASSERT_EQ(LoadContent(c), 0u);
    EXPECT_EQ(loaded_.GetProgramLimitTimeSize(), C_WriterProcess::kProgramLimitMaxCount);

    // A stored limit of 0 is no limit, exactly as a set-up without one loads (and saves again).
    C_FusewrightAgent unlimited;
    unlimited.SetProgramTimeLimit(0, 0);
    c = Decoded();
    base::StoreLe32(&c[0x160], 0);
    Reseal(c);
    ASSERT_EQ(LoadContent(c), 0u);
    EXPECT_EQ(loaded_.GetProgramTimeLimitAction(), 0);
    EXPECT_EQ(loaded_.GetProgramLimitTimeSize(), unlimited.GetProgramLimitTimeSize());

    // Serial data that unpacks to no serial number (a length of 0): no list, as a save gives back.
    c = Decoded();
    c[0x150] = 0;
    Reseal(c);
    ASSERT_EQ(LoadContent(c), 0u);
    EXPECT_EQ(loaded_.GetSerialNumberAction(), 0);
    EXPECT_EQ(loaded_.GetSerialNumberCount(), 0);

    // Serial numbers off in the record: no list, no limit from it.
    c = Decoded();
    c[0x08F] = 0;
    c[0x090] = 0;
    Reseal(c);
    ASSERT_EQ(LoadContent(c), 0u);
    EXPECT_EQ(loaded_.GetSerialNumberAction(), 0);
    EXPECT_EQ(loaded_.GetSerialNumberCount(), 0);
}

TEST_F(WriterConfiguration, LoadDeletesOnlyItsOwnEarlierProgramFile) {
    Fill(agent_);
    ASSERT_EQ(Save(1), 0u);
    // A program file the user chose, with the set-up marked as loaded: it is not the engine's.
    const fs::path own = folder_ / "users.bin";
    enginetest::WriteBytes(own, Bytes(5, 5));
    loaded_.SetFilePath(own.c_str());
    loaded_.SetLoadFromConfigFileStatus(1);
    ASSERT_EQ(Load(path_), 0u);
    EXPECT_TRUE(fs::exists(own));
    const std::string first = loaded_.GetFilePath();
    ASSERT_EQ(Load(path_), 0u);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(loaded_.GetFilePath().c_str()));
}

// A read takes the whole file and checks it without touching the agent; its apply sets up from the
// bytes read, even once the file is gone, and lets go of an earlier load's program only then.
TEST_F(WriterConfiguration, AReadChangesNothingAndItsApplyTakesWhatWasRead) {
    Fill(agent_);
    ASSERT_EQ(Save(1), 0u);
    ASSERT_EQ(Load(path_), 0u);
    const std::string first = loaded_.GetFilePath();
    agent_.SetStartAddress(0x20);
    ASSERT_EQ(Save(1), 0u);

    C_WriterProcess::tagConfigurationFile file;
    ASSERT_EQ(loadProcess_.ReadWriterConfiguration(path_, "", 1, file), 0u);
    EXPECT_EQ(file.bodyName, "ZT9");
    EXPECT_EQ(file.programFileName, "prog.bin");
    EXPECT_EQ(file.dwType, 1u);
    EXPECT_EQ(loaded_.GetFilePath(), first);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(loaded_.GetStartAddress(), 0x10u);

    std::remove(path_.c_str());
    C_WriterProcess::tagConfigurationFile damaged = file;
    damaged.content[0x080] ^= 1;
    EXPECT_EQ(loadProcess_.ApplyWriterConfiguration(damaged), kRead);
    EXPECT_EQ(loaded_.GetFilePath(), first);
    EXPECT_TRUE(fs::exists(first)) << "a refused apply keeps the earlier program";

    ASSERT_EQ(loadProcess_.ApplyWriterConfiguration(file), 0u);
    EXPECT_EQ(loaded_.GetStartAddress(), 0x20u);
    EXPECT_NE(loaded_.GetFilePath(), first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(BytesOfFile(loaded_.GetFilePath()) == program_);

    // A copy of the program extracted ahead becomes the agent's program file; refused with a
    // content that is not the read's, the copy goes and nothing changes.
    std::string ahead;
    ASSERT_TRUE(loadProcess_.ExtractConfigurationProgram(file, ahead));
    EXPECT_TRUE(BytesOfFile(ahead) == program_);
    const std::string applied = loaded_.GetFilePath();
    EXPECT_EQ(loadProcess_.ApplyWriterConfiguration(damaged, ahead), kRead);
    EXPECT_FALSE(fs::exists(ahead));
    EXPECT_EQ(loaded_.GetFilePath(), applied);
    ASSERT_TRUE(loadProcess_.ExtractConfigurationProgram(file, ahead));
    ASSERT_EQ(loadProcess_.ApplyWriterConfiguration(file, ahead), 0u);
    EXPECT_EQ(loaded_.GetFilePath(), ahead);
    EXPECT_FALSE(fs::exists(applied));

    // A password refused: the type is told, nothing else is kept.
    agent_.SetPasswordForMassProduction(password_);
    ASSERT_EQ(Save(3), 0u);
    EXPECT_EQ(loadProcess_.ReadWriterConfiguration(path_, "wrong", 1, file), kPassword);
    EXPECT_EQ(file.dwType, 3u);
    EXPECT_TRUE(file.content.empty());
    EXPECT_EQ(file.bodyName, "");
    EXPECT_EQ(loaded_.GetStartAddress(), 0x20u);
}

// Serial data of more numbers than a download takes is refused from the record alone, before the
// rest of the file is unpacked: a few kilobytes on disk, however much they would inflate to, take
// no memory and leave nothing in the private folder. Serial data within the budget loads.
TEST_F(WriterConfiguration, SerialDataBeyondTheBudgetIsRefusedFromItsRecord) {
    // 1,572,864 digits are 24,576 serial numbers of 32 bytes: 786,432 bytes whatever the length.
    struct Case {
        const char* what;
        uint64_t serialBytes;
        uint8_t length;
        uint64_t programBytes;
        uint32_t result;
    };
    const Case cases[] = {
        {"one serial number more", 786432 + 32, 32, 0, kRead},
        {"one byte more with no length", 786433, 0, 0, kRead},
        {"16 MiB of serial numbers of one byte", 16u << 20, 1, 0, kRead},
        {"a program larger than the application area", 0, 0, engine::kApplicationAreaSize + 1, kRead},
        {"the whole budget", 786432, 32, 0, 0},
    };
    const std::string path = folder_ / "serials.hdb";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(
            enginetest::WriteZeroConfiguration(path, "ZT9", 1, c.serialBytes, c.length, c.programBytes));
        if (c.result == 0) {
            ASSERT_EQ(Load(path.c_str()), 0u);
            EXPECT_EQ(loaded_.GetSerialNumberCount(), static_cast<int32_t>(c.serialBytes / c.length));
            continue;
        }
        const auto load = [&] {
            return Load(path.c_str()) == kRead && bodyName_.empty() && type_ == 0 &&
                   loaded_.GetLoadFromConfigFileStatus() == 0 && enginetest::PrivateTempEntries().empty();
        };
        EXPECT_EXIT(enginetest::ExitWithinMemory(load, 64), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(WriterConfiguration, TwoHundredMegabytesOfSerialDataAreRefusedFromTheRecord) {
    const std::string path = folder_ / "serials.hdb";
    ASSERT_TRUE(enginetest::WriteZeroConfiguration(path, "ZT9", 1, uint64_t{200} << 20, 1));
    EXPECT_LT(fs::file_size(path), 300u * 1024);
    const auto load = [&] { return Load(path.c_str()) == kRead && enginetest::PrivateTempEntries().empty(); };
    EXPECT_EXIT(enginetest::ExitWithinMemory(load, 64), ::testing::ExitedWithCode(0), "");
}

// A save never writes more serial numbers than a load takes back.
TEST_F(WriterConfiguration, SaveKeepsTheSerialBudget) {
    Fill(agent_);
    const std::string serial(64, 'A');
    for (const int count : {24576, 24577}) {
        SCOPED_TRACE(count);
        TextList list;
        for (int i = 0; i < count; ++i) {
            list.Add(C_CLString(serial));
        }
        agent_.SetSerialNumber(32, 1, 0, 32, 0x1001, list, 1, 1);
        EXPECT_EQ(Save(1), count == 24576 ? 0u : kWrite);
    }
    ASSERT_EQ(Load(path_), 0u) << "the earlier file is kept";
    EXPECT_EQ(loaded_.GetSerialNumberCount(), 24576);
}

}  // namespace
