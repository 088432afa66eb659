/*
 * Turns files and body descriptions into the data a writer works with: serial number lists, part
 * images, package header records, checksums and address ranges. Loaders go through the common
 * helper for hex parsing and decoding, and the agent supplies the current body and receives a
 * loaded header record. Serial numbers travel between text and bytes through a pair of converters
 * that share one digit-order rule. The range getters walk a section's actions by name and append
 * to the caller's list without emptying it first. File loaders set a failure result or a zero size
 * first and change it only once the work has succeeded.
 */
#include "engine/WriterProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/FusewrightCommon.h"
#include "engine/PackageHeaderTag.h"
#include "engine/ResultCodes.h"
#include "engine/WriterAction.h"
#include "engine/WriterDaughterBoardInfo.h"
#include "foundation/common/FileHelpers.h"
#include "platform/base/HexDigits.h"

namespace {

using device::ExitLog;

// One or more hexadecimal digits and nothing else.
bool IsHexText(const std::string& text) {
    // Without this test the loop below would run zero times and accept an empty text.
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (base::HexDigitValue(c) < 0) {
            return false;
        }
    }
    return true;
}

// A decimal line the way strtol reads it with base 10 (leading blanks and a sign allowed, no
// digits give 0), saturated to 32 bits like the 32-bit long of the lists' home platform.
int32_t DecimalLine(const std::string& text) {
    // strtoll itself saturates at the 64-bit limits, so even a number with dozens of digits still
    // lands on the right side of the clamps below.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// A power of two has one bit set, so subtracting 1 clears it and fills the bits below: 8 & 7 is 0,
// while 6 & 5 is 4. The sign test is needed because 0 and the lowest negative value would also
// pass the mask.
bool IsPowerOfTwo(int32_t value) {
    return value > 0 && (value & (value - 1)) == 0;
}

// The whole file; false when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
    // Binary mode keeps bytes such as 0x0D 0x0A as they are. An empty file counts as read and
    // leaves the vector empty.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

constexpr char kCheckBodyID[] = "C_WriterActionCheckBodyID";
constexpr char kQuickBlankCheck[] = "C_WriterActionQuickBlankCheck";
constexpr char kProgramOTP[] = "C_WriterActionProgramOTP";
constexpr char kQuickSecureCheck[] = "C_WriterActionQuickSecureCheck";

// The actions of one section that report the name, in list order.
template <typename F>
void ForEachAction(C_WriterDaughterBoardInfo* body, BodyActionSection section, const char* name, F visit) {
    // No body means no actions: the visitor is not called and the caller's list stays as it was.
    if (body == nullptr) {
        return;
    }
    WriterActionList& list = body->GetActionList(section);
    for (int i = 0; i < list.GetCount(); ++i) {
        const C_WriterAction* action = list.GetAt(i);
        // The visitor runs only on an exact name match. Its false ends the whole walk, so a
        // visitor that merely wants to skip an action must return true.
        if (action != nullptr && std::strcmp(action->GetActionName(), name) == 0 && !visit(*action)) {
            return;
        }
    }
}

// Appends the range of start and length clipped to the window; false (the walk stops) when the
// range lies wholly outside it. Signed like the addresses of the body files, in 64 bits so that
// no end wraps.
bool AppendClipped(uint32_t start, uint32_t length, uint32_t windowStart, uint32_t windowEnd,
                   C_CLElementArray<tagProgramAddressInfo>& list) {
    // Both ends are inclusive, hence the minus 1. Start 0x100 with length 0x80 ends at 0x17F, and
    // a window of 0x140 to 0x1FF clips it to 0x140 to 0x17F. Through the signed cast a start of
    // 0xFFFFFFF0 counts as -16 and sorts below 0.
    const int64_t s = static_cast<int32_t>(start);
    const int64_t e = s + static_cast<int64_t>(length) - 1;
    const int64_t lo = static_cast<int32_t>(windowStart);
    const int64_t hi = static_cast<int32_t>(windowEnd);
    if (s > hi || e < lo) {
        return false;
    }
    list.Add({static_cast<uint32_t>(std::max(s, lo)), static_cast<uint32_t>(std::min(e, hi))});
    return true;
}

// The program-OTP actions carry the start as their third number and the length as their second;
// with needFlag only those whose fourth number is 1 count.
constexpr int kProgramOTPStart = 2;
constexpr int kProgramOTPFlag = 3;

// The clipped ranges of a section's actions of one name, the start at startIndex and the length
// after it or (program OTP) before it.
void CollectClipped(C_WriterDaughterBoardInfo* body, BodyActionSection section, const char* name,
                    int startIndex, int lengthIndex, bool needFlag, uint32_t Start, uint32_t End,
                    C_CLElementArray<tagProgramAddressInfo>& List) {
    // An action without the flag returns true here and is passed over, with the walk going on. A
    // counted action that lies outside the window returns false and ends the walk, so later
    // actions are not collected even if they would fit. The order of actions in the section
    // therefore matters.
    ForEachAction(body, section, name, [&](const C_WriterAction& action) {
        return (needFlag && action.GetParameter(kProgramOTPFlag) != 1) ||
               AppendClipped(action.GetParameter(startIndex), action.GetParameter(lengthIndex), Start, End,
                             List);
    });
}

// Serial numbers are texts most significant digit first and bytes least significant first: byte
// j of a serial of Length bytes is the digit pair at this position of its text.
size_t SerialDigitPair(uint32_t Length, uint32_t j) {
    // With Length 4, byte 0 is at text position 6, the last pair, and byte 3 is at position 0. j
    // must be below Length, or the unsigned subtraction wraps.
    return 2 * (static_cast<size_t>(Length) - 1 - j);
}

}  // namespace

// The order matters: clearing the record after the stamp would wipe the tag.
void InitPackageHeader(tagExtensionExportInfo& Record) {
    Record.fill(0);
    engine::StampPackageHeaderTag(Record.data());
}

// The pointers are only stored. The methods below use the agent and the common helper without a
// null test, so both must be valid before those methods are called.
C_WriterProcess::C_WriterProcess(C_USBWriterAgent* pWriterAgent, C_FusewrightAgent* pAgent,
                                 CFusewrightCommon* pCommon)
    : m_pWriterAgent(pWriterAgent), m_pAgent(pAgent), m_pCommon(pCommon) {}

// Expects five header lines (length in bytes, hex start address, serial type, actual size, hex
// version) and then one serial number per line. Header outputs are written as their lines are
// read, so after a failure they may hold values from the refused file; use them only when the
// result is kProcessOk.
uint32_t C_WriterProcess::LoadSerialNumberFile(const C_CLString& FilePath, int32_t* Length,
                                               uint32_t* StartAddress, int32_t* SerialType,
                                               int32_t* ActualSize, uint32_t* CSVVersion,
                                               TextList* SerialList, TextList* FailedList) {
    engine::Log("=> C_WriterProcess::LoadSerialNumberFile(), FilePath = %s", FilePath.c_str());
    // Starts as the failure code so that the early returns need not set it. The exit line captures
    // it by reference, which is why the final return assigns the success code instead of just
    // returning it.
    uint32_t dwRetVal = engine::kProcessSerialNumberFileLoadFailed;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::LoadSerialNumberFile(), dwRetVal = 0x%08X", dwRetVal); });
    // Cleared before the file is opened, so a failed load never leaves serial numbers of an
    // earlier file behind. FailedList can still be filled by a load that fails later.
    SerialList->RemoveAll();
    FailedList->RemoveAll();

    // The stream is a member, so state bits left by an earlier load, such as end of file, are
    // dropped before it is used again.
    m_TextFile.clear();
    m_TextFile.open(FilePath.c_str(), std::ios::in | std::ios::binary);
    if (!m_TextFile.is_open()) {
        return dwRetVal;
    }
    // Serial numbers gather here first; the caller's list receives them all at the end or none.
    TextList accepted;
    uint64_t acceptedCount = 0;
    bool refused = false;
    int32_t length = 0;
    std::string line;
    // A refused header stops the loop at once, so no serial number is measured against a bad
    // length.
    for (uint32_t lineNumber = 1; !refused && std::getline(m_TextFile, line); ++lineNumber) {
        // Binary mode leaves the carriage return of CRLF line ends in place, and it would make
        // IsHexText reject the line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        switch (lineNumber) {
            // The length is in bytes: 16 passes the power-of-two test, while 12, 0 and negative
            // values are refused. Text that is no number reads as 0 and is refused too.
            case 1:
                *Length = length = DecimalLine(line);
                // The length goes into 8-bit fields of the download; a larger one would also pad
                // every short serial number to an enormous text.
                refused = !IsPowerOfTwo(length) || length > kMaxSerialNumberLength;
                break;
            case 2:
                // A line that is not pure hex does not fail the load; the output keeps the value
                // the caller gave it.
                if (IsHexText(line)) {
                    *StartAddress = m_pCommon->String2Hex(C_CLString(line));
                }
                break;
            case 3:
                *SerialType = DecimalLine(line);
                break;
            case 4:
                *ActualSize = DecimalLine(line);
                // The actual size may equal the length but not exceed it: with length 16, a size
                // of 17 is refused.
                refused = *ActualSize > length;
                break;
            case 5:
                if (IsHexText(line)) {
                    *CSVVersion = m_pCommon->String2Hex(C_CLString(line));
                }
                break;
            default: {
                const size_t digits = 2 * static_cast<size_t>(length);
                // Rejected lines are reported in FailedList and do not fail the load. A blank line
                // counts as rejected, because IsHexText refuses empty text.
                if (!IsHexText(line) || line.size() > digits) {
                    FailedList->Add(C_CLString(line));
                    break;
                }
                // Counts past the budget as well, so that the check after the loop sees the true
                // total.
                ++acceptedCount;
                // Past the budget the file is refused anyway; the rest is only read for the
                // rejected lines.
                if (acceptedCount * digits <= kSerialNumberDigitBudget) {
                    // Padding goes on the left, the most significant end, so the value is
                    // unchanged: with length 4, "1234" becomes "00001234". HexListToBytes relies
                    // on this full width.
                    accepted.Add(C_CLString(std::string(digits - line.size(), '0') + line));
                }
                break;
            }
        }
    }
    // A normal end of file sets the end and fail bits but not the bad bit, so only a real read
    // error is caught here.
    const bool readFailed = m_TextFile.bad();
    m_TextFile.close();
    // The budget counts hex digits: 1000 serial numbers of 16 bytes use 32000. A negative length
    // would turn huge in the unsigned cast, but it has been refused already and the product is
    // then not evaluated.
    if (refused || readFailed ||
        acceptedCount * 2 * static_cast<uint64_t>(length) > kSerialNumberDigitBudget) {
        return dwRetVal;
    }
    *SerialList = std::move(accepted);
    return dwRetVal = engine::kProcessOk;
}

// The caller owns the returned buffer. Null with a size of 0 means failure, while an empty file
// gives a non-null buffer with a size of 0.
std::unique_ptr<uint8_t[]> C_WriterProcess::LoadPartFile(const C_CLString& FilePath, uint32_t* Size) {
    engine::Log("=> C_WriterProcess::LoadPartFile(), FilePath = %s", FilePath.c_str());
    *Size = 0;
    const ExitLog exitLine([&] { engine::Log("<= C_WriterProcess::LoadPartFile(), Size = 0x%08X", *Size); });
    if (FilePath.empty() || !foundation::FileExists(FilePath.c_str())) {
        return nullptr;
    }
    C_CLString plainPath;
    uint32_t isHDBFile = 0;
    uint32_t isFusewrightHDBFile = 0;
    m_pCommon->GetFusewrightHDBDecodeFile(FilePath, &plainPath, &isHDBFile, nullptr, &isFusewrightHDBFile);
    // The path comparison protects the input: the decoded copy is deleted below, and without this
    // test a decoder that handed back the same path would cost the user the original file.
    const bool decoded = (isHDBFile != 0 || isFusewrightHDBFile != 0) && plainPath != FilePath;
    std::vector<uint8_t> bytes;
    const bool read = ReadWholeFile(decoded ? plainPath.c_str() : FilePath.c_str(), bytes);
    if (decoded) {
        // The decoded copy is temporary and goes away whether or not the read worked.
        std::remove(plainPath.c_str());
    }
    // The size is reported in 32 bits, so a larger file is refused rather than truncated.
    if (!read || bytes.size() > UINT32_MAX) {
        return nullptr;
    }
    auto buffer = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    *Size = static_cast<uint32_t>(bytes.size());
    return buffer;
}

// Returns 0 on each path; the answer is in *Sum, which stays 0 when the file cannot be loaded or
// there is no body to give a code size.
uint32_t C_WriterProcess::GetPartFileChecksum(const C_CLString& FilePath, uint32_t* Sum) {
    engine::Log("=> C_WriterProcess::GetPartFileChecksum(), FilePath = %s", FilePath.c_str());
    *Sum = 0;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::GetPartFileChecksum(), Sum = 0x%08X", *Sum); });
    const C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    uint32_t size = 0;
    const std::unique_ptr<uint8_t[]> buffer = LoadPartFile(FilePath, &size);
    if (buffer == nullptr) {
        return 0;
    }
    const uint32_t codeSize = body != nullptr ? body->GetCodeSize() : 0;
    // The address must lie inside the loaded bytes, since it is used as an index into them.
    if (size != 0 && body != nullptr && body->GetSecurityEnable() != 0 && body->GetSecurityAddress() < size) {
        // The sum is taken as if the security bit were set. Position 8 means the whole byte, a
        // position of 3 sets 0x08, and a higher value than 8 changes nothing. Only the buffer in
        // memory is altered, not the file.
        uint8_t& security = buffer[body->GetSecurityAddress()];
        const uint8_t bit = body->GetSecurityBitPos();
        if (bit == 8) {
            security = 0xFF;
        } else if (bit < 8) {
            security = static_cast<uint8_t>(security | (1u << bit));
        }
    }
    // Adds bytes up to the code size or the end of the file, whichever comes first, and wraps at
    // 32 bits. Bytes 0x01 and 0xFF give 0x100.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < codeSize && i < size; ++i) {
        sum += buffer[i];
    }
    *Sum = sum;
    return 0;
}

uint32_t C_WriterProcess::BytesToHexList(const uint8_t* Data, uint32_t Size, uint32_t Length,
                                         TextList& List) {
    engine::Log("=> C_WriterProcess::BytesToHexList(), Size = 0x%08X, Length = 0x%08X", Size, Length);
    List.RemoveAll();
    // Only whole serial numbers are converted: 10 bytes with length 4 give two, and the last 2
    // bytes are ignored. The length test also prevents a division by zero.
    const uint32_t count = Length != 0 && Data != nullptr ? Size / Length : 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* serial = Data + static_cast<size_t>(k) * Length;
        std::string text(2 * static_cast<size_t>(Length), '0');
        // Bytes 34 12 00 00 become the text "00001234".
        for (uint32_t j = 0; j < Length; ++j) {
            base::ByteToHex(serial[j], &text[SerialDigitPair(Length, j)]);
        }
        List.Add(C_CLString(std::move(text)));
    }
    engine::Log("<= C_WriterProcess::BytesToHexList(), Count = %u", count);
    return 0;
}

// The reverse of BytesToHexList. The result is null with a size of 0 when the list is empty, the
// length is 0, the total exceeds 32 bits or a text has the wrong width. The size is set only after
// the last text is converted.
std::unique_ptr<uint8_t[]> C_WriterProcess::HexListToBytes(const TextList& List, uint32_t Length,
                                                           uint32_t* Size) {
    engine::Log("=> C_WriterProcess::HexListToBytes(), Count = %d, Length = 0x%08X", List.GetCount(), Length);
    *Size = 0;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::HexListToBytes(), Size = 0x%08X", *Size); });
    // Multiplied in 64 bits so that an oversized total is noticed instead of wrapping to a small
    // buffer.
    const uint64_t total = static_cast<uint64_t>(List.GetCount()) * Length;
    if (total == 0 || total > UINT32_MAX) {
        return nullptr;
    }
    const size_t digits = 2 * static_cast<size_t>(Length);
    auto buffer = std::make_unique<uint8_t[]>(total);
    for (int k = 0; k < List.GetCount(); ++k) {
        const C_CLString text = List.GetAt(k);
        // One text of the wrong width fails the whole list. The digit positions read below depend
        // on this check.
        if (text.size() != digits) {
            return nullptr;
        }
        uint8_t* serial = buffer.get() + static_cast<size_t>(k) * Length;
        for (uint32_t j = 0; j < Length; ++j) {
            const size_t at = SerialDigitPair(Length, j);
            const int high = base::HexDigitValue(text[at]);
            const int low = base::HexDigitValue(text[at + 1]);
            // A pair with a non-hex character gives byte 0 and does not fail the conversion.
            // Otherwise digits 1 and A combine as 1 << 4 | 10, which is 0x1A.
            serial[j] = high < 0 || low < 0 ? 0 : static_cast<uint8_t>(high << 4 | low);
        }
    }
    *Size = static_cast<uint32_t>(total);
    return buffer;
}

uint32_t C_WriterProcess::WritePackageHeaderFile(const C_CLString& FilePath) {
    engine::Log("=> C_WriterProcess::WritePackageHeaderFile(), FilePath = %s", FilePath.c_str());
    tagExtensionExportInfo record;
    InitPackageHeader(record);
    // Must follow InitPackageHeader, which zeroes the whole record and would clear these flags
    // again.
    for (uint32_t i = 0; i < kExtensionExportInfoFlagCount; ++i) {
        record[kExtensionExportInfoFlagOffset + i] = 1;
    }
    // Any earlier file goes first, so none of its bytes can remain in the new one.
    std::remove(FilePath.c_str());
    m_pCommon->WriteBufferToFile(FilePath, record.data(), static_cast<uint32_t>(record.size()));
    engine::Log("<= C_WriterProcess::WritePackageHeaderFile(), dwRetVal = 0x%08X", 0u);
    return 0;
}

uint32_t C_WriterProcess::LoadPackageHeaderFile(const C_CLString& FilePath) {
    engine::Log("=> C_WriterProcess::LoadPackageHeaderFile(), FilePath = %s", FilePath.c_str());
    uint32_t dwRetVal = engine::kProcessConfigurationReadFailed;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::LoadPackageHeaderFile(), dwRetVal = 0x%08X", dwRetVal); });
    // Zeroed first, so bytes that the read does not fill are 0 when the record reaches the agent.
    // On a failed read the agent keeps the record it had.
    tagExtensionExportInfo record{};
    if (foundation::ReadFileHead(FilePath.c_str(), record.data(), static_cast<uint32_t>(record.size())) ==
        0) {
        return dwRetVal;
    }
    m_pAgent->SetExtensionExportInfo(record);
    return dwRetVal = engine::kProcessOk;
}

int32_t C_WriterProcess::GetCheckIDInfo(C_WriterDaughterBoardInfo* body,
                                        C_CLElementArray<tagCheckIDInfo>& List, uint32_t* ExtraValue) {
    engine::Log("=> C_WriterProcess::GetCheckIDInfo()");
    // Each matching action adds its first two numbers as an entry. ExtraValue is overwritten each
    // time, so the last match decides it, and without a match it keeps the caller's value.
    ForEachAction(body, BodyActionSection::OTPCheckID, kCheckBodyID, [&](const C_WriterAction& action) {
        List.Add({action.GetParameter(0), action.GetParameter(1)});
        *ExtraValue = action.GetParameter(2);
        return true;
    });
    engine::Log("<= C_WriterProcess::GetCheckIDInfo(), Count = %d", List.GetCount());
    return 1;
}

int32_t C_WriterProcess::GetQuickBlankCheckInfo(uint32_t Start, uint32_t End, C_WriterDaughterBoardInfo* body,
                                                C_CLElementArray<tagProgramAddressInfo>& List) {
    engine::Log("=> C_WriterProcess::GetQuickBlankCheckInfo(), Start = 0x%08X, End = 0x%08X", Start, End);
    // These actions carry the start first and the length second, unlike the program-OTP ones.
    CollectClipped(body, BodyActionSection::QuickOTPBlankCheck, kQuickBlankCheck, 0, 1, false, Start, End,
                   List);
    engine::Log("<= C_WriterProcess::GetQuickBlankCheckInfo(), Count = %d", List.GetCount());
    return 1;
}

int32_t C_WriterProcess::GetProgramOTPInfo(uint32_t Start, uint32_t End, C_WriterDaughterBoardInfo* body,
                                           C_CLElementArray<tagProgramAddressInfo>& List) {
    engine::Log("=> C_WriterProcess::GetProgramOTPInfo(), Start = 0x%08X, End = 0x%08X", Start, End);
    // Asks for the flag, so actions whose fourth number is not 1 are left out.
    CollectClipped(body, BodyActionSection::OTPProgram, kProgramOTP, kProgramOTPStart, 1, true, Start, End,
                   List);
    engine::Log("<= C_WriterProcess::GetProgramOTPInfo(), Count = %d", List.GetCount());
    return 1;
}

int32_t C_WriterProcess::GetProgramOTPInfoInRange(uint32_t Start, uint32_t End,
                                                  C_WriterDaughterBoardInfo* body,
                                                  C_CLElementArray<tagProgramAddressInfo>& List,
                                                  int32_t bSecondGeneration) {
    engine::Log(
        "=> C_WriterProcess::GetProgramOTPInfoInRange(), Start = 0x%08X, End = 0x%08X, "
        "bSecondGeneration = %d",
        Start, End, bSecondGeneration);
    // Differs from GetProgramOTPInfo in two ways: the section depends on the generation, and the
    // flag is ignored, so the same body can yield more ranges here.
    const BodyActionSection section =
        bSecondGeneration != 0 ? BodyActionSection::OTPS2Program : BodyActionSection::OTPProgram;
    CollectClipped(body, section, kProgramOTP, kProgramOTPStart, 1, false, Start, End, List);
    engine::Log("<= C_WriterProcess::GetProgramOTPInfoInRange(), Count = %d", List.GetCount());
    return 1;
}

int32_t C_WriterProcess::GetQuickSecureCheckInfo(C_WriterDaughterBoardInfo* body,
                                                 C_CLElementArray<tagProgramAddressInfo>& List) {
    engine::Log("=> C_WriterProcess::GetQuickSecureCheckInfo()");
    ForEachAction(body, BodyActionSection::OTPSecurityCheck, kQuickSecureCheck,
                  [&](const C_WriterAction& action) {
                      const uint32_t start = action.GetParameter(0);
                      // There is no window here, so ranges are added unclipped and none of them
                      // stops the walk. The end is inclusive: start 0x1000 with length 0x200 gives
                      // 0x11FF.
                      List.Add({start, start + action.GetParameter(1) - 1});
                      return true;
                  });
    engine::Log("<= C_WriterProcess::GetQuickSecureCheckInfo(), Count = %d", List.GetCount());
    return 1;
}
