// The configuration-file load on arbitrary decoded content (a file that is no HDB is read as it
// is). The first byte decides whether the checksum is set right first, so that the fuzzer gets
// past it to the record's fields. The settings record reads back as it is written, and a content
// that loads is saved again from the agent and must load back to the same set-up. A content is
// also judged against a body of its own, as the mass-production program judges a package: one
// that the rules take, applied and fitted to that body, sends no serial byte the download refuses.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/PasswordZip.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/process/ConfigurationRules.h"
#include "engine/process/WriterConfiguration.h"
#include "engine/process/WriterProcess.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr size_t kRecord = C_WriterProcess::kConfigurationRecordSize;

void Seal(std::string& content) {
    if (content.size() < kRecord) {
        return;
    }
    uint32_t sum = 0;
    for (size_t i = 0; i < content.size(); ++i) {
        if (i < 5 || i >= 9) {
            sum += static_cast<uint8_t>(content[i]);
        }
    }
    base::StoreLe32(reinterpret_cast<uint8_t*>(content.data()) + 5, sum);
}

// A record as a save writes it: tag, version, body name, type, program file name and size, an
// A/D trim, an oscillator trim and two serial numbers of two bytes, then the bytes.
std::string Content(uint8_t type, const std::string& password) {
    std::string c(kRecord, '\0');
    auto* r = reinterpret_cast<uint8_t*>(c.data());
    c.replace(0, 4, "QVFZ");
    r[4] = 7;
    c.replace(0x009, 3, "ZT9");
    c.replace(0x029, 8, "prog.bin");
    base::StoreLe32(r + 0x069, 5);
    r[0x071] = type;
    r[0x08B] = 1;
    r[0x08E] = 1;
    r[0x08F] = 1;
    r[0x090] = 1;
    r[0x091] = 1;
    base::StoreLe32(r + 0x092, 8000000);
    r[0x096] = 25;
    r[0x097] = 7;
    base::StoreLe16(r + 0x0BC, 2);
    base::StoreLe16(r + 0x0BE, 0x45);
    base::StoreLe32(r + 0x0C8, kRecord);
    base::StoreLe32(r + 0x0CC, 4);
    r[0x150] = 2;
    base::StoreLe32(r + 0x160, 2);
    c.replace(0x184, password.size(), password);
    c += std::string("\x34\x12\xCD\xAB", 4);
    c += "PROG!";
    Seal(c);
    return c;
}

struct SetUp {
    C_CLString name, file;
    uint32_t type = 0;
};

// The set-up of a content, or false when it does not load.
bool LoadInto(C_FusewrightAgent& agent, CFusewrightCommon& common, const std::string& path, SetUp& out) {
    C_WriterProcess process(nullptr, &agent, &common);
    return process.LoadWriterConfiguration(C_CLString(path), out.name, out.file, out.type, C_CLString(), 0) == 0;
}

std::string ProgramBytes(const C_FusewrightAgent& agent) {
    return agent.GetFilePath().empty() ? std::string() : fwfuzz::ReadFile(agent.GetFilePath());
}

void RemoveProgram(C_FusewrightAgent& agent) {
    if (!agent.GetFilePath().empty()) {
        unlink(agent.GetFilePath().c_str());
    }
}

void Compare(C_FusewrightAgent& a, C_FusewrightAgent& b) {
    FW_FUZZ_CHECK(ProgramBytes(a) == ProgramBytes(b), "the program bytes changed");
    FW_FUZZ_CHECK(a.GetBinFileCheckSum() == b.GetBinFileCheckSum() || a.GetSecureAction() == 0,
                  "the checksum changed");
    FW_FUZZ_CHECK(a.GetStartAddress() == b.GetStartAddress() && a.GetEndAddress() == b.GetEndAddress(),
                  "the addresses changed");
    FW_FUZZ_CHECK(a.GetEraseAction() == b.GetEraseAction() && a.GetBlankCheckAction() == b.GetBlankCheckAction() &&
                      a.GetProgramAction() == b.GetProgramAction() && a.GetVerifyAction() == b.GetVerifyAction() &&
                      a.GetSecureAction() == b.GetSecureAction() && a.GetOnlineModeEnable() == b.GetOnlineModeEnable(),
                  "an operation flag changed");
    FW_FUZZ_CHECK(a.GetLanguageID() == b.GetLanguageID(), "the language changed");
    FW_FUZZ_CHECK(a.GetADTrimAction() == b.GetADTrimAction() && a.GetVDDVoltage() == b.GetVDDVoltage() &&
                      a.GetTargetVoltage() == b.GetTargetVoltage() && a.GetThreshold() == b.GetThreshold() &&
                      a.GetADValue() == b.GetADValue() && a.GetVDDIdealValue() == b.GetVDDIdealValue(),
                  "the A/D trim changed");
    FW_FUZZ_CHECK(a.GetOSCTrimAction() == b.GetOSCTrimAction() && a.GetOSCTrimFrequency() == b.GetOSCTrimFrequency() &&
                      a.GetOSCTrimPercentPositive() == b.GetOSCTrimPercentPositive() &&
                      a.GetOSCTrimPercentNegative() == b.GetOSCTrimPercentNegative(),
                  "the oscillator trim changed: " + std::string(a.GetOSCTrimPercentPositive()) + " " +
                      std::string(b.GetOSCTrimPercentPositive()));
    TextList sa, sb;
    a.GetSerialNumberListArray(sa);
    b.GetSerialNumberListArray(sb);
    bool sameList = sa.GetCount() == sb.GetCount();
    for (int i = 0; sameList && i < sa.GetCount(); ++i) {
        sameList = sa.GetAt(i) == sb.GetAt(i);
    }
    FW_FUZZ_CHECK(sameList && a.GetSerialNumberAction() == b.GetSerialNumberAction(), "the serial list changed");
    FW_FUZZ_CHECK(a.GetProgramTimeLimitAction() == b.GetProgramTimeLimitAction() &&
                      a.GetProgramLimitTimeSize() == b.GetProgramLimitTimeSize(),
                  "the limit changed");
    FW_FUZZ_CHECK(a.GetOTPLEDAction() == b.GetOTPLEDAction() && a.GetOTPLEDNumber() == b.GetOTPLEDNumber(),
                  "the OTP LED changed");
    FW_FUZZ_CHECK(a.GetPasswordForMassProduction() == b.GetPasswordForMassProduction() &&
                      a.GetDeviceWriterID() == b.GetDeviceWriterID() && a.GetOldWriterID() == b.GetOldWriterID() &&
                      a.GetNewWriterID() == b.GetNewWriterID() &&
                      a.GetFusewrightMPTitleName() == b.GetFusewrightMPTitleName(),
                  "a text changed");
}

// A content whose record gives serial numbers of length bytes and serialBytes of serial data
// (zeros).
std::string SerialContent(uint32_t serialBytes, uint8_t length) {
    std::string c = Content(1, "");
    auto* r = reinterpret_cast<uint8_t*>(c.data());
    base::StoreLe32(r + 0x0CC, serialBytes);
    r[0x150] = length;
    c.replace(0x029, 8, std::string(8, '\0'));  // no program
    c.resize(kRecord);
    c += std::string(serialBytes, '\0');
    Seal(c);
    return c;
}

// The body the contents are judged against: a small memory with a reserved area, serial numbers,
// a program limit, an A/D trim and an oscillator trim.
C_WriterDaughterBoardInfo& JudgingBody() {
    static C_WriterDaughterBoardInfo* const body = [] {
        const std::string path = fwfuzz::Scratch("fuzz-config-body.dev");
        fwfuzz::WriteFile(path,
                          "[DeviceInfo]\nDeviceName=ZT9\nSecurityEnable=1\n"
                          "[SecurityInfo]\nSecurityAddress=0x10\nSecurityBitPos=8\n"
                          "[CodeInfo]\nCodeSize=0x4800\nReservedCount=1\nReserved00=0x47C0,0x30\n"
                          "[FusewrightInfo]\nSupportSerialNumber=1\nProgramLimit=1\nADTrimValSetupEn=1\n"
                          "OSCTrimFrequency=8000000\nOSCTrimPercent=1.0,2.0\nEnableOSCTrimModifyFrequency=1\n"
                          "ModifyFrequencyToleranceRate=50\n");
        auto* loaded = new C_WriterDaughterBoardInfo();
        loaded->Load(path.c_str());
        unlink(path.c_str());
        return loaded;
    }();
    return *body;
}

// What the rules take reaches the download unrefused.
void Judge(CFusewrightCommon& common, const std::string& path) {
    C_FusewrightAgent agent;
    C_WriterDaughterBoardInfo& body = JudgingBody();
    C_WriterProcess process(nullptr, &agent, &common);
    C_WriterProcess::tagConfigurationFile file;
    if (process.ReadWriterConfiguration(C_CLString(path), C_CLString(), 0, file) != 0 ||
        engine::JudgeConfiguration(file, body, 1)) {
        return;
    }
    agent.SetBodyInfo(&body, 1, 1);
    if (process.ApplyWriterConfiguration(file) == 0) {
        engine::FitSettingsToBody(agent, body, 1);
        const auto refusal = engine::JudgeDownloadSerial(agent);
        FW_FUZZ_CHECK(!refusal, "a configuration the rules take sends serial bytes the download refuses: " +
                                    (refusal ? refusal->Text(std::string()) : std::string()));
    }
    RemoveProgram(agent);
    agent.SetBodyInfo(nullptr, 1, 0);
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    // The whole serial budget (24,576 numbers of 32 bytes) and serial numbers of one byte past it.
    const uint32_t budgetBytes = static_cast<uint32_t>(C_WriterProcess::kSerialNumberDigitBudget / 2);
    return {std::string(1, '\1') + Content(1, ""), std::string(1, '\1') + Content(3, "secret"),
            std::string(1, '\0') + Content(2, ""), std::string(1, '\1') + SerialContent(budgetBytes, 32),
            std::string(1, '\1') + SerialContent(budgetBytes + 1, 1)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    const bool seal = in.Flag();
    std::string content = in.Rest();
    if (seal) {
        Seal(content);
    }
    if (content.size() >= kRecord) {
        // The settings record keeps the bytes its fields name and clears the rest, and reads back
        // as it was written.
        const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
        uint8_t stored[kRecord];
        tagWriterConfiguration::Load(bytes).Store(stored);
        uint8_t storedAgain[kRecord];
        tagWriterConfiguration::Load(stored).Store(storedAgain);
        FW_FUZZ_CHECK(std::memcmp(stored, storedAgain, kRecord) == 0, "the record does not read back");
        for (size_t i = 0; i < kRecord; ++i) {
            FW_FUZZ_CHECK(stored[i] == bytes[i] || stored[i] == 0, "a record byte changed on the way back");
        }
    }
    const std::string input = fwfuzz::Scratch("fuzz-config.cfg");
    const std::string again = fwfuzz::Scratch("fuzz-config-again.hdb");
    fwfuzz::WriteFile(input, content);

    CFusewrightCommon common;
    C_FusewrightAgent first;
    SetUp one;
    const bool accepted = C_WriterProcess::CheckConfigurationContent(
        reinterpret_cast<const uint8_t*>(content.data()), content.size(), nullptr);
    const bool loaded = LoadInto(first, common, input, one);
    if (accepted) {
        Judge(common, input);
    }
    FW_FUZZ_CHECK(!loaded || accepted, "a content the check refuses was loaded");
    FW_FUZZ_CHECK(uint64_t(first.GetSerialNumberCount()) * 2 * uint64_t(first.GetSerialNumberLength()) <=
                      C_WriterProcess::kSerialNumberDigitBudget,
                  "more serial numbers loaded than the budget");
    unlink(input.c_str());
    if (!loaded) {
        FW_FUZZ_CHECK(first.GetLoadFromConfigFileStatus() == 0, "a refused load changed the agent");
        return 0;
    }
    FW_FUZZ_CHECK(std::string(one.file).find_first_of("/\\") == std::string::npos && one.file != ".." &&
                      one.file != ".",
                  "the program file name is no plain name: " + fwfuzz::Printable(one.file));

    first.SetBodyName(one.name);
    C_WriterProcess saver(nullptr, &first, &common);
    if (saver.SaveWriterConfiguration(C_CLString(again), static_cast<int32_t>(one.type)) == 0) {
        C_FusewrightAgent second;
        SetUp two;
        FW_FUZZ_CHECK(LoadInto(second, common, again, two), "a saved configuration does not load");
        FW_FUZZ_CHECK(two.type == one.type, "the type changed");
        Compare(first, second);
        RemoveProgram(second);
    }
    unlink(again.c_str());
    RemoveProgram(first);
    return 0;
}
