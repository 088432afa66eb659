/*
 * Finds the one attached writer, tells what state it is in, reads and writes its flash areas and
 * its ID, and prepares data for programming: part file bytes and sums, serial number lists,
 * package header files and address ranges from body action lists. Device calls go through
 * m_pWriterAgent; m_pAgent supplies the expected firmware version, the sector offset and the body,
 * and receives a loaded package header. The methods ending in OfWriter look the writer up anew and
 * hand its serial to the area methods, while IdentifyWriter keeps the serial in m_WriterSerial.
 * ExitLog objects log the final values on the way out.
 */
#include "engine/process/WriterProcess.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/actions/WriterAction.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/ConfigurationRules.h"
#include "engine/process/PackageHeaderTag.h"
#include "engine/process/WriterIdentification.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/SumRV.h"
#include "foundation/common/TextHelpers.h"
#include "platform/TempDir.h"
#include "platform/TextFile.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/FdInputBuffer.h"
#include "platform/base/HexDigits.h"
#include "platform/base/RegularFile.h"

namespace {

using device::ExitLog;

// One or more hexadecimal digits and nothing else.
bool IsHexText(const std::string& text) {
    // The loop below tests no character of an empty text and would let it pass, so it is refused
    // here.
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        // A sign, a space or a prefix fails the whole text: "0x1F" is refused at the x.
        if (base::HexDigitValue(c) < 0) {
            return false;
        }
    }
    return true;
}

// A decimal line the way strtol reads it with base 10, saturated to 32 bits like the 32-bit long
// of the lists' home platform.
int32_t DecimalLine(const std::string& text) {
    return foundation::DecimalToInt(text.c_str());
}

// A power of two has one bit set, so clearing its lowest set bit leaves 0: 16 & 15 is 0, while 12
// & 11 is 8. Testing value > 0 first keeps out zero and the negative values, for the smallest of
// which value - 1 would overflow.
bool IsPowerOfTwo(int32_t value) {
    return value > 0 && (value & (value - 1)) == 0;
}

// What ReadBoundedLine came to. End means nothing was left to read; an empty line in the middle of
// a list is a Line with an empty text.
enum class LineRead { Line, End, TooLong, Failed };

// One line of at most maxLength characters, its line end ("\n" or "\r\n") removed. A longer
// line is TooLong as soon as maxLength + 2 of its characters are in: no line is held whole.
LineRead ReadBoundedLine(std::istream& in, std::string& line, size_t maxLength) {
    line.clear();
    // Room for the characters, a '\r', one more to show a longer line and the terminator.
    std::vector<char> buffer(maxLength + 4);
    // getline stores at most one character less than the buffer has and sets failbit when the line
    // is longer. With maxLength 4 the buffer has 8 places and 7 characters fit: "ABCD" with a '\r'
    // passes, "ABCDE" is caught by the length test at the end, and a line of 8 characters fails
    // here.
    in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<size_t>(in.gcount());
    // fail() is true for a broken stream as well, so this test has to come first; otherwise a read
    // error would be reported as End or TooLong.
    if (in.bad()) {
        return LineRead::Failed;
    }
    if (in.fail()) {
        // Nothing at all at the end of the file; otherwise the buffer filled up before the line end.
        return got == 0 && in.eof() ? LineRead::End : LineRead::TooLong;
    }
    // A last line without a line end sets eofbit and has no '\n' to subtract. A last line that
    // does end in '\n' leaves eofbit clear, because getline stops at the delimiter without looking
    // further; the next call then returns End.
    line.assign(buffer.data(), in.eof() ? got : got - 1);  // the '\n' counts in gcount
    // The '\r' goes before the length is judged, so a line of exactly maxLength characters passes
    // with either line end.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line.size() > maxLength ? LineRead::TooLong : LineRead::Line;
}

// The whole file; false when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
    return platform::ReadBinaryFile(path, out) == platform::ReadStatus::Ok;
}

// The names are compared exactly, letter case included, with what GetActionName returns.
constexpr char kCheckBodyID[] = "C_WriterActionCheckBodyID";
constexpr char kQuickBlankCheck[] = "C_WriterActionQuickBlankCheck";
constexpr char kProgramOTP[] = "C_WriterActionProgramOTP";
constexpr char kQuickSecureCheck[] = "C_WriterActionQuickSecureCheck";

// The actions of one section that report the name, in list order.
template <typename F>
void ForEachAction(C_WriterDaughterBoardInfo* body, BodyActionSection section, const char* name, F visit) {
    // Without a body there is nothing to visit, so the collectors below leave their list as it
    // was.
    if (body == nullptr) {
        return;
    }
    WriterActionList& list = body->GetActionList(section);
    for (int i = 0; i < list.GetCount(); ++i) {
        const C_WriterAction* action = list.GetAt(i);
        // visit returns true to go on and false to end the walk. Null entries and actions of
        // another name are passed over without ending it.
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
    // An address from 0x80000000 up turns negative here: 0xFFFFFFF0 becomes -16 and sorts below 0.
    // The window's bounds are converted the same way, so all comparisons share one order.
    const int64_t s = static_cast<int32_t>(start);
    // The end is inclusive: start 0x100 with length 0x40 ends at 0x13F.
    const int64_t e = s + static_cast<int64_t>(length) - 1;
    const int64_t lo = static_cast<int32_t>(windowStart);
    const int64_t hi = static_cast<int32_t>(windowEnd);
    if (s > hi || e < lo) {
        return false;
    }
    // Both ends are inclusive. The range 0x100 to 0x13F in a window of 0x120 to 0x1FF is added as
    // 0x120 to 0x13F. The casts bring negative values back to their original 32-bit addresses.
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
    // The order of the two conditions matters. An action without the wanted flag makes the first
    // one true, so it is skipped and the walk goes on, wherever its range lies. For the others the
    // result of AppendClipped decides, and the first range outside the window ends the walk.
    ForEachAction(body, section, name, [&](const C_WriterAction& action) {
        return (needFlag && action.GetParameter(kProgramOTPFlag) != 1) ||
               AppendClipped(action.GetParameter(startIndex), action.GetParameter(lengthIndex), Start, End,
                             List);
    });
}

// The identification of a writer: the probe it answers unless it runs its boot loader, the status
// word with the power-key bit, the identification block with its tag, firmware version and model.
constexpr int32_t kIdentifyOpcode = 0xF8;
constexpr int32_t kIdentifySubCode = 0x15;
// Memory types for the agent's memory calls. The block erase takes kMemoryFlash with
// kUserAreaBlockAddress, while the area reads and writes take kMemoryFlashSectors with a sector
// number.
constexpr int32_t kMemoryRegisters = 3;
constexpr int32_t kMemoryFlash = 6;
constexpr int32_t kMemoryIdentification = 0x77;
constexpr int32_t kMemoryFlashSectors = 0x83;
constexpr uint32_t kStatusWordAddress = 0xB1007FFC;
// Bit 1 of the first status byte: 0x06 has it set, 0x05 has not.
constexpr uint8_t kStatusPowerKey = 0x02;
constexpr size_t kIdentificationSize = tagWriterIdentification::kSize;
constexpr uint32_t kAreaTimeOut = 3;  // seconds
constexpr uint16_t kAreaTries = 20;
constexpr uint16_t kAreaSleep = 250;  // milliseconds
constexpr uint16_t kProbeTries = 8;
constexpr uint16_t kProbeSleep = 200;

// The model value of each model code the writer reports; the first match counts.
struct ModelEntry {
    uint8_t code;
    uint32_t value;
};
// Several codes map to 0, and a code that is not listed leaves the model value at 0 too, so 0 does
// not tell whether the code was found. Code 0x20 gives 4 and 0x21 gives 2.
constexpr ModelEntry kWriterModelTable[] = {
    {0x00, 0}, {0x01, 0}, {0x10, 0x10}, {0x12, 0}, {0x20, 4}, {0x21, 2}, {0xFF, 0},
};

// A writer ID of 32 bytes all 0x00 or all 0xFF is no ID.
bool IsBlankWriterID(const uint8_t* id) {
    // The 0xFF case also covers a read that brought nothing, because the read buffers are filled
    // with 0xFF beforehand. One byte that differs from the rest is enough to make the field count
    // as an ID.
    const auto all = [id](uint8_t value) {
        return std::all_of(id, id + C_WriterProcess::kWriterIDSize,
                           [value](uint8_t b) { return b == value; });
    };
    return all(0x00) || all(0xFF);
}

// Serial numbers are texts most significant digit first and bytes least significant first: byte
// j of a serial of Length bytes is the digit pair at this position of its text.
size_t SerialDigitPair(uint32_t Length, uint32_t j) {
    // With Length 4, byte 0 comes from text position 6 and byte 3 from position 0, so the text
    // 11223344 stands for the bytes 44 33 22 11. j must be below Length, or the unsigned
    // subtraction wraps.
    return 2 * (static_cast<size_t>(Length) - 1 - j);
}

}  // namespace

void InitPackageHeader(tagExtensionExportInfo& Record) {
    // Clearing comes before the tag is stamped; the other way round it would wipe the tag.
    Record.fill(0);
    engine::StampPackageHeaderTag(Record.data());
}

// The methods use all three pointers without a null test, so they must point to live objects for
// as long as this one is used.
C_WriterProcess::C_WriterProcess(C_USBWriterAgent* pWriterAgent, C_FusewrightAgent* pAgent,
                                 CFusewrightCommon* pCommon)
    : m_pWriterAgent(pWriterAgent), m_pAgent(pAgent), m_pCommon(pCommon) {
    engine::Logger();
}

// Succeeds when exactly one writer is attached and it has a serial. Count is set in either case,
// so a caller can tell no writer from several. DeviceInfo is assigned only once the count is 1 and
// can then still be null. Serial is empty on failure.
bool C_WriterProcess::SoleWriter(int32_t& Count, I_QVUsbDeviceInfo*& DeviceInfo, C_CLString& Serial) {
    Serial.clear();
    m_pWriterAgent->SetFusewrightVidPid();
    Count = m_pWriterAgent->GetFusewrightDeviceCount();
    if (Count != 1) {
        return false;
    }
    DeviceInfo = m_pWriterAgent->USB_GetFusewrightDeviceInfo(0);
    // The writer may have gone between the count and the look-up.
    const char* serial = DeviceInfo != nullptr ? DeviceInfo->GetSerialNumber() : nullptr;
    if (serial == nullptr) {
        return false;
    }
    Serial = serial;
    return true;
}

bool C_WriterProcess::SoleWriter(C_CLString& Serial) {
    int32_t count = 0;
    I_QVUsbDeviceInfo* info = nullptr;
    return SoleWriter(count, info, Serial);
}

// Goes through the stages in order: count, probe, status word, identification block. The first
// stage that settles the state ends the method, so the later accesses are made only to a writer
// that answered the earlier ones. A failed status read returns kWriterNotOne although Count is 1,
// so Count and the state have to be read together.
int32_t C_WriterProcess::IdentifyWriter(int32_t& Count, I_QVUsbDeviceInfo*& DeviceInfo,
                                        uint32_t& ModelValue) {
    engine::Log("=> C_WriterProcess::IdentifyWriter()");
    int32_t i32State = kWriterNotOne;
    // The values are captured by reference and logged as they stand on the way out. That is why
    // the returns below assign to i32State first: a plain return of another constant would leave
    // the older state in the log line.
    const ExitLog exitLine([&] {
        engine::Log(
            "<= C_WriterProcess::IdentifyWriter(), i32State = %d, i32Count = %d, dwModelValue = 0x%08X",
            i32State, Count, ModelValue);
    });
    ModelValue = 0;
    if (!SoleWriter(Count, DeviceInfo, m_WriterSerial)) {
        return i32State;
    }
    // Points into m_WriterSerial, so that member must not change while the calls below use the
    // pointer.
    const char* serial = m_WriterSerial.c_str();
    uint8_t probe[1] = {};
    // The size after the buffer is 0: just the result of the command is used. Any nonzero result
    // is taken as a writer that runs its boot loader.
    if (m_pWriterAgent->FusewrightVendorCommand(serial, kIdentifyOpcode, kIdentifySubCode, 0, 0, probe, 0,
                                                kAreaTimeOut, kProbeTries, kProbeSleep) != 0) {
        return i32State = kWriterInIspMode;
    }
    // Starting from 0xFF, the power-key bit counts as set unless the read replaces the byte.
    uint8_t status[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (m_pWriterAgent->FusewrightReadMemory(serial, kMemoryRegisters, kStatusWordAddress, status,
                                             sizeof status, kAreaTimeOut, kAreaTries, kAreaSleep) != 0) {
        return i32State = kWriterNotOne;
    }
    if ((status[0] & kStatusPowerKey) != 0) {
        return i32State = kWriterPowerKey;
    }
    // From here on the writer counts as ready. If the identification block cannot be read, that
    // state is returned with ModelValue 0; once it is read, ClassifyIdentification has the last
    // word.
    i32State = kWriterReady;
    std::array<uint8_t, kIdentificationSize> block{};
    if (m_pWriterAgent->FusewrightReadMemory(serial, kMemoryIdentification, 0, block.data(),
                                             static_cast<uint32_t>(block.size()), kAreaTimeOut, kAreaTries,
                                             kAreaSleep) != 0) {
        return i32State;
    }
    return i32State = ClassifyIdentification(block.data(), block.size(), m_pAgent->GetDFUFirmwareVersion(),
                                             ModelValue);
}

// Judges the bytes alone, without any device access. The firmware version must equal the expected
// one exactly, so an older and a newer version both give kWriterNeedsFirmware. ModelValue can be
// other than 0 only together with kWriterReady.
int32_t C_WriterProcess::ClassifyIdentification(const uint8_t* Block, size_t Size, uint16_t ExpectedFirmware,
                                                uint32_t& ModelValue) {
    ModelValue = 0;
    // Load reads up to byte 6, so 7 bytes are enough and a shorter block must not reach it.
    if (Block == nullptr || Size < tagWriterIdentification::kReadSize) {
        return kWriterNeedsFirmware;
    }
    const tagWriterIdentification identification = tagWriterIdentification::Load(Block);
    if (!identification.HasTag() || identification.wFirmwareVersion != ExpectedFirmware) {
        return kWriterNeedsFirmware;
    }
    for (const ModelEntry& entry : kWriterModelTable) {
        if (entry.code == identification.byModelCode) {
            ModelValue = entry.value;
            break;
        }
    }
    return kWriterReady;
}

// An ID shorter than 32 bytes is padded with zeros and a longer one is cut without notice: of 40
// characters the first 32 are kept and the result is still true. False means an empty ID or one
// that would read back as blank; Bytes has been overwritten by then.
bool C_WriterProcess::MakeWriterID(const C_CLString& ID, uint8_t (&Bytes)[kWriterIDSize]) {
    std::fill(std::begin(Bytes), std::end(Bytes), 0);
    std::memcpy(Bytes, ID.data(), std::min<size_t>(ID.size(), kWriterIDSize));
    return !ID.empty() && !IsBlankWriterID(Bytes);
}

// The way back from MakeWriterID: the text ends at the first NUL or after 32 bytes. strnlen is
// needed because an ID that fills the field has no terminator.
C_CLString C_WriterProcess::WriterIDOf(const uint8_t (&Bytes)[kWriterIDSize]) {
    if (IsBlankWriterID(Bytes)) {
        return C_CLString();
    }
    const auto* text = reinterpret_cast<const char*>(Bytes);
    return C_CLString(std::string(text, strnlen(text, kWriterIDSize)));
}

// This overload and the next two drop results the caller does not want. Each still runs the whole
// identification, device accesses included, and replaces m_WriterSerial.
int32_t C_WriterProcess::IdentifyWriter(int32_t& Count) {
    I_QVUsbDeviceInfo* info = nullptr;
    uint32_t model = 0;
    return IdentifyWriter(Count, info, model);
}

int32_t C_WriterProcess::IdentifyWriter(int32_t& Count, uint32_t& ModelValue) {
    I_QVUsbDeviceInfo* info = nullptr;
    return IdentifyWriter(Count, info, ModelValue);
}

int32_t C_WriterProcess::IdentifyWriter(int32_t& Count, I_QVUsbDeviceInfo*& DeviceInfo) {
    uint32_t model = 0;
    return IdentifyWriter(Count, DeviceInfo, model);
}

// The serial found by the latest IdentifyWriter call. It is empty when that call did not find
// exactly one writer with a serial, because SoleWriter clears it first.
C_CLString C_WriterProcess::GetWriterSerial() const {
    return m_WriterSerial;
}

// Reads a whole area of kAreaSize bytes and hands out its first Size bytes. SectorOffset counts
// downwards from AreaSector: 0 is that sector itself and 2 lies two sectors below it. Name serves
// just the log lines.
uint32_t C_WriterProcess::ReadArea(const char* Name, uint32_t AreaSector, const C_CLString& Serial,
                                   uint32_t SectorOffset, uint8_t* Buffer, uint32_t Size) {
    engine::Log("=> C_WriterProcess::%s(), Serial = %s, SectorOffset = 0x%08X, Size = 0x%08X", Name,
                Serial.c_str(), SectorOffset, Size);
    uint32_t dwRetVal = engine::kProcessInternalFailed;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::%s(), dwRetVal = 0x%08X", Name, dwRetVal); });
    // The offset must not exceed the sector, or the unsigned difference below would wrap to a huge
    // sector number. Buffer stays untouched on this way out.
    if (Buffer == nullptr || Size == 0 || Size > kAreaSize || SectorOffset > AreaSector) {
        return dwRetVal;
    }
    std::vector<uint8_t> work(kAreaSize, 0xFF);
    if (m_pWriterAgent->FusewrightReadMemory(Serial.c_str(), kMemoryFlashSectors, AreaSector - SectorOffset,
                                             work.data(), kAreaSize, kAreaTimeOut, kAreaTries,
                                             kAreaSleep) == 0) {
        dwRetVal = engine::kProcessOk;
    }
    // The copy is made after a failed read too, so Buffer then holds the 0xFF fill, apart from
    // anything the agent had stored before it failed. The return value alone tells the two cases
    // apart.
    std::memcpy(Buffer, work.data(), Size);
    return dwRetVal;
}

uint32_t C_WriterProcess::ReadUserArea(const C_CLString& Serial, uint32_t SectorOffset, uint8_t* Buffer,
                                       uint32_t Size) {
    return ReadArea("ReadUserArea", kUserAreaSector, Serial, SectorOffset, Buffer, Size);
}

uint32_t C_WriterProcess::ReadPackageArea(const C_CLString& Serial, uint32_t SectorOffset, uint8_t* Buffer,
                                          uint32_t Size) {
    return ReadArea("ReadPackageArea", kPackageAreaSector, Serial, SectorOffset, Buffer, Size);
}

// Replaces the content of the user area: the block is erased and a full kAreaSize is written, with
// 0xFF after the first Size bytes. Nothing is read back and merged, so a caller has to pass
// everything it wants to keep. When the write fails after the erase, the old content is already
// gone.
uint32_t C_WriterProcess::WriteUserArea(const C_CLString& Serial, uint32_t SectorOffset, const uint8_t* Data,
                                        uint32_t Size) {
    engine::Log("=> C_WriterProcess::WriteUserArea(), Serial = %s, SectorOffset = 0x%08X, Size = 0x%08X",
                Serial.c_str(), SectorOffset, Size);
    uint32_t dwRetVal = engine::kProcessInternalFailed;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::WriteUserArea(), dwRetVal = 0x%08X", dwRetVal); });
    // One block at most: a larger write would run into the package area above.
    if (Data == nullptr || Size == 0 || Size > kAreaSize || SectorOffset > kUserAreaSector) {
        return dwRetVal;
    }
    // The erase has to come first, because programming flash only takes bits from 1 to 0 and an
    // erase is what brings them back to 1.
    if (m_pWriterAgent->FusewrightBlockErase(Serial.c_str(), kMemoryFlash, kUserAreaBlockAddress,
                                             kAreaTimeOut, kAreaTries, kAreaSleep) != 0) {
        return dwRetVal;
    }
    std::vector<uint8_t> work(kAreaSize, 0xFF);
    std::memcpy(work.data(), Data, Size);
    if (m_pWriterAgent->FusewrightWriteMemory(Serial.c_str(), kMemoryFlashSectors,
                                              kUserAreaSector - SectorOffset, work.data(), kAreaSize,
                                              kAreaTimeOut, kAreaTries, kAreaSleep, true) == 0) {
        dwRetVal = engine::kProcessOk;
    }
    return dwRetVal;
}

// This method and the two after it look the writer up on each call. When there is no writer, more
// than one, or one without a serial, they return kProcessWriterNotConnected, make no area access
// and leave the buffer as it was.
uint32_t C_WriterProcess::ReadUserAreaOfWriter(uint32_t SectorOffset, uint8_t* Buffer, uint32_t Size) {
    C_CLString serial;
    return SoleWriter(serial) ? ReadUserArea(serial, SectorOffset, Buffer, Size)
                              : engine::kProcessWriterNotConnected;
}

uint32_t C_WriterProcess::WriteUserAreaOfWriter(uint32_t SectorOffset, const uint8_t* Data, uint32_t Size) {
    C_CLString serial;
    return SoleWriter(serial) ? WriteUserArea(serial, SectorOffset, Data, Size)
                              : engine::kProcessWriterNotConnected;
}

uint32_t C_WriterProcess::ReadPackageAreaOfWriter(uint32_t SectorOffset, uint8_t* Buffer, uint32_t Size) {
    C_CLString serial;
    return SoleWriter(serial) ? ReadPackageArea(serial, SectorOffset, Buffer, Size)
                              : engine::kProcessWriterNotConnected;
}

bool C_WriterProcess::IsWriterCalibrated() {
    std::array<uint8_t, 1024> area;
    area.fill(0xFF);  // a failed read leaves these, which count as no record
    ReadPackageAreaOfWriter(m_pAgent->GetUserAreaSectorOffset(), area.data(),
                            static_cast<uint32_t>(area.size()));
    // A record starts with the tag in either letter case, followed by two little-endian words that
    // must both differ from 0xFFFF. With 34 12 FF FF after the tag the first word is 0x1234, but
    // the second is 0xFFFF, so the result is false. The view is given its length of 4 because the
    // area holds no terminator.
    return base::EqualNoCase(std::string_view(reinterpret_cast<const char*>(area.data()), 4), "QVMP") &&
           base::LoadLe16(area.data() + 4) != 0xFFFF && base::LoadLe16(area.data() + 6) != 0xFFFF;
}

// Writes Size bytes of 0xFF to a temporary file and makes the agent use it. An empty path reports
// failure, and the agent then keeps its former path and sums. The file is not removed here, since
// the agent refers to it after the return.
std::string C_WriterProcess::UseBlankImage(C_FusewrightAgent& Agent, uint32_t Size) {
    if (Size > engine::kApplicationAreaSize) {
        engine::Log("**** FAIL: A blank image of 0x%08X bytes is larger than the application area. ****",
                    Size);
        return std::string();
    }
    const std::vector<uint8_t> blank(Size, 0xFF);
    const std::string path = platform::WriteTempFile("wmp", blank.data(), blank.size());
    if (!path.empty()) {
        // One sum serves both settings, because the temporary file is the image itself.
        const uint32_t sum = C_SumRV::GetByteSum(blank.data(), Size, 0);
        Agent.SetBinFileCheckSum(sum);
        Agent.SetTempFilePath(C_CLString(path));
        Agent.SetTempBinFileCheckSum(sum);
    }
    return path;
}

uint32_t C_WriterProcess::SetWriterID(const C_CLString& ID) {
    // The ID is the writer's access key for its packages: it stays out of the log.
    engine::Log("=> C_WriterProcess::SetWriterID()");
    uint32_t dwRetVal = engine::kProcessWriterIDFailed;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::SetWriterID(), dwRetVal = 0x%08X", dwRetVal); });
    // MakeWriterID takes a reference to an array of kWriterIDSize bytes, so this compiles only
    // while the block's ID field has that same size.
    tagWriterIDBlock block;
    // An empty or blank ID ends here with kProcessWriterIDFailed, before the writer is touched.
    // Past this point the result is that of WriteUserAreaOfWriter, for example
    // kProcessWriterNotConnected.
    if (!MakeWriterID(ID, block.ID)) {
        return dwRetVal;
    }
    // Only the ID goes out: the rest of the written flash block is 0xFF, as the ID block's is.
    std::array<uint8_t, tagWriterIDBlock::kSize> bytes;
    block.Store(bytes.data());
    return dwRetVal = WriteUserAreaOfWriter(m_pAgent->GetUserAreaSectorOffset(), bytes.data(), kWriterIDSize);
}

uint32_t C_WriterProcess::GetWriterID(C_CLString& ID) {
    engine::Log("=> C_WriterProcess::GetWriterID()");
    ID.clear();
    std::array<uint8_t, kWriterIDBlockSize> block;
    block.fill(0xFF);
    // The result of the read is not used. With the 0xFF fill, a missing writer, a failed read that
    // stores nothing and a blank field all come out as an empty ID, and the method returns 0 each
    // time, so a caller has to look at ID.
    ReadUserAreaOfWriter(m_pAgent->GetUserAreaSectorOffset(), block.data(), kWriterIDBlockSize);
    ID = WriterIDOf(tagWriterIDBlock::Load(block.data()).ID);
    // Just the length is logged, for the reason given in SetWriterID.
    engine::Log("<= C_WriterProcess::GetWriterID(), dwRetVal = 0x%08X, Length = %zu", 0u, ID.size());
    return 0;
}

// Tells from the security byte of a part file whether the security bit is cleared. Positions 0 to
// 7 name one bit, and 8 asks for the whole byte to be 0x00. For the byte 0xFD, position 1 gives 1
// because 0xFD & 0x02 is 0, while position 0 gives 0. The result is also 0 when there is no body,
// its security is off or the file cannot be judged, so 0 alone does not prove an unsecured file.
int32_t C_WriterProcess::IsBinFileSecured(const C_CLString& FilePath, const C_WriterDaughterBoardInfo* body) {
    engine::Log("=> C_WriterProcess::IsBinFileSecured(), FilePath = %s", FilePath.c_str());
    int32_t bSecured = 0;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::IsBinFileSecured(), bSecured = %d", bSecured); });
    if (body == nullptr || body->GetSecurityEnable() == 0) {
        return bSecured;
    }
    std::vector<uint8_t> bytes;
    const uint32_t address = body->GetSecurityAddress();
    const uint8_t bit = body->GetSecurityBitPos();
    // The address is an index and must lie below the size, which also rules out an empty file.
    // Positions above 8 are refused before they could reach the shift.
    if (!ReadWholeFile(FilePath.c_str(), bytes) || bytes.size() <= address || bit > 8) {
        return bSecured;
    }
    const uint8_t security = bytes[address];
    bSecured = bit == 8 ? security == 0x00 : (security & (1u << bit)) == 0;
    return bSecured;
}

// The list has five header lines: length in bytes, start address in hexadecimal, serial type,
// actual size, and version in hexadecimal. Each further line is one serial number. Header values
// go to the out parameters as they are read, so they may have changed although the file is refused
// in the end; SerialList is filled only on success.
uint32_t C_WriterProcess::LoadSerialNumberFile(const C_CLString& FilePath, int32_t* Length,
                                               uint32_t* StartAddress, int32_t* SerialType,
                                               int32_t* ActualSize, uint32_t* CSVVersion,
                                               TextList* SerialList, TextList* FailedList,
                                               uint64_t* FailedLinesLeftOut) {
    engine::Log("=> C_WriterProcess::LoadSerialNumberFile(), FilePath = %s", FilePath.c_str());
    uint32_t dwRetVal = engine::kProcessSerialNumberFileLoadFailed;
    uint64_t leftOut = 0;
    const ExitLog exitLine([&] {
        engine::Log(
            "<= C_WriterProcess::LoadSerialNumberFile(), FailedLinesLeftOut = %llu, dwRetVal = 0x%08X",
            static_cast<unsigned long long>(leftOut), dwRetVal);
        // This pointer alone may be null; the other out parameters are used without a test.
        if (FailedLinesLeftOut != nullptr) {
            *FailedLinesLeftOut = leftOut;
        }
    });
    // Both lists are emptied before the file is opened, so a failed load leaves no entries of an
    // earlier one.
    SerialList->RemoveAll();
    FailedList->RemoveAll();

    // A fifo or device in the list's place is refused at once, and the list is read through the
    // descriptor of that check, no further than the size it had there: whatever is put in its
    // place afterwards is never read.
    struct stat status {};
    const base::ScopedFd fd = base::OpenRegularFile(FilePath.c_str(), O_RDONLY, &status);
    if (!fd.Valid()) {
        return dwRetVal;
    }
    base::FdInputBuffer buffer(fd.Get(), status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0);
    std::istream textFile(&buffer);
    TextList accepted;
    uint64_t acceptedCount = 0;
    bool refused = false;
    int32_t length = 0;
    std::string line;
    for (uint32_t lineNumber = 1; !refused; ++lineNumber) {
        // No line of a list is longer than the longest serial number a list can hold.
        const LineRead read = ReadBoundedLine(textFile, line, kMaxSerialLineLength);
        // The end of the file is no failure at any line number. A file that ends within the header
        // loads with an empty SerialList, and the out parameters of the lines it lacks keep the
        // caller's values.
        if (read == LineRead::End) {
            break;
        }
        if (read != LineRead::Line) {
            engine::Log("**** FAIL: Line %u cannot be read or is longer than %zu characters. ****",
                        lineNumber, kMaxSerialLineLength);
            refused = true;
            break;
        }
        switch (lineNumber) {
            case 1:
                *Length = length = DecimalLine(line);
                // The length goes into 8-bit fields of the download; a larger one would also pad
                // every short serial number to an enormous text.
                refused = !IsPowerOfTwo(length) || length > kMaxSerialNumberLength;
                break;
            case 2:
                if (IsHexText(line)) {
                    *StartAddress = m_pCommon->String2Hex(C_CLString(line));
                }
                break;
            case 3:
                *SerialType = DecimalLine(line);
                break;
            case 4:
                *ActualSize = DecimalLine(line);
                refused = *ActualSize > length;
                break;
            case 5:
                if (IsHexText(line)) {
                    *CSVVersion = m_pCommon->String2Hex(C_CLString(line));
                }
                break;
            default: {
                // Two digits stand for each byte, so a length of 4 allows texts of up to 8 digits.
                const size_t digits = 2 * static_cast<size_t>(length);
                // An empty line lands here too. A failed line is recorded and reading goes on; it
                // does not refuse the file.
                if (!IsHexText(line) || line.size() > digits) {
                    // Only the first ones are kept for the message; the rest are counted.
                    if (FailedList->GetCount() < kMaxFailedLinesKept) {
                        FailedList->Add(C_CLString(line));
                    } else {
                        ++leftOut;
                    }
                    // Leaves the switch, not the loop: the next line is read.
                    break;
                }
                // The budget counts digits, not entries, so doubling the length halves the number
                // of serial numbers a file may hold.
                ++acceptedCount;
                // One serial number past the budget refuses the file: the rest is not read.
                refused = acceptedCount * digits > kSerialNumberDigitBudget;
                if (!refused) {
                    // Leading zeros bring each text to full width: with length 4, "1A3" becomes
                    // "000001A3". HexListToBytes depends on this, as it refuses a list with a text
                    // of another width.
                    accepted.Add(C_CLString(std::string(digits - line.size(), '0') + line));
                }
                break;
            }
        }
    }
    // The accepted numbers were gathered in a separate list, so SerialList is still empty here.
    // FailedList keeps what it has received so far.
    if (refused) {
        return dwRetVal;
    }
    *SerialList = std::move(accepted);
    return dwRetVal = engine::kProcessOk;
}

// Returns the file's content, decoded first if it is an HDB file. Null with *Size 0 reports
// failure: an empty path, a missing file, one that does not decode or read, or one whose size does
// not fit 32 bits. An empty file gives a buffer that is not null with *Size 0, so the pointer has
// to be tested and not the size.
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
    if (plainPath.empty()) {
        return nullptr;  // an HDB file that does not decode
    }
    // A path equal to FilePath is the caller's own file. Without this comparison the remove below
    // would delete it.
    const bool decoded = (isHDBFile != 0 || isFusewrightHDBFile != 0) && plainPath != FilePath;
    std::vector<uint8_t> bytes;
    const bool read = ReadWholeFile(decoded ? plainPath.c_str() : FilePath.c_str(), bytes);
    // The decoded copy is removed whether or not it could be read, so no way out after this point
    // leaves it on the disk.
    if (decoded) {
        std::remove(plainPath.c_str());
    }
    if (!read || bytes.size() > UINT32_MAX) {
        return nullptr;
    }
    auto buffer = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    *Size = static_cast<uint32_t>(bytes.size());
    return buffer;
}

// The return value is 0 on both ways out. A file that cannot be loaded leaves *Sum at 0.
uint32_t C_WriterProcess::GetPartFileChecksum(const C_CLString& FilePath, uint32_t* Sum,
                                              int32_t bReverseBits) {
    engine::Log("=> C_WriterProcess::GetPartFileChecksum(), FilePath = %s, bReverseBits = %d",
                FilePath.c_str(), bReverseBits);
    *Sum = 0;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::GetPartFileChecksum(), Sum = 0x%08X", *Sum); });
    const C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    uint32_t size = 0;
    const std::unique_ptr<uint8_t[]> buffer = LoadPartFile(FilePath, &size);
    if (buffer == nullptr) {
        return 0;
    }
    *Sum = engine::PartFileSum(std::vector<uint8_t>(buffer.get(), buffer.get() + size), body, bReverseBits);
    return 0;
}

// The reverse of HexListToBytes. Only whole serial numbers are converted: 10 bytes with Length 4
// give 2 texts and the last 2 bytes are dropped. A Length of 0 or null Data gives an empty list,
// and the test for 0 also guards the division.
uint32_t C_WriterProcess::BytesToHexList(const uint8_t* Data, uint32_t Size, uint32_t Length,
                                         TextList& List) {
    engine::Log("=> C_WriterProcess::BytesToHexList(), Size = 0x%08X, Length = 0x%08X", Size, Length);
    List.RemoveAll();
    const uint32_t count = Length != 0 && Data != nullptr ? Size / Length : 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* serial = Data + static_cast<size_t>(k) * Length;
        std::string text(2 * static_cast<size_t>(Length), '0');
        for (uint32_t j = 0; j < Length; ++j) {
            // Writes the digits in place, which is why the text already has its full width.
            base::ByteToHex(serial[j], &text[SerialDigitPair(Length, j)]);
        }
        List.Add(C_CLString(std::move(text)));
    }
    engine::Log("<= C_WriterProcess::BytesToHexList(), Count = %u", count);
    return 0;
}

// Packs the texts one after another, Length bytes each. One text of the wrong width fails the
// whole list with null. *Size is set only on success, so it is 0 whenever null is returned.
std::unique_ptr<uint8_t[]> C_WriterProcess::HexListToBytes(const TextList& List, uint32_t Length,
                                                           uint32_t* Size) {
    engine::Log("=> C_WriterProcess::HexListToBytes(), Count = %d, Length = 0x%08X", List.GetCount(), Length);
    *Size = 0;
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::HexListToBytes(), Size = 0x%08X", *Size); });
    const uint64_t total = static_cast<uint64_t>(List.GetCount()) * Length;
    // The product is formed in 64 bits, so it cannot wrap before it is compared: 3 texts with
    // Length 8 give 24. A total of 0 means an empty list or a Length of 0.
    if (total == 0 || total > UINT32_MAX) {
        return nullptr;
    }
    const size_t digits = 2 * static_cast<size_t>(Length);
    auto buffer = std::make_unique<uint8_t[]>(total);
    for (int k = 0; k < List.GetCount(); ++k) {
        const C_CLString text = List.GetAt(k);
        if (text.size() != digits) {
            return nullptr;
        }
        uint8_t* serial = buffer.get() + static_cast<size_t>(k) * Length;
        for (uint32_t j = 0; j < Length; ++j) {
            const size_t at = SerialDigitPair(Length, j);
            const int high = base::HexDigitValue(text[at]);
            const int low = base::HexDigitValue(text[at + 1]);
            // The digits 'A' and '3' give 0xA3. A pair with a character that is not hexadecimal
            // becomes the byte 0 and does not fail the list; texts accepted by
            // LoadSerialNumberFile hold no such character.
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
    // Every flag in the block is set to 1; apart from these and the stamped tag, the record stays
    // 0.
    for (uint32_t i = 0; i < kExtensionExportInfoFlagCount; ++i) {
        record[kExtensionExportInfoFlagOffset + i] = 1;
    }
    // The old file goes first, so nothing of it can remain behind the new record.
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
    tagExtensionExportInfo record{};
    // The record starts as zeros, so bytes that a short file does not supply are 0. When
    // ReadFileHead returns 0, the agent keeps the record it had.
    if (foundation::ReadFileHead(FilePath.c_str(), record.data(), static_cast<uint32_t>(record.size())) ==
        0) {
        return dwRetVal;
    }
    m_pAgent->SetExtensionExportInfo(record);
    return dwRetVal = engine::kProcessOk;
}

// Adds one entry per matching action and does not empty List first. *ExtraValue is overwritten
// each time, so the last action wins; without a match it keeps the caller's value. The return
// value is 1 in either case, so the count of List shows whether anything was found.
int32_t C_WriterProcess::GetCheckIDInfo(C_WriterDaughterBoardInfo* body,
                                        C_CLElementArray<tagCheckIDInfo>& List, uint32_t* ExtraValue) {
    engine::Log("=> C_WriterProcess::GetCheckIDInfo()");
    ForEachAction(body, BodyActionSection::OTPCheckID, kCheckBodyID, [&](const C_WriterAction& action) {
        List.Add({action.GetParameter(0), action.GetParameter(1)});
        *ExtraValue = action.GetParameter(2);
        return true;
    });
    engine::Log("<= C_WriterProcess::GetCheckIDInfo(), Count = %d", List.GetCount());
    return 1;
}

// These actions carry the start as their first number and the length as their second. A range of
// 0x80 bytes at 0x1000 with End 0x103F is added as 0x1000 to 0x103F. List is added to, not
// emptied.
int32_t C_WriterProcess::GetQuickBlankCheckInfo(uint32_t Start, uint32_t End, C_WriterDaughterBoardInfo* body,
                                                C_CLElementArray<tagProgramAddressInfo>& List) {
    engine::Log("=> C_WriterProcess::GetQuickBlankCheckInfo(), Start = 0x%08X, End = 0x%08X", Start, End);
    CollectClipped(body, BodyActionSection::QuickOTPBlankCheck, kQuickBlankCheck, 0, 1, false, Start, End,
                   List);
    engine::Log("<= C_WriterProcess::GetQuickBlankCheckInfo(), Count = %d", List.GetCount());
    return 1;
}

// Takes only actions whose fourth number is 1. The others are skipped before their range is looked
// at, so they cannot end the walk.
int32_t C_WriterProcess::GetProgramOTPInfo(uint32_t Start, uint32_t End, C_WriterDaughterBoardInfo* body,
                                           C_CLElementArray<tagProgramAddressInfo>& List) {
    engine::Log("=> C_WriterProcess::GetProgramOTPInfo(), Start = 0x%08X, End = 0x%08X", Start, End);
    CollectClipped(body, BodyActionSection::OTPProgram, kProgramOTP, kProgramOTPStart, 1, true, Start, End,
                   List);
    engine::Log("<= C_WriterProcess::GetProgramOTPInfo(), Count = %d", List.GetCount());
    return 1;
}

// Unlike GetProgramOTPInfo, this takes the actions whatever their fourth number is, so any of them
// that lies outside the window ends the walk. bSecondGeneration changes just the section searched;
// the layout of the numbers is the same.
int32_t C_WriterProcess::GetProgramOTPInfoInRange(uint32_t Start, uint32_t End,
                                                  C_WriterDaughterBoardInfo* body,
                                                  C_CLElementArray<tagProgramAddressInfo>& List,
                                                  int32_t bSecondGeneration) {
    engine::Log(
        "=> C_WriterProcess::GetProgramOTPInfoInRange(), Start = 0x%08X, End = 0x%08X, "
        "bSecondGeneration = %d",
        Start, End, bSecondGeneration);
    const BodyActionSection section =
        bSecondGeneration != 0 ? BodyActionSection::OTPS2Program : BodyActionSection::OTPProgram;
    CollectClipped(body, section, kProgramOTP, kProgramOTPStart, 1, false, Start, End, List);
    engine::Log("<= C_WriterProcess::GetProgramOTPInfoInRange(), Count = %d", List.GetCount());
    return 1;
}

// No window applies here: each matching action is added whole, in list order. The end is
// inclusive, so start 0x1000 with length 0x10 gives 0x1000 to 0x100F.
int32_t C_WriterProcess::GetQuickSecureCheckInfo(C_WriterDaughterBoardInfo* body,
                                                 C_CLElementArray<tagProgramAddressInfo>& List) {
    engine::Log("=> C_WriterProcess::GetQuickSecureCheckInfo()");
    ForEachAction(body, BodyActionSection::OTPSecurityCheck, kQuickSecureCheck,
                  [&](const C_WriterAction& action) {
                      const uint32_t start = action.GetParameter(0);
                      List.Add({start, start + action.GetParameter(1) - 1});
                      return true;
                  });
    engine::Log("<= C_WriterProcess::GetQuickSecureCheckInfo(), Count = %d", List.GetCount());
    return 1;
}
