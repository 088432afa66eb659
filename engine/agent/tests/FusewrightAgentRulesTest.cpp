// The agent's setters that carry rules, each from a table of cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/testing/AgentTestSupport.h"
#include "engine/testing/EngineTestSupport.h"

namespace {

using Agent = C_FusewrightAgent;
using agenttest::List;
using agenttest::MakeBody;

// The entries are the decimal texts from 0 to count - 1. The limit cases depend on how many there
// are, not on what they say.
TextList Numbers(int count) {
    TextList list;
    for (int i = 0; i < count; ++i) {
        list.Add(C_CLString(std::to_string(i).c_str()));
    }
    return list;
}

// ---- Program limit and its coupling to the serial numbers ----

struct LimitCase {
    const char* name;
    const char* body;  // null: no body selected
    std::function<void(Agent&)> steps;
    int32_t action;
    uint32_t size;
    int32_t serialCount;
};

TEST(FusewrightAgentRules, ProgramLimitAndSerialNumbers) {
    // The first three cases show how size and action act on each other. (0, 1) ends with the
    // action off, because a limit of 0 chips cannot be active; (5, 0) drops the 5 and stores
    // 0x100000; (5, 1) stores both as given. Serial numbers switched on then set the limit from
    // the list length, so an empty list gives size 0 and action 0.
    const LimitCase cases[] = {
        {"limit of 0 chips turns the action off", nullptr, [](Agent& a) { a.SetProgramTimeLimit(0, 1); }, 0,
         0, 0},
        {"action off gives the default size", nullptr, [](Agent& a) { a.SetProgramTimeLimit(5, 0); }, 0,
         0x100000, 0},
        {"action on keeps the size", nullptr, [](Agent& a) { a.SetProgramTimeLimit(5, 1); }, 1, 5, 0},
        {"serial numbers on with an empty list", nullptr,
         [](Agent& a) { a.SetSerialNumber(4, 0, 0x100, 4, 0x1001, TextList(), 1, 0); }, 0, 0, 0},
        {"100 serial numbers limit the chips to 100", nullptr,
         [](Agent& a) { a.SetSerialNumber(4, 0, 0x100, 4, 0x1001, Numbers(100), 1, 0); }, 1, 100, 100},
        {"serial numbers off keep the limit and drop the list", nullptr,
         [](Agent& a) {
             // The limit of 9 is set first to show that serial numbers passed with action 0 do not
             // touch it: the three entries are dropped, yet the limit stays on at 9.
             a.SetProgramTimeLimit(9, 1);
             a.SetSerialNumber(4, 0, 0x100, 4, 0x1001, Numbers(3), 0, 0);
         },
         1, 9, 0},
        {"action off with a body that supports the OTP LED keeps the limit",
         "[FusewrightInfo]\nProgramLimit=1\n",
         [](Agent& a) {
             // The list sets the limit to 100. Switching the action off drops the list in all
             // three of these cases; what happens to the limit depends on the body, and
             // ProgramLimit=1 keeps it at 100.
             a.SetSerialNumber(4, 0, 0x100, 4, 0x1001, Numbers(100), 1, 0);
             a.SetSerialNumberAction(0);
         },
         1, 100, 0},
        {"action off with another body drops the limit", "[FusewrightInfo]\nProgramLimit=2\n",
         [](Agent& a) {
             // The same steps as above with ProgramLimit=2, which does not count as support. The
             // limit falls to size 0 with the action off, not to the default 0x100000 that
             // SetProgramTimeLimit(5, 0) gives.
             a.SetSerialNumber(4, 0, 0x100, 4, 0x1001, Numbers(100), 1, 0);
             a.SetSerialNumberAction(0);
         },
         0, 0, 0},
        {"action off without a body drops the limit", nullptr,
         [](Agent& a) {
             // Having no body is treated like a body without the support, so the result is again
             // 0, 0, 0.
             a.SetSerialNumber(4, 0, 0x100, 4, 0x1001, Numbers(100), 1, 0);
             a.SetSerialNumberAction(0);
         },
         0, 0, 0},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Agent agent;
        // The agent is handed a plain pointer, so the body has to stay alive in this scope while
        // the steps run. Both flags are 0, which stores the body and leaves the limit at the
        // agent's own defaults.
        auto body = c.body ? MakeBody(c.body) : nullptr;
        agent.SetBodyInfo(body.get(), 0, 0);
        c.steps(agent);
        EXPECT_EQ(agent.GetProgramTimeLimitAction(), c.action);
        EXPECT_EQ(agent.GetProgramLimitTimeSize(), c.size);
        EXPECT_EQ(agent.GetSerialNumberCount(), c.serialCount);
    }
}

TEST(FusewrightAgentRules, SerialNumberGroupFollowsItsAction) {
    Agent agent;
    // The values differ from one another where possible, so that two swapped arguments show up in
    // the getters. The second to last argument is the action that switches the whole group.
    agent.SetSerialNumber(4, 1, 0x3FF0, 3, 0x1001, List({"0A0B0C0D", "01020304"}), 1, 1);
    EXPECT_EQ(agent.GetSerialNumberLength(), 4);
    EXPECT_EQ(agent.GetSerialNumberType(), 1);
    EXPECT_EQ(agent.GetSerialNumberStartAddress(), 0x3FF0u);
    EXPECT_EQ(agent.GetSerialNumberActualSize(), 3);
    EXPECT_EQ(agent.GetSerialNumberCSVVersion(), 0x1001u);
    TextList out = List({"old"});
    // While the action is on, this getter replaces the caller's list completely; "old" must not
    // survive.
    agent.GetSerialNumberAryList(out);
    EXPECT_EQ(enginetest::Texts(out), (std::vector<std::string>{"0A0B0C0D", "01020304"}));

    // Off: every value of the group is 0 and the list empty; the list getter that follows the
    // action leaves the caller's list alone, the other one empties it.
    agent.SetSerialNumber(4, 1, 0x3FF0, 3, 0x1001, List({"0A0B0C0D"}), 0, 1);
    EXPECT_EQ(agent.GetSerialNumberLength(), 0);
    EXPECT_EQ(agent.GetSerialNumberStartAddress(), 0u);
    EXPECT_EQ(agent.GetSerialNumberCSVVersion(), 0u);
    out = List({"old"});
    agent.GetSerialNumberAryList(out);
    EXPECT_EQ(enginetest::Texts(out), (std::vector<std::string>{"old"}));
    // The list still holds "old" from the getter before, so a count of 0 shows that this one
    // empties it even with the action off.
    agent.GetSerialNumberListArray(out);
    EXPECT_EQ(out.GetCount(), 0);
}

// ---- OTP LED: action and number together ----

TEST(FusewrightAgentRules, OTPLEDActionAndNumberAreSetTogether) {
    struct Case {
        uint32_t number;
        int32_t action;
        int32_t storedAction;
        uint32_t storedNumber;
    };
    // {7, 0} loses its number and {0, 1} loses its action. {0xFFFFFFFF, 5} keeps the full 32-bit
    // number while the action 5 becomes 1.
    const Case cases[] = {
        {7, 0, 0, 0}, {0, 1, 0, 0}, {7, 1, 1, 7}, {0, 0, 0, 0}, {0xFFFFFFFF, 5, 1, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + "," + std::to_string(c.action));
        Agent agent;
        // Starting from a valid pair proves that a refused pair clears the earlier setting instead
        // of leaving 3 and 1 in place.
        agent.SetOTPLEDNumber(3, 1);
        agent.SetOTPLEDNumber(c.number, c.action);
        EXPECT_EQ(agent.GetOTPLEDAction(), c.storedAction);
        EXPECT_EQ(agent.GetOTPLEDNumber(), c.storedNumber);
    }
}

// ---- Ext. Bridge: on-line mode, the body's bridge mode, the time-out ----

TEST(FusewrightAgentRules, OnlineModeFitsExtBridgeToTheBody) {
    struct Case {
        // The value has two parts: the support flag, then the mode, where 0 allows both modes, 1
        // is off-line only and 2 is on-line only.
        const char* bridge;  // the body's SupportExtBridge value; null: no body
        int32_t online;
        int32_t action, enable;                  // before
        int32_t expectedAction, expectedEnable;  // after
    };
    // A mode conflict is decided first and clears both action and enable, even for "0,1". Without
    // a conflict, support sets the enable to 1 and leaves the action alone: "1,1" off-line with 1,
    // 0 before becomes 1, 1. With "0,0" or no body nothing changes.
    const Case cases[] = {
        {"1,1", 1, 1, 1, 0, 0},  // off-line only body, on-line: bridge off
        {"1,1", 0, 0, 0, 0, 1},  // off-line only body, off-line: allowed, the action is left
        {"1,1", 0, 1, 0, 1, 1},   {"1,2", 0, 1, 1, 0, 0},  // on-line only body, off-line: bridge off
        {"1,2", 1, 0, 0, 0, 1},   {"1,0", 1, 0, 0, 0, 1},  // both modes
        {"1,0", 0, 0, 0, 0, 1},   {"0,1", 1, 1, 1, 0, 0},  // the mode rules even without the support flag
        {"0,0", 1, 0, 0, 0, 0},                            // no support: nothing switched on
        {"0,0", 0, 1, 1, 1, 1},                            // ... and nothing switched off
        {nullptr, 1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bridge ? c.bridge : "no body") + " online=" + std::to_string(c.online));
        Agent agent;
        auto body = c.bridge ? MakeBody(std::string("[FusewrightInfo]\nSupportExtBridge=") + c.bridge + "\n")
                             : nullptr;
        agent.SetBodyInfo(body.get(), 0, 0);
        agent.SetExtBridgeAction(c.action);
        agent.SetExtBridgeEnable(c.enable);
        // This call applies the rule, so it has to follow the body and the two bridge setters,
        // which only provide the state before. Selecting the body with both flags 0 does not set
        // the enable by itself.
        agent.SetOnlineModeEnable(c.online);
        EXPECT_EQ(agent.GetOnlineModeEnable(), c.online);
        EXPECT_EQ(agent.GetExtBridgeAction(), c.expectedAction);
        EXPECT_EQ(agent.GetExtBridgeEnable(), c.expectedEnable);
    }
}

TEST(FusewrightAgentRules, ExtBridgeTimeoutIsClampedToThirtyTwoBits) {
    // Values below 0 become 0 and values above 0xFFFFFFFF become 0xFFFFFFFF. The first two cases
    // would be reversed by a plain cut to 32 bits: 0x100000000 would give 0, and -1 would give
    // 0xFFFFFFFF.
    const std::pair<int64_t, int64_t> cases[] = {
        {0x100000000LL, 0xFFFFFFFFLL},
        {-1, 0},
        {0, 0},
        {0xFFFFFFFFLL, 0xFFFFFFFFLL},
        {12345, 12345},
        {std::numeric_limits<int64_t>::min(), 0},
        {std::numeric_limits<int64_t>::max(), 0xFFFFFFFFLL},
    };
    for (const auto& [given, stored] : cases) {
        Agent agent;
        agent.SetExtBridgeTimeout(given);
        EXPECT_EQ(agent.GetExtBridgeTimeout(), stored) << given;
    }
}

// ---- Identity texts: the blank rule ----

TEST(FusewrightAgentRules, IdentityTextsFollowTheBlankRule) {
    using Setter = int32_t (Agent::*)(const C_CLString&);
    using Getter = C_CLString (Agent::*)() const;
    const std::pair<Setter, Getter> setters[] = {
        {&Agent::SetPasswordForMassProduction, &Agent::GetPasswordForMassProduction},
        {&Agent::SetDeviceWriterID, &Agent::GetDeviceWriterID},
        {&Agent::SetOldWriterID, &Agent::GetOldWriterID},
        {&Agent::SetNewWriterID, &Agent::GetNewWriterID},
    };
    const std::string ff32(32, '\xFF');
    // The first 32 bytes decide, with shorter texts padded by zeros. If they are all 0xFF or all
    // 0, the text is blank and stored as empty; otherwise it is kept as given. Five 0xFF bytes are
    // followed by 27 zeros, a mixture, so they are kept, and so are 31 bytes of 0xFF followed by
    // an A.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {ff32, ""},                         // an unwritten record field
        {ff32 + "tail", ""},                // only the first 32 bytes count
        {std::string(32, '\0') + "x", ""},  // all zero in the first 32 bytes
        {std::string(31, '\xFF') + "A", std::string(31, '\xFF') + "A"},
        {std::string(5, '\xFF'), std::string(5, '\xFF')},  // padded with zeros: neither blank form
        {"QV-WRITER-01", "QV-WRITER-01"},
    };
    for (size_t s = 0; s < std::size(setters); ++s) {
        for (const auto& [given, stored] : cases) {
            // The trace shows the length instead of the text, because several cases consist of
            // unprintable bytes.
            SCOPED_TRACE("setter " + std::to_string(s) + ", length " + std::to_string(given.size()));
            Agent agent;
            (agent.*setters[s].first)("previous");
            (agent.*setters[s].first)(C_CLString(given));
            EXPECT_EQ(std::string((agent.*setters[s].second)()), stored);
        }
    }
}

TEST(FusewrightAgentRules, PasswordNeverReachesTheLog) {
    Agent agent;
    agent.SetPasswordForMassProduction("Pw-7419-Secret");
    const std::string log = enginetest::LogText();
    EXPECT_EQ(log.find("Pw-7419-Secret"), std::string::npos);
    // The call itself still leaves its line in the log; just the value is missing from it.
    EXPECT_NE(log.find("=> C_FusewrightAgent::SetPasswordForMassProduction()"), std::string::npos);
    // Other identity texts are logged as usual.
    agent.SetNewWriterID("ID-NEW-5521");
    EXPECT_NE(enginetest::LogText().find("NewWriterID = ID-NEW-5521"), std::string::npos);
}

// ---- Part data ----

TEST(FusewrightAgentRules, PartDataSlotsAreMatchedByExactNameAndCopied) {
    TextList names;
    BuildPartNameList(names);
    // The loops below run over this list, so the count is fixed first: a shorter list would
    // quietly test fewer slots.
    ASSERT_EQ(names.GetCount(), 21);
    EXPECT_EQ(std::string(names.GetAt(12)), "DEV_INFO");

    Agent agent;
    // Each name has a slot of its own.
    for (int i = 0; i < names.GetCount(); ++i) {
        const std::string content = "part-" + std::to_string(i);
        agent.SetPartData(names.GetAt(i).c_str(), reinterpret_cast<const uint8_t*>(content.data()),
                          static_cast<uint32_t>(content.size()));
    }
    for (int i = 0; i < names.GetCount(); ++i) {
        uint32_t size = 0;
        auto data = agent.GetPartData(names.GetAt(i).c_str(), &size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), size), "part-" + std::to_string(i));
    }

    // Copies in and out are independent of the agent's buffer.
    uint8_t source[4] = {1, 2, 3, 4};
    agent.SetPartData("DEV_INFO", source, sizeof source);
    // Changing the source after the call must not reach the stored bytes, which stay 1, 2, 3, 4.
    source[0] = 9;
    uint32_t size = 0;
    auto first = agent.GetPartData("DEV_INFO", &size);
    ASSERT_EQ(size, 4u);
    // The returned buffer belongs to the caller. Writing to it must not alter what the next read
    // returns.
    first[1] = 9;
    auto second = agent.GetPartData("DEV_INFO", &size);
    EXPECT_EQ(std::vector<uint8_t>(second.get(), second.get() + size), (std::vector<uint8_t>{1, 2, 3, 4}));

    // Names that are not exactly a part name match nothing and change nothing.
    for (const char* other : {"dev_info", "DEV_INFO ", "", "UNKNOWN"}) {
        // The source now begins with 9, so a wrong match with DEV_INFO would show in the check
        // after the loop.
        agent.SetPartData(other, source, sizeof source);
        // The 7 proves that the getter sets the size to 0 when it finds no slot, so callers need
        // not clear it themselves.
        size = 7;
        EXPECT_EQ(agent.GetPartData(other, &size), nullptr) << other;
        EXPECT_EQ(size, 0u) << other;
    }
    EXPECT_EQ(agent.GetPartData(nullptr, &size), nullptr);
    second = agent.GetPartData("DEV_INFO", &size);
    EXPECT_EQ(std::vector<uint8_t>(second.get(), second.get() + size), (std::vector<uint8_t>{1, 2, 3, 4}));

    // No data with a size gives that many zero bytes; size 0 holds nothing.
    agent.SetPartData("TARGET_BIN", nullptr, 3);
    auto zeros = agent.GetPartData("TARGET_BIN", &size);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(zeros.get(), zeros.get() + size), (std::vector<uint8_t>{0, 0, 0}));
    // The slot holds three zero bytes at this point; size 0 must release them although a source
    // pointer is given.
    agent.SetPartData("TARGET_BIN", source, 0);
    EXPECT_EQ(agent.GetPartData("TARGET_BIN", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(FusewrightAgentRules, UploadAndDeviceParameterBuffersAreCopies) {
    Agent agent;
    // An agent without upload data has to return null and also overwrite the 5 with 0.
    uint32_t size = 5;
    EXPECT_EQ(agent.GetUploadData(&size), nullptr);
    EXPECT_EQ(size, 0u);
    uint8_t bytes[3] = {0x10, 0x20, 0x30};
    agent.SetUploadData(bytes, 3);
    bytes[0] = 0;
    auto up = agent.GetUploadData(&size);
    EXPECT_EQ(std::vector<uint8_t>(up.get(), up.get() + size), (std::vector<uint8_t>{0x10, 0x20, 0x30}));
    // A missing source differs here from SetPartData: the upload buffer is filled with 0xFF, the
    // part data with 0.
    agent.SetUploadData(nullptr, 2);  // no data: the 0xFF fill stays
    up = agent.GetUploadData(&size);
    EXPECT_EQ(std::vector<uint8_t>(up.get(), up.get() + size), (std::vector<uint8_t>{0xFF, 0xFF}));

    const uint16_t words[2] = {0xBEEF, 0x0102};
    // The size counts 16-bit words, not bytes, both in the call and in the logged 0x00000002.
    agent.SetDeviceParameterSetting(words, 2);
    uint32_t count = 0;
    auto copy = agent.GetDeviceParameterSetting(&count);
    EXPECT_EQ(std::vector<uint16_t>(copy.get(), copy.get() + count), (std::vector<uint16_t>{0xBEEF, 0x0102}));
    EXPECT_NE(enginetest::LogText().find("SetDeviceParameterSetting(), SettingSize = 0x00000002"),
              std::string::npos);
}

// ---- Addresses and the program file ----

TEST(FusewrightAgentRules, AddressTextsMatchTheNumbers) {
    // The values cross the points where a conversion could go wrong: more than 16 bits, the
    // largest signed 32-bit number, and the largest unsigned one, which must not come back clipped
    // or negative.
    for (uint32_t address : {0u, 0x1Au, 0xFFFFu, 0x12345u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Agent agent;
        agent.SetEndAddress(address);
        EXPECT_EQ(agent.GetEndAddress(), address) << std::hex << address;
        agent.SetStartAddress(address);
        EXPECT_EQ(agent.GetStartAddress(), address);
    }
    // Addresses are logged with eight upper-case hex digits, so 0x1A appears as 0x0000001A.
    EXPECT_NE(enginetest::LogText().find("SetStartAddress(), dwStartAddress = 0x0000001A"),
              std::string::npos);
}

TEST(FusewrightAgentRules, ProgramFileSizeOrAResetOfSumAndEnd) {
    enginetest::TestFolder folder("agent-file");
    enginetest::WriteFile(folder / "image.bin", std::string(1000, 'x'));
    Agent agent;
    // All three values are non-zero, so the checks can tell which of them SetFilePath resets. An
    // existing file resets the start address and keeps the end address and the sum.
    agent.SetStartAddress(0x40);
    agent.SetEndAddress(0x3FF);
    agent.SetBinFileCheckSum(0x1234);
    agent.SetFilePath((folder / "image.bin").c_str());
    EXPECT_EQ(agent.GetBinFileSize(), 1000u);
    EXPECT_EQ(agent.GetStartAddress(), 0u);
    EXPECT_EQ(agent.GetEndAddress(), 0x3FFu);
    EXPECT_EQ(agent.GetBinFileCheckSum(), 0x1234u);

    // A missing file is still stored as the path, but size, sum and end address all fall to 0, so
    // nothing of the previous image remains.
    agent.SetFilePath((folder / "missing.bin").c_str());
    EXPECT_EQ(std::string(agent.GetFilePath()), folder / "missing.bin");
    EXPECT_EQ(agent.GetBinFileSize(), 0u);
    EXPECT_EQ(agent.GetBinFileCheckSum(), 0u);
    EXPECT_EQ(agent.GetEndAddress(), 0u);
}

// ---- The selected body ----

const char kBody[] =
    "[DeviceInfo]\nDeviceName=ZT200A/ZT200B\nSupportErase=1\nSecurityEnable=1\n"
    "[CodeInfo]\nCodeSize=0x2000\n"
    "[FusewrightInfo]\nDisableBlankCheckFunction=1\nDisableProgramFunction=0\nDisableVerifyFunction=1\n"
    "SupportExtBridge=1,0\nADTrimThreadhold=2.5\nVDDTargetBoardChargeTime=45\nProgramLimit=1\n"
    "Scribe2DisableBeginAddressSetting=1\nDisableOperationModeFunction=0\nDisableDownloadFunction=1\n";

// The second argument of SetBodyInfo asks for normal mode and the third for a reset; the three
// blocks add them one at a time.
TEST(FusewrightAgentRules, SetBodyInfoTakesWhatItsModeAsksFor) {
    auto body = MakeBody(kBody);
    {
        // Not normal mode: only the body is stored.
        Agent agent;
        agent.SetBodyName("KEEP");
        // The body has SupportErase=1, so an enable that stays 0 shows that nothing was taken from
        // it.
        agent.SetEraseEnable(0);
        agent.SetBodyInfo(body.get(), 0, 0);
        EXPECT_EQ(agent.GetBodyInfo(), body.get());
        EXPECT_EQ(std::string(agent.GetBodyName()), "KEEP");
        EXPECT_EQ(agent.GetEraseEnable(), 0);
    }
    {
        // Normal mode without a reset: enables and name, nothing else.
        Agent agent;
        agent.SetStartAddress(0x10);
        // The 99 differs from the body's 45, so the check at the end of the block can tell whether
        // the body's charge time was applied.
        agent.SetVDDTargetBoardChargeTime(99);
        agent.SetTopSideMark("MARK");
        agent.SetBodyInfo(body.get(), 1, 0);
        EXPECT_EQ(agent.GetEraseEnable(), 1);
        EXPECT_EQ(agent.GetBlankCheckEnable(), 0);
        EXPECT_EQ(agent.GetProgramEnable(), 1);
        EXPECT_EQ(agent.GetVerifyEnable(), 0);
        EXPECT_EQ(agent.GetSecureEnable(), 1);
        EXPECT_EQ(agent.GetExtBridgeEnable(), 1);
        EXPECT_EQ(std::string(agent.GetBodyName()), "ZT200A/ZT200B");
        EXPECT_EQ(std::string(agent.GetTopSideMatk()), "MARK");  // the name is not copied into it
        EXPECT_EQ(agent.GetStartAddress(), 0x10u);
        EXPECT_EQ(agent.GetVDDTargetBoardChargeTime(), 99);
    }
    {
        // With the reset: the set-up starts afresh with the body's range, threshold and charge time.
        Agent agent;
        agent.SetStartAddress(0x10);
        agent.SetTopSideMark("MARK");
        agent.SetBodyInfo(body.get(), 1, 1);
        // The end address is the last byte of the code area: a CodeSize of 0x2000 gives 0x1FFF,
        // starting from 0.
        EXPECT_EQ(agent.GetStartAddress(), 0u);
        EXPECT_EQ(agent.GetEndAddress(), 0x1FFFu);
        EXPECT_EQ(std::string(agent.GetThreshold()), "2.50");
        EXPECT_EQ(agent.GetVDDTargetBoardChargeTime(), 45);
        // The reset empties MARK first, and an empty mark is derived again from the name, up to
        // the slash.
        EXPECT_EQ(std::string(agent.GetTopSideMatk()), "ZT200A");
    }
}

TEST(FusewrightAgentRules, StatusGettersReadTheBody) {
    auto body = MakeBody(kBody);
    Agent agent;
    // Without a body the getters fall back to fixed answers: most report 0, but the operation mode
    // function counts as disabled, so its status is 1.
    EXPECT_EQ(agent.GetEnableExportFeatureStatus(), 0u);
    EXPECT_EQ(agent.GetDisableOperationModeFunctionStatus(), 1u);
    EXPECT_EQ(agent.GetOTPLEDSupportStatus(), 0u);
    EXPECT_EQ(agent.GetStartAddressDisableStatus(), 0u);
    EXPECT_EQ(std::string(agent.GetBodyScribe2ReadVdd2()), "");
    agent.SetBodyInfo(body.get(), 0, 0);
    // The same getters now answer from the body. The operation mode status changes from 1 to 0,
    // and OTP LED support comes from ProgramLimit=1, the value that also keeps the limit in the
    // serial number cases.
    EXPECT_EQ(agent.GetEnableExportFeatureStatus(), 1u);
    EXPECT_EQ(agent.GetDisableOperationModeFunctionStatus(), 0u);
    EXPECT_EQ(agent.GetOTPLEDSupportStatus(), 1u);
    EXPECT_EQ(agent.GetStartAddressDisableStatus(), 1u);
    EXPECT_EQ(agent.GetEndAddressDisableStatus(), 0u);
    EXPECT_EQ(agent.GetDisableDownloadFunctionStatus(), 1u);
    EXPECT_EQ(agent.GetDisableLoadFileFunctionStatus(), 0u);
}

// ---- Trims and text show ----

TEST(FusewrightAgentRules, ADTrimOffStoresTheDefaultsWithTheBodysThreshold) {
    auto body = MakeBody(kBody);
    Agent agent;
    // Both flags are 0, so selecting the body does not apply its threshold; the 2.50 further down
    // can come only from switching the trim off.
    agent.SetBodyInfo(body.get(), 0, 0);
    agent.SetADTrim("5.00", 2, "3.30", 1, 4, 5, "0x80", "0x123", 42, 1);
    EXPECT_EQ(std::string(agent.GetThreshold()), "0x80");
    EXPECT_EQ(agent.GetVDDIdealValue(), 42);
    EXPECT_EQ(agent.GetSHCLKIndex(), 4);

    // The arguments are the same except for the action. With it off they are all ignored: texts
    // become empty, the voltage and internal clock indexes 0, both SHCLK and ADCLK 3, and the
    // threshold the body's 2.5 written with two decimals.
    agent.SetADTrim("5.00", 2, "3.30", 1, 4, 5, "0x80", "0x123", 42, 0);
    EXPECT_EQ(agent.GetADTrimAction(), 0);
    EXPECT_EQ(std::string(agent.GetVDDVoltage()), "");
    EXPECT_EQ(agent.GetRefVoltageIndex(), 0);
    EXPECT_EQ(std::string(agent.GetTargetVoltage()), "");
    EXPECT_EQ(agent.GetInternalCLKIndex(), 0);
    EXPECT_EQ(agent.GetSHCLKIndex(), 3);
    EXPECT_EQ(agent.GetADCLKIndex(), 3);
    EXPECT_EQ(std::string(agent.GetThreshold()), "2.50");
    EXPECT_EQ(std::string(agent.GetADValue()), "");
    EXPECT_EQ(agent.GetVDDIdealValue(), 0);
}

TEST(FusewrightAgentRules, TextShowKeepsItsTextOnlyWhileOn) {
    Agent agent;
    agent.SetTextShow("LOT-42", 1);
    EXPECT_EQ(std::string(agent.GetTextShow()), "LOT-42");
    // The new text is not stored with the action off, and the earlier LOT-42 is cleared as well.
    agent.SetTextShow("LOT-43", 0);
    EXPECT_EQ(agent.GetTextShowAction(), 0);
    EXPECT_EQ(std::string(agent.GetTextShow()), "");
}

// ---- Top-side mark, title and logo ----

TEST(FusewrightAgentRules, TopSideMarkIsDerivedFromTheBodyNameWhenEmpty) {
    // The mark is the first non-empty piece between slashes: "/ZT300C//x" skips the leading slash
    // and stops at the next one. A name made of slashes has no such piece and leaves the mark
    // empty.
    const std::pair<const char*, const char*> cases[] = {
        {"ZT100A/ZT100B", "ZT100A"}, {"/ZT300C//x", "ZT300C"}, {"ZT500", "ZT500"}, {"//", ""}, {"", ""}};
    for (const auto& [name, mark] : cases) {
        auto body = MakeBody(std::string("[DeviceInfo]\nDeviceName=") + name + "\n");
        Agent agent;
        // A fresh agent has an empty mark, which is the condition for deriving one; normal mode is
        // needed because the name is taken from the body there.
        agent.SetBodyInfo(body.get(), 1, 0);
        EXPECT_EQ(std::string(agent.GetTopSideMatk()), mark) << name;
    }
    Agent agent;
    agent.SetBodyName("A/B");  // the name itself becomes the mark
    EXPECT_EQ(std::string(agent.GetTopSideMatk()), "A/B");
    agent.SetTopSideMark("TOP");
    EXPECT_EQ(std::string(agent.GetTopSideMatk()), "TOP");
    // The line is written by the getter, not the setter, so the call just above has to come first.
    EXPECT_NE(enginetest::LogText().find("<= C_FusewrightAgent::GetTopSideMatk(), m_csTopSideMark = TOP"),
              std::string::npos);
}

TEST(FusewrightAgentRules, MassProductionTitleAndLogoName) {
    enginetest::TestFolder folder("agent-logo");
    enginetest::WriteFile(folder / "brand.logo.png", "png");
    enginetest::WriteFile(folder / "plain", "png");
    Agent agent;
    // An empty title is replaced by the default one, so the getter does not return an empty text.
    agent.SetFusewrightMPTitleName("");
    EXPECT_EQ(std::string(agent.GetFusewrightMPTitleName()), "Fusewright for Mass Production");
    agent.SetFusewrightMPTitleName("Line 7");
    EXPECT_EQ(std::string(agent.GetFusewrightMPTitleName()), "Line 7");

    // Setting the name directly needs no file on disk, while setting a path takes over the name
    // only if the file exists. That is why the missing path leaves "stored.bmp" in place.
    agent.SetFusewrightMPLogoFileName("stored.bmp");
    EXPECT_EQ(std::string(agent.GetFusewrightMPLogoFileName()), "stored.bmp");
    agent.SetFusewrightMPLogoFilePath((folder / "missing.png").c_str());
    EXPECT_EQ(std::string(agent.GetFusewrightMPLogoFileName()), "stored.bmp");
    // The name is everything after the last folder separator, so the inner dot and the extension
    // both stay, and a name without an extension works too.
    agent.SetFusewrightMPLogoFilePath((folder / "brand.logo.png").c_str());
    EXPECT_EQ(std::string(agent.GetFusewrightMPLogoFileName()), "brand.logo.png");
    agent.SetFusewrightMPLogoFilePath((folder / "plain").c_str());
    EXPECT_EQ(std::string(agent.GetFusewrightMPLogoFileName()), "plain");
}

// ---- Records kept by pointer ----

TEST(FusewrightAgentRules, TimeTagRecordIsKeptAndEmptiedOnRequest) {
    Agent agent;
    agent.SetTimeTagInfo(nullptr);  // nothing held: nothing happens
    EXPECT_EQ(agent.GetTimeTagInfo(), nullptr);
    tagTimeTagInfo record;
    record.dwHead = 1;
    // The last of the twenty entries is used, together with the words before and after the list,
    // so a clearing that stops short would be noticed.
    record.dwEntry[19] = 0xFF000123;
    record.dwTail = 2;
    // The agent keeps the address and no copy, so the record has to stay alive for as long as the
    // agent may use it.
    agent.SetTimeTagInfo(&record);
    EXPECT_EQ(agent.GetTimeTagInfo(), &record);
    // Null does not let go of the record: the agent sets the fields of the caller's own object to
    // 0 and goes on pointing to it.
    agent.SetTimeTagInfo(nullptr);
    EXPECT_EQ(agent.GetTimeTagInfo(), &record);
    EXPECT_EQ(record.dwHead, 0u);
    EXPECT_EQ(record.dwEntry[19], 0u);
    EXPECT_EQ(record.dwTail, 0u);
}

}  // namespace
