/*
 * Finds one board among the SCSI units by filter and id, sends it commands and turns the outcome
 * into result codes. OpenQVDevice stores the id, OpenUnit resolves it to a device node and
 * SendCommand hands the command to the executor, or to the ASPI library where the platform uses
 * it. OpenSendClose joins these steps and keeps a missing unit apart from the command's own
 * result. IsQVDevice builds on them with an inquiry, a text check and a challenge.
 * ReadDriveInfoTable must come before GetIdentificationTexts, which only reads the parsed table.
 */
#include "device/SCSIDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "device/AspiLibrary.h"
#include "device/DeviceLog.h"
#include "device/LegacyLastError.h"
#include "device/LegacyPlatform.h"
#include "device/ResultCodes.h"
#include "device/VendorCDB.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/ByteOrder.h"
#include "platform/scsi/SysfsLister.h"
#include "platform/scsi/WriterAuthentication.h"

using device::Log;

namespace {

// SendCommand takes 0 as incoming and every other value as outgoing.
constexpr uint8_t kDirectionIn = 0;
constexpr uint8_t kDirectionOut = 1;
// Used on the ASPI road in place of the timeout the caller passes.
constexpr uint32_t kAspiTimeout = 5;

// SCSI peripheral types of the units a board shows: its disk first, then its CD-ROM.
constexpr int kTypeDisk = 0;
constexpr int kTypeCdrom = 5;

// Vendor commands of the recognition.
constexpr uint8_t kOpTable = 0xF0;
constexpr uint8_t kSubAuthenticate = 0xF0;
constexpr uint8_t kSubDriveInfoTable = 0x00;
constexpr uint8_t kSubUnitData = 0x01;

// SCSI text fields are padded with blanks to a fixed width, so the padding must go before a
// comparison. A text of blanks only becomes empty.
std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

// "QUORVAN " and "quorvan" are the same here; blanks in front still count.
bool SameText(const std::string& a, const std::string& b) {
    return base::EqualNoCase(TrimRight(a), TrimRight(b));
}

}  // namespace

// The ASPI choice is made once, here, and steers both OpenUnit and SendCommand. The 20 seconds
// hold until OpenQVDevice sets another timeout.
C_SCSIDevice::C_SCSIDevice(const device::S_LegacyContext& context)
    : m_context(context), m_dwAspiFlag(device::LegacyPlatform().bAspi ? 1 : 0), m_dwTimeout(20) {}

C_SCSIDevice::~C_SCSIDevice() {
    CloseUnits();
}

bool C_SCSIDevice::MatchesFilter(const std::string& vendor, const std::string& model,
                                 const std::string& filterVendor, const std::string& filterProduct) {
    return SameText(vendor, filterVendor) && SameText(model, filterProduct);
}

// Makes the id from the start of the serial number, at most kIdLength bytes: "AB<1" becomes
// "AB_1". The replacement is the same as in ListText, so an id passed through that function again
// does not change.
std::string C_SCSIDevice::DeviceIdOf(const std::string& serial) {
    std::string id = serial.substr(0, std::min(serial.size(), kIdLength));
    for (char& c : id) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E || c == '<') {
            c = '_';
        }
    }
    return id;
}

// Opens nothing: it resets the slot, dropping the old id and node, and stores the new id for the
// next walk. A null string leaves the id empty, and no unit matches that, because units without a
// serial number are skipped.
void C_SCSIDevice::OpenQVDevice(const char* pszDeviceString, uint32_t dwTimeout) {
    InterfaceSlot& slot = m_aInterfaces[0];
    slot = InterfaceSlot{};
    if (pszDeviceString != nullptr) {
        // Bounded: a longer string gives its first 16 bytes, a shorter one stops at its NUL.
        const size_t n = strnlen(pszDeviceString, kIdLength);
        std::memcpy(slot.szId, pszDeviceString, n);
    }
    m_dwTimeout = dwTimeout;
}

// Used on the ASPI road only, where OpenUnit takes 0xFFFFFFFF to mean that there is no unit.
void C_SCSIDevice::SetAspiAddresses(uint32_t dwAddress0, uint32_t dwAddress1) {
    m_aUnits[0].dwAspiAddress = dwAddress0;
    m_aUnits[1].dwAspiAddress = dwAddress1;
}

// OpenSendClose always addresses unit 0, so after a swap its commands go to the other ASPI
// address. The node road does not look at these entries.
void C_SCSIDevice::SwapUnits() {
    std::swap(m_aUnits[0], m_aUnits[1]);
}

uint32_t C_SCSIDevice::CloseUnits() {
    return 1;  // nodes are opened per request by the executor; nothing stays open
}

// With ASPI only the stored address is tested. Otherwise the units are walked on every call, so a
// board that came back under another node name is found again; the index then plays no part.
bool C_SCSIDevice::OpenUnit(uint8_t byUnitIndex) {
    if (m_dwAspiFlag) {
        return byUnitIndex < 2 && m_aUnits[byUnitIndex].dwAspiAddress != 0xFFFFFFFF;
    }
    return WalkInterfaces();
}

// Every disk unit, then (when none matched) every CD-ROM unit whose vendor and product are the
// filter's and whose id is the slot's; the last match of a class is the one used.
bool C_SCSIDevice::WalkInterfaces() {
    InterfaceSlot& slot = m_aInterfaces[0];
    // Cleared first, so a failed walk leaves no old node behind and SendCommand answers
    // kMsNoDevice.
    slot.node.clear();
    if (!m_context.access.executor) {
        return false;
    }
    const std::vector<platform::scsi::ScsiNode> nodes =
        platform::scsi::ListScsiGenericNodes(m_context.access.sysfsRoot, m_context.access.devRoot);
    // The type is the outer loop, so a CD-ROM unit is considered only after all disks have been
    // tried, whatever order the lister gives.
    for (int type : {kTypeDisk, kTypeCdrom}) {
        for (const platform::scsi::ScsiNode& node : nodes) {
            if (node.type != type || node.serial.empty() ||
                !MatchesFilter(node.vendor, node.model, m_context.vendor, m_context.product)) {
                continue;
            }
            if (base::EqualNoCase(DeviceIdOf(node.serial), slot.szId)) {
                slot.node = node.node;
            }
        }
        if (!slot.node.empty()) {
            return true;
        }
    }
    return false;
}

// Describes the adapter the board hangs on by listing all units with the same host number, the
// board's own included. The result tells three cases apart: no matching unit, a unit whose host
// cannot be told, and success.
uint32_t C_SCSIDevice::AdapterInquiry(S_AdapterInquiry* pOut) {
    Log("=> C_SCSIDevice::AdapterInquiry()");
    uint32_t dwRetVal = kAdapterNoHandle;
    S_AdapterInquiry inquiry;
    if (WalkInterfaces()) {
        // The walk kept only the node name, so the units are listed again to get the host number;
        // the board can vanish between the two listings.
        const std::vector<platform::scsi::ScsiNode> nodes =
            platform::scsi::ListScsiGenericNodes(m_context.access.sysfsRoot, m_context.access.devRoot);
        const auto own = std::find_if(nodes.begin(), nodes.end(), [&](const platform::scsi::ScsiNode& node) {
            return node.node == m_aInterfaces[0].node;
        });
        if (own == nodes.end() || own->host < 0) {
            // Gone since the walk, or a unit whose address the SCSI layer does not show.
            m_iAdapterError = own == nodes.end() ? ENODEV : ENOENT;
            dwRetVal = kAdapterInquiryFailed;
        } else {
            inquiry.iHost = own->host;
            for (const platform::scsi::ScsiNode& node : nodes) {
                if (node.host == own->host) {
                    inquiry.units.push_back(S_AdapterUnit{node.channel, node.target, node.lun, node.type,
                                                          node.vendor, node.model, node.revision, node.node});
                }
            }
            m_iAdapterError = 0;
            dwRetVal = kAdapterInquiryOk;
        }
    }
    // Written in all three cases, so after a failure the caller holds a fresh inquiry with no
    // units instead of old content.
    if (pOut != nullptr) {
        *pOut = std::move(inquiry);
    }
    Log("<= C_SCSIDevice::AdapterInquiry(), dwRetVal = %u", dwRetVal);
    return dwRetVal;
}

uint16_t C_SCSIDevice::GetSenseKeyResult(const uint8_t* pSense, size_t length) {
    const platform::scsi::SenseInfo info = platform::scsi::ParseSense(pSense, length);
    // Packed for the log only: key 5, ASC 0x24 and ASCQ 0 read as 0x00052400. The result code
    // comes from SenseToResultCode; m_dwSenseKey keeps it whole, and the return value is its low
    // 16 bits.
    const uint32_t dwKey = uint32_t{info.key} << 16 | uint32_t{info.asc} << 8 | info.ascq;
    m_dwSenseKey = platform::scsi::SenseToResultCode(info);
    Log("GetSenseKeyResult ... dwKey = 0x%08X", dwKey);
    Log("GetSenseKeyResult ... m_dwSenseKey = 0x%08X", m_dwSenseKey);
    return static_cast<uint16_t>(m_dwSenseKey);
}

uint16_t C_SCSIDevice::SendCommand(const uint8_t* pCdb, uint8_t byCdbLength, uint8_t byDirection,
                                   uint8_t* pBuffer, int32_t i32Length, uint32_t dwTimeout,
                                   uint8_t byUnitIndex) {
    // A null buffer is fine as long as the length is 0. The command itself must have 6 to 16
    // bytes.
    if (pCdb == nullptr || byCdbLength < 6 || byCdbLength > 16 || i32Length < 0 ||
        (i32Length > 0 && pBuffer == nullptr)) {
        return device::kMsInvalidParameter;
    }
    if (m_dwAspiFlag) {
        // An index above 1 becomes the no-unit address instead of reading past the two entries.
        const uint32_t dwAddress = byUnitIndex < 2 ? m_aUnits[byUnitIndex].dwAspiAddress : 0xFFFFFFFF;
        return device::TheAspiLibrary().Execute(dwAddress, pCdb, byCdbLength, byDirection, pBuffer, i32Length,
                                                kAspiTimeout, &m_dwSenseKey);
    }
    const std::string& node = m_aInterfaces[0].node;
    // The node is set by OpenUnit, so a command sent without opening the unit first ends here.
    if (node.empty() || !m_context.access.executor) {
        return device::kMsNoDevice;
    }
    const uint32_t dwLength = static_cast<uint32_t>(i32Length);
    // Incoming data land in a zeroed buffer of our own and reach the caller only on success.
    std::vector<uint8_t> work;
    platform::scsi::ScsiRequest request;
    request.node = node;
    request.cdb = pCdb;
    request.cdbLength = byCdbLength;
    // 20 seconds become 20000 ms. The product is formed in 64 bits and capped, as 5000000 seconds
    // would be more milliseconds than 32 bits hold.
    request.timeoutMs = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{dwTimeout} * 1000, 0xFFFFFFFFu));
    // Without data the request keeps its default direction and no buffer, whatever byDirection
    // says.
    if (dwLength > 0) {
        request.direction =
            byDirection == kDirectionIn ? platform::scsi::ScsiRequest::In : platform::scsi::ScsiRequest::Out;
        if (byDirection == kDirectionIn) {
            work.assign(dwLength, 0);
            request.data = work.data();
        } else {
            request.data = pBuffer;
        }
        request.length = dwLength;
    }
    platform::scsi::ScsiResult result;
    // Only a transport failure is tried again, up to kTries times, and each try has the full
    // timeout. A unit that answered with an error status is not asked again, because that status
    // is its answer.
    for (uint32_t n = 0; n < kTries; ++n) {
        result = m_context.access.executor->Execute(request);
        if (result.transportOk) {
            break;
        }
    }
    if (!result.transportOk) {
        uint32_t dwError = static_cast<uint32_t>(result.errnoValue);
        // A failure without an error number is recorded as EIO, so the stored error is not 0 after
        // a failed command. WriteReservedArea passes this value on to its caller.
        if (dwError == 0) {
            dwError = EIO;
        }
        device::g_dwLegacyLastError = dwError;
        return device::kMsPassThroughFailed;
    }
    if (result.scsiStatus != platform::scsi::kScsiStatusGood) {
        return GetSenseKeyResult(result.sense.data(), result.sense.size());
    }
    // The full length is copied, so bytes the unit did not send reach the caller as zeros.
    if (byDirection == kDirectionIn && dwLength > 0) {
        std::memcpy(pBuffer, work.data(), dwLength);
    }
    return device::kMsOk;
}

// Two results: the return value says whether a unit was found, and *pdwResult is what the command
// gave. Without a unit *pdwResult is not written, so callers test the return value first.
uint32_t C_SCSIDevice::OpenSendClose(const uint8_t* pCdb, uint8_t byCdbLength, uint8_t byDirection,
                                     uint8_t* pBuffer, int32_t i32Length, uint32_t* pdwResult) {
    if (!OpenUnit(0)) {
        return device::kMsNoDevice;
    }
    *pdwResult = SendCommand(pCdb, byCdbLength, byDirection, pBuffer, i32Length, m_dwTimeout, 0);
    CloseUnits();
    return device::kMsOk;
}

uint32_t C_SCSIDevice::TestUnitReady() {
    const uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
    uint32_t dwResult = 0;
    if (OpenSendClose(cdb, sizeof cdb, kDirectionOut, nullptr, 0, &dwResult) != device::kMsOk) {
        return device::kMsNoDevice;
    }
    // An error status with empty sense data would say nothing of its cause, so it is reported as
    // not ready.
    return dwResult == device::kSenseEmpty ? device::kUnitNotReady : dwResult;
}

uint32_t C_SCSIDevice::Inquiry(uint8_t abOut[kInquiryLength]) {
    const uint8_t cdb[6] = {0x12, 0, 0, 0, static_cast<uint8_t>(kInquiryLength), 0};
    // The reply goes to a local buffer first, so abOut changes only when the command succeeds.
    uint8_t abData[kInquiryLength] = {};
    uint32_t dwResult = 0;
    if (OpenSendClose(cdb, sizeof cdb, kDirectionIn, abData, sizeof abData, &dwResult) != device::kMsOk) {
        return device::kMsNoDevice;
    }
    // Empty sense gets a code of this command's own, as it does in WriteProtectTest and
    // ReadDriveInfoTable, so a caller can tell which step met it.
    if (dwResult == device::kSenseEmpty) {
        return device::kInquiryEmptySense;
    }
    if (dwResult == device::kMsOk) {
        std::memcpy(abOut, abData, sizeof abData);
    }
    return dwResult;
}

uint32_t C_SCSIDevice::WriteProtectTest() {
    // The allocation length asks for the 4-byte header whose device-specific byte is looked at.
    const uint8_t cdb[6] = {0x1A, 0, 0, 0, 4, 0};
    // m_abReply is shared with ReadDriveInfoTable; clearing it keeps bytes of an earlier table out
    // of the test below.
    std::memset(m_abReply, 0, sizeof m_abReply);
    uint32_t dwResult = 0;
    if (OpenSendClose(cdb, sizeof cdb, kDirectionIn, m_abReply, 4, &dwResult) != device::kMsOk) {
        return device::kMsNoDevice;
    }
    if (dwResult == device::kSenseEmpty) {
        return device::kWriteTestEmptySense;
    }
    if (dwResult != device::kMsOk) {
        return dwResult;
    }
    // Above 127 means that the top bit is set, which is the write-protect bit of the mode header:
    // 0x80 is protected, 0x10 is writable.
    return m_abReply[2] > 127 ? device::kWriteProtected : device::kWritable;
}

// 44 is the end of the 8-byte text at offset 36, so no comparison reads past the data.
bool C_SCSIDevice::IdentificationMatches(const uint8_t* pInquiry, size_t length, bool bInternalMode) {
    if (pInquiry == nullptr || length < 44) {
        return false;
    }
    const char* pszText = reinterpret_cast<const char*>(pInquiry);
    if (bInternalMode) {
        // Internal mode takes "1.00QV-TOOLS" or "2.00QV-TOOLS" from offset 32. Normal mode looks
        // only for "QV-PROD." at offset 36 and ignores the revision in front of it.
        return (pszText[32] == '1' || pszText[32] == '2') && std::memcmp(pszText + 33, ".00", 3) == 0 &&
               std::memcmp(pszText + 36, "QV-TOOLS", 8) == 0;
    }
    return std::memcmp(pszText + 36, "QV-PROD.", 8) == 0;
}

// The checks go from general to specific: the vendor command of the challenge is sent only to a
// unit that passed the standard inquiry and carries the expected text.
bool C_SCSIDevice::IsQVDevice() {
    uint8_t abInquiry[kInquiryLength + 1] = {};
    if (Inquiry(abInquiry) != device::kMsOk) {
        return false;
    }
    if (!IdentificationMatches(abInquiry, kInquiryLength, m_context.dwInternalMode != 0)) {
        return false;
    }
    // The short form does not open the unit itself; it relies on the node that Inquiry has just
    // found.
    const uint32_t dwAuth = m_context.dwAuthorizeType == 1 ? AuthenticateDeviceShort() : AuthenticateDevice();
    return dwAuth == 0;
}

// Sends a fresh challenge inside the command and compares the board's reply with the answer
// computed here. 0 means genuine; a missing unit, a failed command and a wrong answer each give
// their own code.
uint32_t C_SCSIDevice::AuthenticateDevice() {
    uint8_t abChallenge[platform::scsi::kChallengeSize];
    if (!platform::scsi::DrawChallenge(abChallenge)) {
        return device::kAuthWrongAnswer;  // no challenge, no trust
    }
    // Table type 1 sends opcode 0xF0 and other types 0xFF. The challenge starts at byte 3, one
    // place later than in the short form.
    VendorCDB cdb(m_context.dwTableType == 1 ? kOpTable : 0xFF, kSubAuthenticate);
    for (size_t i = 0; i < sizeof abChallenge; ++i) {
        cdb.SetU8(3 + i, abChallenge[i]);
    }
    uint8_t abReply[10] = {};
    if (!OpenUnit(0)) {
        return device::kMsNoDevice;
    }
    const uint32_t dwResult =
        SendCommand(cdb.Data(), VendorCDB::kSize, kDirectionIn, abReply, sizeof abReply, m_dwTimeout, 0);
    CloseUnits();
    if (dwResult != device::kMsOk) {
        return dwResult;
    }
    uint8_t abExpected[platform::scsi::kAnswerSize];
    platform::scsi::ExpectedAnswer(abChallenge, m_context.dwTableType, abExpected);
    // Only the reply bytes at the listed places count; the others are ignored, and the first
    // difference ends the check.
    for (size_t k = 0; k < platform::scsi::kAnswerSize; ++k) {
        if (abReply[platform::scsi::kAnswerPlaces[k]] != abExpected[k]) {
            return device::kAuthWrongAnswer;
        }
    }
    return 0;
}

// Uses a shorter challenge and a 16-bit answer, and gives the same code for every kind of failure.
// The opcode is 0xF0 whatever the table type.
uint32_t C_SCSIDevice::AuthenticateDeviceShort() {
    uint8_t abChallenge[platform::scsi::kShortChallengeSize];
    if (!platform::scsi::DrawShortChallenge(abChallenge)) {
        return device::kAuthShortFailed;
    }
    VendorCDB cdb(kOpTable, kSubAuthenticate);
    for (size_t i = 0; i < sizeof abChallenge; ++i) {
        cdb.SetU8(2 + i, abChallenge[i]);
    }
    uint8_t abReply[2] = {};
    // Sent on the unit already found; nothing is closed.
    if (SendCommand(cdb.Data(), VendorCDB::kSize, kDirectionIn, abReply, sizeof abReply, m_dwTimeout, 0) !=
        device::kMsOk) {
        return device::kAuthShortFailed;
    }
    const uint16_t wExpected = platform::scsi::ExpectedShortAnswer(abChallenge);
    // The high byte comes first: a reply of 0x12 0x34 is compared as 0x1234.
    return base::LoadBe16(abReply) == wExpected ? 0 : device::kAuthShortFailed;
}

uint32_t C_SCSIDevice::ReadDriveInfoTable(uint8_t* pCopy512) {
    // Reports success without reading anything, so m_table and the caller's copy keep what they
    // held.
    if (m_context.dwAuthorizeType == 1) {
        return 0;
    }
    std::memset(m_abReply, 0, sizeof m_abReply);
    const VendorCDB cdb(kOpTable, kSubDriveInfoTable);
    uint32_t dwResult = 0;
    if (OpenSendClose(cdb.Data(), VendorCDB::kSize, kDirectionIn, m_abReply, C_DriveInfoTable::kSize,
                      &dwResult) != device::kMsOk) {
        return device::kMsNoDevice;
    }
    if (dwResult == device::kSenseEmpty) {
        return device::kTableEmptySense;
    }
    if (dwResult != device::kMsOk) {
        return dwResult;
    }
    // Parsed only after a good reply, so a failed read leaves the earlier table in place. A caller
    // that passes pCopy512 must have room for the full table.
    m_table.Parse(m_abReply, C_DriveInfoTable::kSize);
    if (pCopy512) {
        std::memcpy(pCopy512, m_abReply, C_DriveInfoTable::kSize);
    }
    return 0;
}

// Takes lengths from 1 to kUnitDataMax. The buffer is written only on success, and an empty-sense
// result is passed on as it is, without a code of its own.
uint32_t C_SCSIDevice::ReadUnitData(uint8_t byIndex, uint8_t* pBuffer, uint32_t dwLength) {
    if (pBuffer == nullptr || dwLength == 0 || dwLength > kUnitDataMax) {
        return device::kMsInvalidParameter;
    }
    VendorCDB cdb(kOpTable, kSubUnitData);
    cdb.SetU8(2, byIndex);
    uint8_t abData[kUnitDataMax] = {};
    uint32_t dwResult = 0;
    if (OpenSendClose(cdb.Data(), VendorCDB::kSize, kDirectionIn, abData, static_cast<int32_t>(dwLength),
                      &dwResult) != device::kMsOk) {
        return device::kMsNoDevice;
    }
    if (dwResult == device::kMsOk) {
        std::memcpy(pBuffer, abData, dwLength);
    }
    return dwResult;
}

uint32_t C_SCSIDevice::ReadUnitIndex(uint8_t* pbyIndex) {
    *pbyIndex = 0;
    // Boards under this type are not asked; their index counts as 0.
    if (m_context.dwAuthorizeType == 1) {
        return 0;
    }
    // The index is the single byte of unit data entry 0. If the read fails, *pbyIndex keeps the 0
    // set above.
    return ReadUnitData(0, pbyIndex, 1);
}

// Gives the texts of the last table parsed and sends no command. A null pointer skips its text.
void C_SCSIDevice::GetIdentificationTexts(std::string* pVendor, std::string* pProduct,
                                          std::string* pRevision) const {
    if (pVendor)
        *pVendor = m_table.m_szVendor;
    if (pProduct)
        *pProduct = m_table.m_szProduct;
    if (pRevision)
        *pRevision = m_table.m_szRevision;
}

// Gives 0 when no unit is found, 1 for "1.00QV-TOOLS", 2 for "2.00QV-TOOLS" and 3 for everything
// else, such as "3.00QV-TOOLS" or an inquiry that failed.
uint32_t C_SCSIDevice::GetBoardKind() {
    uint8_t abInquiry[kInquiryLength] = {};
    // Opened here although Inquiry opens the unit again, because this is what separates a missing
    // board (0) from one that does not answer the inquiry (3).
    if (!OpenUnit(0)) {
        return 0;
    }
    if (Inquiry(abInquiry) != device::kMsOk) {
        return 3;
    }
    const char* pszText = reinterpret_cast<const char*>(abInquiry);
    if (std::memcmp(pszText + 36, "QV-TOOLS", 8) == 0) {
        if (std::memcmp(pszText + 32, "1.00", 4) == 0)
            return 1;
        if (std::memcmp(pszText + 32, "2.00", 4) == 0)
            return 2;
    }
    return 3;
}
