// A configuration judged against the body its record names: each rule refuses just beyond what the
// program's own dialogs allow and takes what lies just inside, judges only what the record marks
// as chosen and what stays for the body, and the fit after an apply takes what the body allows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "engine/process/ConfigurationRules.h"
#include "engine/process/WriterConfiguration.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/AgentTestSupport.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/testing/Files.h"

namespace {

using enginetest::Bytes;

// The same size stands as text in BodyText, and the two must change together: the boundary cases
// are computed from this constant but judged against the body's text.
constexpr uint32_t kCodeSize = 0x4800;
// Matches SecurityAddress in BodyText. PartSum relies on it to pick the byte a save counts as
// unprogrammed.
constexpr uint32_t kSecurityAddress = 0x10;

// ZT9: 18 KB with a reserved area 0x47C0-0x47EF, serial numbers, A/D trim with three internal
// clocks of its own (the other two lists the dialog's), an oscillator of 8 MHz within 5 percent,
// Ext. Bridge in both modes and a security byte.
// Values given first win over the defaults (the first occurrence of a key counts).
std::string BodyText(const std::string& extraFusewrightInfo = "", const std::string& extraDeviceInfo = "") {
    // Extra lines go directly behind their section's heading, ahead of the defaults, so
    // "SupportSerialNumber=0" comes before the default 1. Each extra must end with a newline, or
    // it would merge with the key that follows.
    return "[DeviceInfo]\n" + extraDeviceInfo +
           "DeviceName=ZT9\nSecurityEnable=1\n"
           "[SecurityInfo]\nSecurityAddress=0x10\nSecurityBitPos=8\n"
           "[CodeInfo]\nCodeSize=0x4800\nReservedCount=1\nReserved00=0x47C0,0x30\n"
           "[FusewrightInfo]\n" +
           extraFusewrightInfo +
           "SupportSerialNumber=1\nProgramLimit=1\nADTrimValSetupEn=1\n"
           "ADTrimSupportInternalClockCount=3\nInternalClock00=16M,0\nInternalClock01=8M,1\n"
           "InternalClock02=4M,2\nOSCTrimFrequency=8000000\nOSCTrimPercent=1.0,2.0\n"
           "EnableOSCTrimModifyFrequency=1\nModifyFrequencyToleranceRate=50\n";
}

Bytes Program() {
    Bytes bytes(kCodeSize);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The pattern gives the security byte at 0x10 the value 0x70, not 0xFF. The sum with that
        // byte left unprogrammed thus differs from the plain sum, which the checksum cases depend
        // on.
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }
    return bytes;
}

uint8_t Reversed(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        // Bit i moves to bit 7 - i, so 0x01 becomes 0x80 and 0x70 becomes 0x0E.
        r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    }
    return r;
}

// The sum a save stores for a plain program with Secure off: the security byte left unprogrammed.
uint32_t PartSum(Bytes bytes, bool reversed) {
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = reversed ? Reversed(bytes[i]) : bytes[i];
        // The security byte counts as 0xFF whatever the image holds there. For Program in plain
        // order 0xFF replaces 0x70, which makes the result 143 more than the plain sum; in
        // reversed order it replaces 0x0E, which makes it 241 more.
        sum += i == kSecurityAddress ? 0xFF : b;
    }
    return sum;
}

// The plain byte sum Load File stores.
uint32_t PlainSum(const Bytes& bytes, bool reversed) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) {
        sum += reversed ? Reversed(b) : b;
    }
    return sum;
}

// A configuration of a sound set-up for ZT9: the whole code area, a program, two serial numbers
// of four bytes at 0x4700, A/D trim, oscillator trim and Ext. Bridge chosen.
struct Configuration {
    // A case changes these members first and calls File afterwards, which derives the sizes and
    // the content from them.
    tagWriterConfiguration record;
    Bytes serials = Bytes(8, 0x11);
    Bytes program = Program();

    // The defaults are a set-up that is accepted as it stands, so a refusal in a case can be put
    // down to what that case changed.
    Configuration() {
        record.szTag = std::to_array(tagWriterConfiguration::kTag);
        record.byVersion = tagWriterConfiguration::kVersion;
        tagWriterConfiguration::SetText(record.szBodyName, "ZT9");
        tagWriterConfiguration::SetText(record.szFileName, "prog.bin");
        record.byConfigurationType = 1;
        record.dwStartAddress = 0;
        // The end address is inclusive: the last byte of the code area is 0x47FF, and 0x4800 is
        // already refused.
        record.dwEndAddress = kCodeSize - 1;
        record.byProgram = 1;
        // Secure is off by default, so the stored sum is the one with the security byte
        // unprogrammed. A case that swaps the program or turns Secure on has to store a matching
        // sum itself.
        record.dwFileCheckSum = PartSum(program, false);
        record.bySerialNumber = 1;
        record.bySerialLength = 4;
        record.bySerialActualSize = 4;
        record.dwSerialStartAddress = 0x4700;
        record.byADTrim = 1;
        // The reference, internal and SHCKL indexes sit on the last accepted entry, so the cases
        // that use 4, 3 and 4 are each exactly one beyond.
        record.byRefVoltageIndex = 3;
        record.byInternalCLKIndex = 2;
        record.bySHCLKIndex = 3;
        record.byADCLKIndex = 3;
        // The hexadecimal digits are read as decimal ones: 0x10 stands for 10, and the cases below
        // use 0x255 for 255 and 0x300 for 300.
        record.wThresholdWhole = 0x10;
        // The largest value accepted; the case with 0x10000 is one above it.
        record.dwADValue = 0xFFFF;
        record.byOSCTrim = 1;
        record.dwOSCTrimFrequency = 8000000;
        record.byExtBridge = 1;
        // The smallest time-out accepted, as 0 is refused for a bridge that stays.
        record.dwExtBridgeTimeout = 1;
    }

    // Lays out the record, then the serial bytes, then the program. Sizes are taken from the
    // vectors at the time of the call, so a case may resize them freely. It also writes those
    // sizes back into the record.
    C_WriterProcess::tagConfigurationFile File() {
        // An empty file name means a configuration without a program: its bytes are left out and
        // the size is stored as 0.
        const bool withProgram = record.szFileName[0] != '\0';
        record.dwSerialDataOffset = C_WriterProcess::kConfigurationRecordSize;
        record.dwSerialDataSize = static_cast<uint32_t>(serials.size());
        record.dwFileSize = withProgram ? static_cast<uint32_t>(program.size()) : 0;
        C_WriterProcess::tagConfigurationFile file;
        file.content.assign(C_WriterProcess::kConfigurationRecordSize, 0);
        file.content.insert(file.content.end(), serials.begin(), serials.end());
        if (withProgram) {
            file.content.insert(file.content.end(), program.begin(), program.end());
        }
        record.Store(file.content.data());
        // Sealing comes last because it is given the whole content; a byte changed afterwards
        // would no longer be the content that was sealed.
        tagWriterConfiguration::Seal(file.content.data(), file.content.size());
        // Even a case with a refused value must be a well-formed file. Otherwise the rules would
        // be judged on a layout that was never filled in.
        EXPECT_TRUE(C_WriterProcess::CheckConfigurationContent(file.content.data(), file.content.size(),
                                                               &file.layout));
        file.bodyName = "ZT9";
        file.dwType = 1;
        return file;
    }
};

class ConfigurationRules : public enginetest::NoLeftoversTest {};

TEST_F(ConfigurationRules, EachRuleRefusesJustBeyondAndTakesJustInside) {
    using Change = std::function<void(Configuration&)>;
    // Rows that leave out the last members get the default body and no mass production. A null
    // field means the file is taken; a null value means the refused value is the record's
    // checksum, which is worked out in the loop.
    struct Case {
        const char* what;
        Change change;
        const char* field;  // the field refused; null when the file is taken
        const char* value = "";
        std::string body = BodyText();
        int32_t massProduction = 0;
    };
    // Wraps a change to the record alone as a change to the whole Configuration. Rows that also
    // touch the serial or program bytes spell out the full lambda instead.
    const auto rec = [](auto set) { return Change([set](Configuration& c) { set(c.record); }); };
    // With serial numbers unsupported, a start address beyond the code area is accepted: the
    // setting is dropped for this body, so it is not judged.
    const std::string noSerials = BodyText("SupportSerialNumber=0\n");
    const std::string noTrim = BodyText("ADTrimValSetupEn=0\n");
    // The default body allows 8,000,000 Hz with a rate of 50, read as 5 percent: 400,000 Hz either
    // way, so 7,600,000 and 8,400,000 are taken and one hertz beyond is refused. With modification
    // off, the body's own frequency replaces the stored one and even 0xFFFFFFFF passes.
    const std::string fixedOsc = BodyText("EnableOSCTrimModifyFrequency=0\n");
    // The value "1,1" keeps the bridge off-line only, while a plain "1" keeps it in both modes.
    // The default body names no such support, so a time-out of 0 passes there.
    const std::string bridgeOffline = BodyText("SupportExtBridge=1,1\n");
    const std::string bridgeBoth = BodyText("SupportExtBridge=1\n");
    // On-line mode normally drops serial numbers, and their address is then not judged. This body
    // has no on-line mode, so the flag in the record has no effect and the address is refused
    // after all.
    const std::string noOnline = BodyText("ScribeIIDisableOnlineMode=1\n");
    const std::string reversedBody = BodyText("", "SupportBitReverse=1\n");
    // The serial cases follow from four bytes per number. From 0x47FC they end at 0x47FF, the last
    // code byte; from 0x47FE they run two bytes past it. From 0x47BC they end at 0x47BF, just
    // below the reserved area, and from 0x47BD they touch 0x47C0. That area is 0x30 long, so
    // 0x47F0 is free again. From 0xFFFFFFFE a 32-bit end would wrap to a small address and look
    // valid.
    const Case cases[] = {
        {"sound", rec([](auto&) {}), nullptr},
        // The stored range.
        {"start above end", rec([](auto& r) { r.dwStartAddress = 0x100, r.dwEndAddress = 0xFF; }),
         "Start Address", "0x100"},
        {"start at end", rec([](auto& r) { r.dwStartAddress = 0xFF, r.dwEndAddress = 0xFF; }), nullptr},
        {"end at the code size", rec([](auto& r) { r.dwEndAddress = kCodeSize; }), "End Address", "0x4800"},
        {"end 0xFFFFFFFF", rec([](auto& r) { r.dwEndAddress = 0xFFFFFFFF; }), "End Address", "0xFFFFFFFF"},
        // The serial bytes.
        {"serial at the code size", rec([](auto& r) { r.dwSerialStartAddress = kCodeSize; }),
         "Serial Number Start Address", "0x4800"},
        {"serial past the end", rec([](auto& r) { r.dwSerialStartAddress = 0x47FE; }),
         "Serial Number Start Address", "0x47FE"},
        {"serial wrapping 32 bits", rec([](auto& r) { r.dwSerialStartAddress = 0xFFFFFFFE; }),
         "Serial Number Start Address", "0xFFFFFFFE"},
        {"serial ending the code area", rec([](auto& r) { r.dwSerialStartAddress = 0x47FC; }), nullptr},
        {"serial ending in the reserved area", rec([](auto& r) { r.dwSerialStartAddress = 0x47BD; }),
         "Serial Number Start Address", "0x47BD"},
        {"serial ending before it", rec([](auto& r) { r.dwSerialStartAddress = 0x47BC; }), nullptr},
        {"serial starting in it", rec([](auto& r) { r.dwSerialStartAddress = 0x47EF; }),
         "Serial Number Start Address", "0x47EF"},
        {"serial starting after it", rec([](auto& r) { r.dwSerialStartAddress = 0x47F0; }), nullptr},
        {"actual size 0", rec([](auto& r) { r.bySerialActualSize = 0; }), "Serial Number Actual Size", "0"},
        {"actual size above the length", rec([](auto& r) { r.bySerialActualSize = 5; }),
         "Serial Number Actual Size", "5"},
        {"actual size 1", rec([](auto& r) { r.bySerialActualSize = 1; }), nullptr},
        {"serial numbers not chosen",
         rec([](auto& r) { r.bySerialNumber = 0, r.dwSerialStartAddress = kCodeSize; }), nullptr},
        {"serial data shorter than one serial",
         [](Configuration& c) { c.serials.resize(3), c.record.dwSerialStartAddress = kCodeSize; }, nullptr},
        {"serial numbers the body drops", rec([](auto& r) { r.dwSerialStartAddress = kCodeSize; }), nullptr,
         "", noSerials},
        {"serial numbers on-line drops",
         rec([](auto& r) { r.byOnlineMode = 1, r.dwSerialStartAddress = kCodeSize; }), nullptr},
        {"serial numbers kept off-line by a body without on-line",
         rec([](auto& r) { r.byOnlineMode = 1, r.dwSerialStartAddress = kCodeSize; }),
         "Serial Number Start Address", "0x4800", noOnline},
        {"serial numbers on-line in mass production",
         rec([](auto& r) { r.byOnlineMode = 1, r.dwSerialStartAddress = kCodeSize; }),
         "Serial Number Start Address", "0x4800", BodyText(), 1},
        // A/D trim.
        {"reference index 4", rec([](auto& r) { r.byRefVoltageIndex = 4; }), "A/D Trim Ref. Voltage Index",
         "4"},
        {"internal clock beyond the body's list", rec([](auto& r) { r.byInternalCLKIndex = 3; }),
         "A/D Trim Internal Clock Index", "3"},
        {"SHCKL clock beyond the fixed list", rec([](auto& r) { r.bySHCLKIndex = 4; }),
         "A/D Trim SHCKL Clock Index", "4"},
        {"ADCLK clock 200", rec([](auto& r) { r.byADCLKIndex = 200; }), "A/D Trim ADCLK Clock Index", "200"},
        {"AD value 0x10000", rec([](auto& r) { r.dwADValue = 0x10000; }), "A/D Trim AD Value", "0x10000"},
        {"threshold 300.0", rec([](auto& r) { r.wThresholdWhole = 0x300; }), "A/D Trim Threshold", "300.0"},
        {"threshold 255.9", rec([](auto& r) { r.wThresholdWhole = 0x255, r.wThresholdFraction = 9; }),
         nullptr},
        {"threshold 0.5", rec([](auto& r) { r.wThresholdWhole = 0, r.wThresholdFraction = 5; }),
         "A/D Trim Threshold", "0.5"},
        {"threshold 1.0", rec([](auto& r) { r.wThresholdWhole = 1; }), nullptr},
        {"A/D trim not chosen", rec([](auto& r) { r.byADTrim = 0, r.byADCLKIndex = 200; }), nullptr},
        {"A/D trim the body does not set up", rec([](auto& r) { r.byADCLKIndex = 200; }), nullptr, "",
         noTrim},
        // Oscillator trim: 7,600,000 to 8,400,000 Hz.
        {"frequency above the band", rec([](auto& r) { r.dwOSCTrimFrequency = 8400001; }),
         "OSC Trim Frequency", "8400001"},
        {"frequency at the top", rec([](auto& r) { r.dwOSCTrimFrequency = 8400000; }), nullptr},
        {"frequency below the band", rec([](auto& r) { r.dwOSCTrimFrequency = 7599999; }),
         "OSC Trim Frequency", "7599999"},
        {"frequency at the bottom", rec([](auto& r) { r.dwOSCTrimFrequency = 7600000; }), nullptr},
        {"frequency a fixed body replaces", rec([](auto& r) { r.dwOSCTrimFrequency = 0xFFFFFFFF; }), nullptr,
         "", fixedOsc},
        // Ext. Bridge.
        {"time-out 0", rec([](auto& r) { r.dwExtBridgeTimeout = 0; }), "Ext. Bridge Time-out", "0",
         bridgeBoth},
        {"time-out 0 of a bridge the body lacks", rec([](auto& r) { r.dwExtBridgeTimeout = 0; }), nullptr},
        {"time-out 0 of a bridge on-line drops",
         rec([](auto& r) { r.byOnlineMode = 1, r.bySerialNumber = 0, r.dwExtBridgeTimeout = 0; }), nullptr,
         "", bridgeOffline},
        {"time-out 0 of a bridge off-line keeps", rec([](auto& r) { r.dwExtBridgeTimeout = 0; }),
         "Ext. Bridge Time-out", "0", bridgeOffline},
        // The stored checksum against the program bytes.
        {"checksum one off", rec([](auto& r) { r.dwFileCheckSum += 1; }), "Checksum", nullptr},
        {"plain sum with Secure off", rec([](auto& r) { r.dwFileCheckSum = PlainSum(Program(), false); }),
         "Checksum", nullptr},
        {"plain sum with Secure on",
         rec([](auto& r) { r.bySecure = 1, r.dwFileCheckSum = PlainSum(Program(), false); }), nullptr},
        {"part sum bit-reversed", rec([](auto& r) { r.dwFileCheckSum = PartSum(Program(), true); }), nullptr,
         "", reversedBody},
        {"part sum not reversed for such a body", rec([](auto&) {}), "Checksum", nullptr, reversedBody},
        {"plain sum bit-reversed with Secure on",
         rec([](auto& r) { r.bySecure = 1, r.dwFileCheckSum = PlainSum(Program(), true); }), nullptr, "",
         reversedBody},
        {"no program bytes",
         [](Configuration& c) {
             // The defaults name a program, so the name has to be wiped for File to leave the
             // bytes out. The arbitrary checksum must then pass, as there is nothing to compare it
             // with.
             c.record.szFileName.fill('\0');
             c.record.dwFileCheckSum = 0x12345678;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto body = agenttest::MakeBody(c.body);
        // Built anew for each row, so no change carries over into the next case.
        Configuration configuration;
        c.change(configuration);
        const auto refusal = engine::JudgeConfiguration(configuration.File(), *body, c.massProduction);
        if (c.field == nullptr) {
            // The streamed text is evaluated just when the expectation fails, that is when a
            // refusal exists, so an empty one is not dereferenced.
            EXPECT_FALSE(refusal) << refusal->field << " " << refusal->value;
            continue;
        }
        // Stops the whole test, not just this row, because the lines below read the refusal.
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->field, c.field);
        // A checksum refusal quotes the stored sum in upper-case hexadecimal. It is formatted
        // here, after the change ran, since it depends on the program bytes and on what the row
        // did to the record.
        const std::string value = c.value != nullptr ? c.value : "0x" + [&] {
            char text[16];
            std::snprintf(text, sizeof text, "%X", configuration.record.dwFileCheckSum);
            return std::string(text);
        }();
        EXPECT_EQ(refusal->value, value);
        const std::string text = refusal->Text("/data/set.hdb");
        EXPECT_NE(text.find("/data/set.hdb"), std::string::npos) << text;
        // Field and value must stand side by side in the message, so that the user sees which
        // setting was refused and with what value.
        EXPECT_NE(text.find(std::string(c.field) + " " + value), std::string::npos) << text;
    }
}

// An HDB program's checksum is the plain sum of the image it packs, bit-reversed for a body that
// stores images so; a container that does not unpack has no checksum to match, and is refused for it.
TEST_F(ConfigurationRules, AnHdbProgramIsJudgedByTheImageItPacks) {
    enginetest::TestFolder folder("configuration-rules-hdb");
    const Bytes image = Program();
    enginetest::WriteBytes(folder / "image.bin", image);
    C_QVHeaderBinFile hdb;
    hdb.SetBinFilePath((folder / "image.bin").c_str());
    // The container is produced by the engine's own Save rather than by hand, so the test follows
    // the format if that changes.
    ASSERT_EQ(hdb.Save((folder / "image.hdb").c_str(), 0), 1);
    const Bytes container = fwtest::ReadBytes(folder / "image.hdb");

    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        const auto body = agenttest::MakeBody(BodyText("", reversed ? "SupportBitReverse=1\n" : ""));
        Configuration c;
        // The record still names prog.bin, so a container has to be recognised by its content and
        // not by the extension of the name.
        c.program = container;
        // The plain sum is right here although Secure is off; a plain program in the same
        // situation needs the sum with the security byte unprogrammed.
        c.record.dwFileCheckSum = PlainSum(image, reversed);
        EXPECT_FALSE(engine::JudgeConfiguration(c.File(), *body));
        // The sum that a plain program would need is refused for a container. It lies 143 above
        // the plain sum, or 241 when reversed, because of the security byte.
        c.record.dwFileCheckSum = PartSum(image, reversed);
        EXPECT_TRUE(engine::JudgeConfiguration(c.File(), *body));
        // The matching sum is put back before the container is cut in half, so the refusal can
        // come from the unpacking alone. File stores the new size and seals again, which keeps the
        // configuration itself well formed.
        c.record.dwFileCheckSum = PlainSum(image, reversed);
        c.program.resize(container.size() / 2);
        const auto refusal = engine::JudgeConfiguration(c.File(), *body);
        ASSERT_TRUE(refusal);
        // Said as what it is: no checksum was there to compare.
        EXPECT_EQ(refusal->Text("set.hdb"), "set.hdb\nThe HDB program of the configuration cannot be unpacked.");
    }
}

TEST_F(ConfigurationRules, FitTakesWhatTheBodyAllows) {
    // The numbers of a row read in this order: mass production and on-line flag before the fit,
    // then on-line, bridge, secure, serial numbers, limit, erase and frequency after it.
    struct Case {
        const char* what;
        std::string body;
        int32_t massProduction;
        int32_t online;
        // after the fit
        int32_t onlineAfter, extBridge, secure, serials, limit, erase;
        uint32_t frequency;
    };
    // Erase is 0 in the rows that do not ask for SupportErase, because BodyText leaves it out. In
    // the mass production row the on-line flag goes from 1 to 0 and takes the on-line-only bridge
    // with it. In the row without on-line mode the flag stays 1, yet the off-line-only bridge is
    // kept.
    const Case cases[] = {
        {"a body that allows everything", BodyText("SupportExtBridge=1\n", "SupportErase=1\n"), 0, 0, 0, 1, 1,
         1, 7, 1, 8100000},
        {"without Ext. Bridge, security, serial numbers or erase",
         "[DeviceInfo]\nDeviceName=ZT9\n[CodeInfo]\nCodeSize=0x4800\n[FusewrightInfo]\nProgramLimit=1\n"
         "OSCTrimFrequency=8000000\nOSCTrimPercent=1.0\nEnableOSCTrimModifyFrequency=1\n",
         0, 0, 0, 0, 0, 0, 7, 0, 8100000},
        {"serial numbers dropped with a limit the body does not count",
         "[DeviceInfo]\nDeviceName=ZT9\n[CodeInfo]\nCodeSize=0x4800\n", 0, 0, 0, 0, 0, 0, 0, 0, 8100000},
        {"Ext. Bridge off-line only, on-line", BodyText("SupportExtBridge=1,1\n"), 0, 1, 1, 0, 1, 1, 7, 0,
         8100000},
        {"Ext. Bridge on-line only, off-line", BodyText("SupportExtBridge=1,2\n"), 0, 0, 0, 0, 1, 1, 7, 0,
         8100000},
        {"mass production runs off-line", BodyText("SupportExtBridge=1,2\n"), 1, 1, 0, 0, 1, 1, 7, 0,
         8100000},
        {"a body without on-line counts as off-line (the window switches it with its message)",
         BodyText("SupportExtBridge=1,1\nScribeIIDisableOnlineMode=1\n"), 0, 1, 1, 1, 1, 1, 7, 0, 8100000},
        {"a fixed frequency", BodyText("EnableOSCTrimModifyFrequency=0\n"), 0, 0, 0, 0, 1, 1, 7, 0, 8000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto body = agenttest::MakeBody(c.body);
        C_FusewrightAgent agent;
        agent.SetBodyInfo(body.get(), 1, 0);
        // Each option is switched on whatever the body supports, so a 0 after the fit shows that
        // the fit removed it.
        agent.SetEraseAction(1);
        agent.SetSecureAction(1);
        agent.SetSerialNumber(4, 0, 0x4700, 4, 0, agenttest::List({"00000001", "00000002"}), 1, 0);
        agent.SetProgramTimeLimit(7, 1);
        // The frequency lies inside the 5 percent band around 8,000,000 Hz. It survives where the
        // body lets it be modified, and just the fixed body replaces it.
        agent.SetOSCTrim(8100000, C_CLString("1.0"), C_CLString("1.0"), 1);
        agent.SetOnlineModeEnable(c.online);
        agent.SetExtBridgeAction(1);
        engine::FitSettingsToBody(agent, *body, c.massProduction);
        EXPECT_EQ(agent.GetOnlineModeEnable(), c.onlineAfter);
        EXPECT_EQ(agent.GetExtBridgeAction(), c.extBridge);
        EXPECT_EQ(agent.GetSecureAction(), c.secure);
        EXPECT_EQ(agent.GetSerialNumberAction(), c.serials);
        // Dropping serial numbers must empty the list as well as switch the action off, or the two
        // numbers set above would still be counted.
        EXPECT_EQ(agent.GetSerialNumberCount(), c.serials != 0 ? 2 : 0);
        // A limit that is switched off is read as 0, so one column covers both the action and its
        // size.
        EXPECT_EQ(agent.GetProgramTimeLimitAction() != 0 ? agent.GetProgramLimitTimeSize() : 0u,
                  static_cast<uint32_t>(c.limit));
        EXPECT_EQ(agent.GetEraseAction(), c.erase);
        EXPECT_EQ(agent.GetOSCTrimFrequency(), c.frequency);
        // The fit may replace the frequency but leaves the percentage as set, in the row with the
        // fixed frequency too.
        EXPECT_EQ(std::string(agent.GetOSCTrimPercentPositive()), "1.0");
    }
}

// What the download would send: the serial rule against the selected body, only where serial bytes
// are programmed.
TEST_F(ConfigurationRules, TheDownloadJudgesTheSerialBytesItWouldSend) {
    const auto body = agenttest::MakeBody(BodyText());
    C_FusewrightAgent agent;
    agent.SetBodyInfo(body.get(), 1, 0);
    agent.SetProgramAction(1);
    // Four bytes from 0x47FE reach 0x4801, two past the end of the code area. The agent stores
    // such an address without objection here; it is the judgement before the download that has to
    // refuse it.
    agent.SetSerialNumber(4, 0, kCodeSize - 2, 4, 0, agenttest::List({"00000001"}), 1, 0);
    const auto refusal = engine::JudgeDownloadSerial(agent);
    ASSERT_TRUE(refusal);
    // With an empty path the message starts directly with the field, without the line that names
    // the file in a configuration's refusal.
    EXPECT_EQ(refusal->Text(""),
              "Serial Number Start Address 0x47FE is not allowed for this body, please check!");
    // The address is still wrong, but with programming off no serial bytes would be sent, so
    // nothing is judged.
    agent.SetProgramAction(0);
    EXPECT_FALSE(engine::JudgeDownloadSerial(agent));
    // Programming is switched back on so that the upload alone accounts for the missing refusal.
    agent.SetProgramAction(1);
    agent.SetUploadAction(1);
    EXPECT_FALSE(engine::JudgeDownloadSerial(agent));
    agent.SetUploadAction(0);
    // With upload off and programming on the rule applies again. It passes now because four bytes
    // from 0x47FC end at 0x47FF, inside the code area and above the reserved range.
    agent.SetSerialNumber(4, 0, kCodeSize - 4, 4, 0, agenttest::List({"00000001"}), 1, 0);
    EXPECT_FALSE(engine::JudgeDownloadSerial(agent));
}

}  // namespace
