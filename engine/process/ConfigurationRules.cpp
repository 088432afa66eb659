/*
 * Decides whether a stored writer configuration suits the body described by
 * C_WriterDaughterBoardInfo and returns the first setting that does not, or nothing.
 * JudgeConfiguration() goes from the address range through the serial, trim and bridge settings to
 * the program checksum, which comes last and needs temporary files. FitSettingsToBody() does not
 * refuse: it changes the agent's settings to what the body takes. The two share small predicates
 * on on-line mode, Ext. Bridge and OSC trim, so a change to one of those affects both. No state is
 * kept here between calls.
 */
#include "engine/process/ConfigurationRules.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <variant>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/base/DecimalText.h"
#include "engine/base/EngineLog.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "engine/process/WriterConfiguration.h"
#include "foundation/common/FileHelpers.h"
#include "platform/TempDir.h"
#include "platform/TextFile.h"

namespace engine {

namespace {

using Bytes = std::vector<uint8_t>;

// The longest result, "0x" with 16 digits and the terminator, takes 19 of the 24 bytes. Leading
// zeros are not printed, so 0 gives "0x0".
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string Decimal(uint64_t value) {
    return std::to_string(value);
}

// Logs the refusal and leaves the cause empty, which makes SettingRefusal::Text() build its
// message from the field and the value. The log line comes first because the value is moved away
// afterwards.
std::optional<SettingRefusal> Refuse(const char* field, std::string value) {
    engine::Log("**** Refused for the body: %s %s. ****", field, value.c_str());
    return SettingRefusal{field, std::move(value), std::string()};
}

// Where a set-up runs on-line once its body has had its say: never in the mass-production program,
// never for a body that forbids on-line mode.
bool RunsOnline(int32_t bOnline, const C_WriterDaughterBoardInfo& body, int32_t bMassProduction) {
    return bMassProduction == 0 && bOnline != 0 && body.GetScribeIIDisableOnlineMode() == 0;
}

// Ext. Bridge stays for a body that has it, in a mode its description does not exclude (mode 1
// off-line only, 2 on-line only).
bool ExtBridgeStays(const C_WriterDaughterBoardInfo& body, bool online) {
    return body.GetSupportExtBridge() != 0 && body.GetSupportExtBridgeMode() != (online ? 1u : 2u);
}

// Serial numbers stay off-line for a body that takes them.
bool SerialNumbersStay(const C_WriterDaughterBoardInfo& body, bool online) {
    return body.GetSupportSerialNumber() != 0 && !online;
}

// A nominal frequency alone is not enough, there must also be at least one percentage to choose.
bool OffersOSCTrim(const C_WriterDaughterBoardInfo& body) {
    return body.GetOSCTrimFrequency() > 0 && body.GetOSCTrimPercentList().GetCount() > 0;
}

// Adds every byte, modulo 2^32, without the code size limit and security bit that PartFileSum()
// applies.
uint32_t PlainSum(const Bytes& bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) {
        sum += b;
    }
    return sum;
}

// The image an HDB container packs, unpacked no further than the body's memory; none when it does
// not load.
std::optional<Bytes> UnpackContainer(const std::string& container, const C_WriterDaughterBoardInfo& body,
                                     int& tempError) {
    std::string binPath;
    const int fd = platform::CreateTempFile("wcr", binPath);
    if (fd < 0) {
        // errno is read straight after the failed call, before another call can change it.
        tempError = errno;
        return std::nullopt;
    }
    ::close(fd);
    C_QVHeaderBinFile hdb;
    hdb.SetBinFilePath(binPath.c_str());
    // The limit can only be lowered here. A body with 0x8000 bytes of code caps the unpacked image
    // at 32768 bytes, unless the class's own limit is smaller still.
    hdb.SetBinSizeLimit(std::min<uint64_t>(hdb.GetBinSizeLimit(), body.GetCodeSize()));
    std::optional<Bytes> image;
    Bytes bytes;
    // The image counts only when the load succeeds and its output can be read back. Otherwise the
    // result stays empty, and the temporary file is removed on both ways out.
    if (hdb.Load(container.c_str(), 1) != 0 &&
        platform::ReadBinaryFile(binPath, bytes) == platform::ReadStatus::Ok) {
        image = std::move(bytes);
    }
    ::unlink(binPath.c_str());
    return image;
}

// The checksum the save stores for a configuration's program bytes with the body: with Secure off
// and plain bytes the part-file checksum (bit-reversed for a body that stores images so), otherwise
// the plain byte sum of the image Load File works on. Where it cannot be worked out, the refusal
// that says why: the temporary folder could not take the program, or an HDB program does not unpack.
std::variant<uint32_t, SettingRefusal> ExpectedChecksum(const uint8_t* program, size_t size, bool secure,
                                                        const C_WriterDaughterBoardInfo& body) {
    int tempError = 0;
    // Built without Refuse(), with a cause in place of a value, so Text() shows the cause alone
    // and not the sentence about a setting that is not allowed.
    const auto cannotCheck = [&](std::string cause) {
        return SettingRefusal{"Program", std::string(), std::move(cause)};
    };
    // The container check and the HDB loader both take a path, so the program has to be put into a
    // file first.
    const std::string path = platform::WriteTempFile("wcr", program, size, &tempError);
    if (path.empty()) {
        return cannotCheck(platform::TempFolderCannotTake("the program of the configuration", tempError));
    }
    const bool container = C_QVHeaderBinFile::IsContainer(path.c_str());
    std::optional<Bytes> image;
    if (container) {
        image = UnpackContainer(path, body, tempError);
    } else {
        // A copy, because the steps below change bytes in place and the configuration's content
        // must stay as it is.
        image = Bytes(program, program + size);
    }
    ::unlink(path.c_str());
    if (!image) {
        return cannotCheck(tempError != 0
                               ? platform::TempFolderCannotTake("the program of the configuration", tempError)
                               : std::string("The HDB program of the configuration cannot be unpacked."));
    }
    const int32_t reverse = body.GetSupportBitReverse() != 0 ? 1 : 0;
    // A raw program with Secure off goes through PartFileSum(), which may set the security bit and
    // stops at the code size. An unpacked container or a secured program is summed whole.
    if (!secure && !container) {
        return PartFileSum(std::move(*image), &body, reverse);
    }
    if (reverse != 0) {
        // Source and target are the same buffer. The sum depends on this step: a byte 0x01 counts
        // as 0x80 once it is reversed.
        foundation::ReverseBitOrder(image->data(), image->data(), image->size());
    }
    return PlainSum(*image);
}

// The threshold's whole part as the download reads the text a load makes of the record.
int ThresholdWhole(const std::string& text) {
    // The small addition keeps a value that lies just under a whole number from being cut down:
    // 2.99999 becomes 3.00004 and gives 3.
    const double value = engine::ParseDecimal(text.c_str()) + 0.00005;
    // NaN and negative values have to be caught before the cast, and the 0 returned for them is
    // refused by JudgeADTrim().
    if (std::isnan(value) || value < 0) {
        return 0;
    }
    // 2147483648 is the first value an int cannot hold, so the result is held at the maximum from
    // there on.
    return value >= 2147483648.0 ? INT32_MAX : static_cast<int>(value);
}

std::optional<SettingRefusal> JudgeADTrim(const tagWriterConfiguration& r,
                                          const C_WriterDaughterBoardInfo& body) {
    // Indexes count from 0, so an index equal to the number of choices is already out of range.
    if (r.byRefVoltageIndex >= kADTrimReferenceChoices) {
        return Refuse("A/D Trim Ref. Voltage Index", Decimal(r.byRefVoltageIndex));
    }
    const struct {
        const char* field;
        uint8_t index;
        ADTrimClock clock;
    } clocks[] = {{"A/D Trim Internal Clock Index", r.byInternalCLKIndex, ADTrimClock::kInternal},
                  {"A/D Trim SHCKL Clock Index", r.bySHCLKIndex, ADTrimClock::kSHCKL},
                  {"A/D Trim ADCLK Clock Index", r.byADCLKIndex, ADTrimClock::kADCLK}};
    for (const auto& c : clocks) {
        // The limit depends on the body: the length of its own clock list, or a fixed number when
        // it has none.
        if (c.index >= ADTrimClockChoices(body, c.clock)) {
            return Refuse(c.field, Decimal(c.index));
        }
    }
    if (r.dwADValue > 0xFFFF) {
        return Refuse("A/D Trim AD Value", Hex(r.dwADValue));
    }
    char threshold[32];
    // The hex digits of the record are printed and then read as decimal ones: 0x0012 stands for a
    // whole part of 12, not 18.
    std::snprintf(threshold, sizeof threshold, "%x.%x", r.wThresholdWhole, r.wThresholdFraction);
    // Allows whole parts from 1 to 255, so a stored 0x0255 passes and 0x0256 is refused.
    if (const int whole = ThresholdWhole(threshold); whole == 0 || whole > 0xFF) {
        return Refuse("A/D Trim Threshold", threshold);
    }
    return std::nullopt;
}

}  // namespace

std::string SettingRefusal::Text(const std::string& filePath) const {
    std::string text;
    if (!filePath.empty()) {
        text = filePath + "\n";
    }
    // A cause replaces the field and value entirely. Without one the text reads, for example,
    // "Serial Number Length 0 is not allowed for this body, please check!"
    if (!cause.empty()) {
        return text + cause;
    }
    return text + field + " " + value + " is not allowed for this body, please check!";
}

std::optional<SettingRefusal> JudgeSerialPlacement(const C_WriterDaughterBoardInfo& Body, uint32_t Start,
                                                   uint32_t Length, uint32_t ActualSize) {
    // Has to come first, because the last address below is worked out as start + length - 1.
    if (Length == 0) {
        return Refuse("Serial Number Length", Decimal(Length));
    }
    // Held in 64 bits so that the end cannot wrap: start 0xFFFFFFFF with length 2 ends at
    // 0x100000000 and is refused, where 32 bits would give 0.
    const uint64_t first = Start;
    const uint64_t last = first + Length - 1;
    // A code size of 0 is tested before 1 is taken from it. With 0x10000 bytes of code, 16 serial
    // bytes at 0xFFF0 end at 0xFFFF and still fit.
    if (Body.GetCodeSize() == 0 || last > uint64_t{Body.GetCodeSize()} - 1) {
        return Refuse("Serial Number Start Address", Hex(Start));
    }
    const auto& reserved = Body.GetReservedList();
    for (int i = 0; i < reserved.GetCount(); ++i) {
        const tagReservedInfo* area = reserved.GetAt(i);
        // An area of length 0 covers nothing and has no last address to compare with.
        if (area == nullptr || area->length == 0) {
            continue;
        }
        const uint64_t areaLast = uint64_t{area->offset} + area->length - 1;
        // Both ranges include their ends. Against an area at 0x100, two bytes from 0xFE end at
        // 0xFF and pass, while three reach 0x100 and are refused.
        if (first <= areaLast && area->offset <= last) {
            return Refuse("Serial Number Start Address", Hex(Start));
        }
    }
    if (ActualSize < 1 || ActualSize > Length) {
        return Refuse("Serial Number Actual Size", Decimal(ActualSize));
    }
    return std::nullopt;
}

// Applies the placement rule to the settings the agent holds now. An empty result also covers the
// cases where nothing is judged: no body, an upload, or serials or programming switched off.
std::optional<SettingRefusal> JudgeDownloadSerial(const C_FusewrightAgent& Agent) {
    const C_WriterDaughterBoardInfo* body = Agent.GetBodyInfo();
    // The download sends serial bytes only where it programs them.
    if (body == nullptr || Agent.GetUploadAction() != 0 || Agent.GetSerialNumberAction() == 0 ||
        Agent.GetProgramAction() == 0) {
        return std::nullopt;
    }
    return JudgeSerialPlacement(*body, Agent.GetSerialNumberStartAddress(),
                                static_cast<uint32_t>(Agent.GetSerialNumberLength()),
                                static_cast<uint32_t>(Agent.GetSerialNumberActualSize()));
}

// Judges outside mass production, where a stored on-line mode counts if the body permits it.
std::optional<SettingRefusal> JudgeConfiguration(const C_WriterProcess::tagConfigurationFile& File,
                                                 const C_WriterDaughterBoardInfo& Body) {
    return JudgeConfiguration(File, Body, 0);
}

std::optional<SettingRefusal> JudgeConfiguration(const C_WriterProcess::tagConfigurationFile& File,
                                                 const C_WriterDaughterBoardInfo& Body,
                                                 int32_t bMassProduction) {
    // Load() gets a bare pointer without a length, so the record's full size has to be made sure
    // of before it is called.
    if (File.content.size() < tagWriterConfiguration::kSize) {
        return Refuse("Configuration Record", "cut short");
    }
    const tagWriterConfiguration r = tagWriterConfiguration::Load(File.content.data());
    const C_WriterProcess::ConfigurationLayout& layout = File.layout;

    // The stored range, before any stand-alone program offset.
    if (r.dwStartAddress > r.dwEndAddress) {
        return Refuse("Start Address", Hex(r.dwStartAddress));
    }
    // The end address is inclusive. The start needs no check of its own against the code size, as
    // it is not above the end by now.
    if (Body.GetCodeSize() == 0 || r.dwEndAddress > Body.GetCodeSize() - 1) {
        return Refuse("End Address", Hex(r.dwEndAddress));
    }

    // Decides which of the later settings are judged. In mass production this is false, so the
    // serials of an on-line configuration are checked there, though they are passed over in the
    // main window.
    const bool online = RunsOnline(r.byOnlineMode, Body, bMassProduction);
    // Serials that would not be used are not judged: the switch has to be 1, and the stored serial
    // data has to hold at least one number of the given length.
    const bool serialsTaken = r.bySerialNumber == 1 && r.bySerialLength != 0 &&
                              layout.qwSerialSize >= r.bySerialLength && SerialNumbersStay(Body, online);
    if (serialsTaken) {
        if (auto refusal =
                JudgeSerialPlacement(Body, r.dwSerialStartAddress, r.bySerialLength, r.bySerialActualSize)) {
            return refusal;
        }
    }
    // The stored A/D trim values matter only for a body that lets them be set up.
    if (r.byADTrim == 1 && Body.GetADTrimValSetupEn() == 1) {
        if (auto refusal = JudgeADTrim(r, Body)) {
            return refusal;
        }
    }
    // A body that keeps the frequency fixed takes its own in place of the stored one.
    if (r.byOSCTrim != 0 && OffersOSCTrim(Body) && Body.GetEnableOSCTrimModifyFrequency() != 0) {
        // Without a tolerance there is no band, and any frequency is accepted. Both ends of the
        // band are allowed.
        if (const auto band = OSCTrimFrequencyBand(Body);
            band && (r.dwOSCTrimFrequency < band->lower || r.dwOSCTrimFrequency > band->upper)) {
            return Refuse("OSC Trim Frequency", Decimal(r.dwOSCTrimFrequency));
        }
    }
    // A time-out of 0 is refused only where the bridge would really stay switched on.
    if (r.byExtBridge == 1 && ExtBridgeStays(Body, online) && r.dwExtBridgeTimeout == 0) {
        return Refuse("Ext. Bridge Time-out", Decimal(r.dwExtBridgeTimeout));
    }
    // A file without program bytes keeps its stored checksum.
    const bool hasProgram = r.szFileName[0] != '\0' && layout.qwProgramSize > 0 &&
                            layout.qwProgramOffset + layout.qwProgramSize <= File.content.size();
    if (hasProgram) {
        const std::variant<uint32_t, SettingRefusal> expected =
            ExpectedChecksum(File.content.data() + layout.qwProgramOffset,
                             static_cast<size_t>(layout.qwProgramSize), r.bySecure != 0, Body);
        // A checksum that could not be worked out refuses the configuration too, so it does not
        // pass unchecked.
        if (const SettingRefusal* cannot = std::get_if<SettingRefusal>(&expected)) {
            return *cannot;
        }
        // The refusal alternative has already returned, so the variant holds the sum here and
        // std::get cannot throw.
        if (std::get<uint32_t>(expected) != r.dwFileCheckSum) {
            return Refuse("Checksum", Hex(r.dwFileCheckSum));
        }
    }
    return std::nullopt;
}

void FitSettingsToBody(C_FusewrightAgent& Agent, const C_WriterDaughterBoardInfo& Body,
                       int32_t bMassProduction) {
    engine::Log("=> engine::FitSettingsToBody(), bMassProduction = %d", bMassProduction);
    // The mass-production program takes the set-up off-line; the main window takes a body that
    // forbids on-line mode off-line itself, with its message, so here that body only counts as
    // off-line.
    if (bMassProduction != 0 && Agent.GetOnlineModeEnable() != 0) {
        Agent.SetOnlineModeEnable(0);
    }
    // Worked out once, after the switch above, and used for the bridge decision below.
    const bool online = RunsOnline(Agent.GetOnlineModeEnable(), Body, bMassProduction);
    if (Agent.GetEraseAction() != 0 && Body.GetSupportErase() == 0) {
        Agent.SetEraseAction(0);
    }
    if (Agent.GetExtBridgeAction() != 0 && !ExtBridgeStays(Body, online)) {
        Agent.SetExtBridgeAction(0);
    }
    if (Agent.GetSecureAction() != 0 && Body.GetSecurityEnable() == 0) {
        Agent.SetSecureAction(0);
    }
    // Only missing support clears the serials; on-line mode alone leaves them in the agent.
    if (Agent.GetSerialNumberAction() != 0 && Body.GetSupportSerialNumber() == 0) {
        // The limit goes with them, unless the body counts programs of its own.
        Agent.SetSerialNumber(0, 0, 0, 0, 0, TextList(), 0, 0);
        if (Body.GetProgramLimit() != 1) {
            Agent.SetProgramTimeLimit(0, 0);
        }
    }
    if (Agent.GetOSCTrimAction() != 0 && OffersOSCTrim(Body) && Body.GetEnableOSCTrimModifyFrequency() == 0) {
        // The body's own frequency replaces the chosen one, while the percentages are kept.
        // JudgeConfiguration() skips its frequency check for the same bodies.
        Agent.SetOSCTrim(Body.GetOSCTrimFrequency(), Agent.GetOSCTrimPercentPositive(),
                         Agent.GetOSCTrimPercentNegative(), 1);
    }
    engine::Log("<= engine::FitSettingsToBody()");
}

// The tolerance counts in thousandths. A nominal 8000000 with tolerance 25 gives 7800000 to
// 8200000.
std::optional<FrequencyBand> OSCTrimFrequencyBand(const C_WriterDaughterBoardInfo& Body) {
    const uint32_t tolerance = Body.GetModifyFrequencyToleranceRate();
    if (tolerance == 0) {
        return std::nullopt;
    }
    // 64 bits are needed for the products: 8000000 * 1025 is already beyond 32 bits.
    const uint64_t nominal = Body.GetOSCTrimFrequency();
    // Capping the tolerance at 1000 keeps the subtraction from going below 0, so the lower end is
    // 0 from there on.
    return FrequencyBand{nominal * (1000 - std::min<uint32_t>(tolerance, 1000)) / 1000,
                         nominal * (1000 + tolerance) / 1000};
}

int ADTrimClockChoices(const C_WriterDaughterBoardInfo& Body, ADTrimClock Clock) {
    const std::vector<tagBodyClockEntry>* list = nullptr;
    switch (Clock) {
        case ADTrimClock::kInternal:
            list = &Body.GetInternalClockList();
            break;
        case ADTrimClock::kSHCKL:
            list = &Body.GetSHCKLClockList();
            break;
        case ADTrimClock::kADCLK:
            list = &Body.GetADCLKClockList();
            break;
    }
    // The enum value is the index into the fixed table, so the enumerators and that table have to
    // stay in the same order.
    return list != nullptr && !list->empty() ? static_cast<int>(list->size())
                                             : kADTrimFixedClockChoices[static_cast<int>(Clock)];
}

// Takes the bytes by value, so reversing them and setting the security bit change only this copy.
uint32_t PartFileSum(std::vector<uint8_t> Bytes, const C_WriterDaughterBoardInfo* Body,
                     int32_t bReverseBits) {
    // Reversal comes before the security bit, as the bit position refers to the reversed image.
    // The other way round, bit 0 would end up as bit 7.
    if (bReverseBits != 0) {
        foundation::ReverseBitOrder(Bytes.data(), Bytes.data(), Bytes.size());
    }
    // An image too short to reach the security address is summed without that change.
    if (!Bytes.empty() && Body != nullptr && Body->GetSecurityEnable() != 0 &&
        Body->GetSecurityAddress() < Bytes.size()) {
        uint8_t& security = Bytes[Body->GetSecurityAddress()];
        const uint8_t bit = Body->GetSecurityBitPos();
        // Position 8 sets the whole byte, 0 to 7 set one bit, so bit 3 turns 0x10 into 0x18.
        // Higher positions change nothing.
        if (bit == 8) {
            security = 0xFF;
        } else if (bit < 8) {
            security = static_cast<uint8_t>(security | (1u << bit));
        }
    }
    // Without a body the size is 0 and so is the sum. Bytes beyond the body's memory are not
    // counted, and a shorter image is not filled up.
    const size_t codeSize = Body != nullptr ? Body->GetCodeSize() : 0;
    uint32_t sum = 0;
    for (size_t i = 0; i < codeSize && i < Bytes.size(); ++i) {
        sum += Bytes[i];
    }
    return sum;
}

}  // namespace engine
