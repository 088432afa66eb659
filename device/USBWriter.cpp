#include "device/USBWriter.h"

#include <cstring>
#include <vector>

#include "device/DeviceLog.h"
#include "device/VendorCDB.h"
#include "platform/Clock.h"

using device::Log;
using device::LogText;

namespace {

// Command blocks of the current writers.
constexpr uint8_t kOpMemory = 0xFF;
constexpr uint8_t kSubRead = 0x28;
constexpr uint8_t kSubWrite = 0x2A;
constexpr uint8_t kSubBlockErase = 0x20;
constexpr uint8_t kSubJump = 0xFF;
constexpr uint8_t kSubReset = 0xFE;
constexpr uint8_t kSubBootHeaderParsing = 0x51;

// Parameter offsets inside the block.
constexpr size_t kAtAddress = 2;           // u32
constexpr size_t kAtMemoryType = 6;        // u8
constexpr size_t kAtSectorCount = 7;       // u16
constexpr size_t kAtSectorCountLong = 10;  // u32 (write: unrounded length in sectors)

// The reset's fixed retry parameters.
constexpr uint32_t kResetTimeOut = 3;
constexpr uint16_t kResetRetryTimes = 3;
constexpr uint16_t kResetRetrySleep = 250;

constexpr uint32_t kPassThroughFlag = 1;

constexpr uint64_t RoundUp(uint64_t value, uint64_t unit) {
    return (value + unit - 1) / unit * unit;
}

// Reads and writes of 64 KB or more go in whole 64 KB pieces; shorter ones in whole sectors.
constexpr uint64_t RoundedTransferLength(uint32_t dwLength) {
    return dwLength >= C_USBWriter::kPieceSize ? RoundUp(dwLength, C_USBWriter::kPieceSize)
                                               : RoundUp(dwLength, C_USBWriter::kSectorSize);
}

// How far the address moves from one 64 KB piece to the next. The register space and the flash
// are addressed in bytes; there a step of 128 would land inside the piece just sent.
constexpr uint32_t PieceAddressStep(int32_t i32MemoryType) {
    return i32MemoryType == C_USBWriter::kMemoryRegisters || i32MemoryType == C_USBWriter::kMemoryFlashBytes
               ? C_USBWriter::kPieceSize
               : C_USBWriter::kPieceSectors;
}

}  // namespace

C_USBWriter::C_USBWriter()
    : C_MassStorageDeviceAgentEx(nullptr),
      m_szDeviceString{},
      m_abBlankBlock{},
      m_dwICIndex(0),
      m_dwReserved(0),
      m_pInnerAgent(nullptr) {
    std::memset(m_abBlankBlock, 0xFF, sizeof(m_abBlankBlock));
    device::Logger();  // makes the process-wide log under this layer's name when nobody has yet
    m_pInnerAgent = new C_MassStorageDeviceAgentEx();
}

C_USBWriter::~C_USBWriter() {
    delete m_pInnerAgent;
    m_pInnerAgent = nullptr;
}

int32_t C_USBWriter::SetFusewrightVidPid() {
    Log("=> C_USBWriter::SetFusewrightVidPid()");
    m_pInnerAgent->SetVendorProduct("QUORVAN", "USB-MSDC_DISK_A");
    Log("<= C_USBWriter::SetFusewrightVidPid(), i32RetVal = 0x%08X", 0);
    return 0;
}

int32_t C_USBWriter::GetFusewrightDeviceCount() {
    Log("=> C_USBWriter::GetFusewrightDeviceCount()");
    int32_t i32DeviceCount = 0;
    if (m_pInnerAgent->Refresh(1, 1, 0))
        i32DeviceCount = m_pInnerAgent->GetDeviceCount();
    Log("<= C_USBWriter::GetFusewrightDeviceCount(), i32DeviceCount = %d", i32DeviceCount);
    return i32DeviceCount;
}

I_QVUsbDeviceInfo* C_USBWriter::USB_GetFusewrightDeviceInfo(int32_t i32DeviceIndex) {
    Log("=> C_USBWriter::USB_GetFusewrightDeviceInfo(), i32DeviceIndex = %d", i32DeviceIndex);
    I_QVUsbDeviceInfo* pInfo = nullptr;
    if (const char* pszSerial = m_pInnerAgent->GetDeviceSerial(i32DeviceIndex))
        pInfo = m_pInnerAgent->GetDeviceInfo(pszSerial);
    Log("<= C_USBWriter::USB_GetFusewrightDeviceInfo(), pInfo = %p", static_cast<void*>(pInfo));
    return pInfo;
}

int32_t C_USBWriter::TransferPieces(uint8_t bySubCode, int32_t i32MemoryType, uint32_t dwAddress,
                                    uint8_t* pWork, uint64_t qwRounded, uint32_t dwUnroundedSectors,
                                    uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    const bool bIsWrite = bySubCode == kSubWrite;
    auto makeBlock = [&](uint32_t dwPieceAddress, uint16_t wSectors) {
        VendorCDB cdb(kOpMemory, bySubCode);
        cdb.SetU32(kAtAddress, dwPieceAddress);
        cdb.SetU8(kAtMemoryType, static_cast<uint8_t>(i32MemoryType));
        cdb.SetU16(kAtSectorCount, wSectors);
        if (bIsWrite)
            cdb.SetU32(kAtSectorCountLong, dwUnroundedSectors);
        return cdb;
    };

    if (qwRounded < kPieceSize) {
        const VendorCDB cdb = makeBlock(dwAddress, static_cast<uint16_t>(qwRounded / kSectorSize));
        return CmdPassThrough(cdb.Data(), bIsWrite, pWork, static_cast<int32_t>(qwRounded), dwTimeOut,
                              wRetryTimes, wRetrySleepTime);
    }
    const uint64_t qwPieces = qwRounded / kPieceSize;
    const uint32_t dwStep = PieceAddressStep(i32MemoryType);
    for (uint64_t k = 0; k < qwPieces; ++k) {
        const auto dwPieceAddress = static_cast<uint32_t>(dwAddress + k * dwStep);
        const VendorCDB cdb = makeBlock(dwPieceAddress, static_cast<uint16_t>(kPieceSectors));
        const int32_t i32RetVal = CmdPassThrough(cdb.Data(), bIsWrite, pWork + k * kPieceSize, kPieceSize,
                                                 dwTimeOut, wRetryTimes, wRetrySleepTime);
        if (i32RetVal != 0)
            return i32RetVal;
    }
    return 0;
}

int32_t C_USBWriter::USB_Fusewright_Read(const char* ptszSerialNo, int32_t i32MemoryType,
                                         uint32_t dwReadMemoryAddress, uint8_t* pBuffer, uint32_t dwReadLen,
                                         uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::USB_Fusewright_Read(), ptszSerialNo = %s, i32MemoryType = 0x%08X, "
        "dwReadMemoryAddress = 0x%08X, dwReadLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, "
        "wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MemoryType, dwReadMemoryAddress, dwReadLen, dwTimeOut, wRetryTimes,
        wRetrySleepTime);
    int32_t i32RetVal;
    if (dwReadLen != 0 && !pBuffer) {
        i32RetVal = kInvalidArgument;
    } else {
        const uint64_t qwRounded = RoundedTransferLength(dwReadLen);
        std::vector<uint8_t> work(qwRounded, 0xFF);
        if (!m_pInnerAgent->OpenDevice(ptszSerialNo)) {
            i32RetVal = kNoSuchDevice;
        } else {
            i32RetVal = TransferPieces(kSubRead, i32MemoryType, dwReadMemoryAddress, work.data(), qwRounded,
                                       0, dwTimeOut, wRetryTimes, wRetrySleepTime);
            if (i32RetVal == 0 && dwReadLen != 0)
                std::memcpy(pBuffer, work.data(), dwReadLen);
            m_pInnerAgent->CloseDevice(ptszSerialNo);
        }
    }
    Log("<= C_USBWriter::USB_Fusewright_Read(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::USB_Fusewright_Write(const char* ptszSerialNo, int32_t i32MemoryType,
                                          uint32_t dwWriteMemoryAddress, const uint8_t* pBuffer,
                                          uint32_t dwWriteLen, uint32_t dwTimeOut, uint16_t wRetryTimes,
                                          uint16_t wRetrySleepTime, bool bIsVerify) {
    Log("=> C_USBWriter::USB_Fusewright_Write(), ptszSerialNo = %s, i32MemoryType = 0x%08X, "
        "dwWriteMemoryAddress = 0x%08X, dwWriteLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, "
        "wRetrySleepTime = 0x%08X, bIsVerify = %d",
        LogText(ptszSerialNo), i32MemoryType, dwWriteMemoryAddress, dwWriteLen, dwTimeOut, wRetryTimes,
        wRetrySleepTime, bIsVerify ? 1 : 0);
    int32_t i32RetVal;
    if (dwWriteLen != 0 && !pBuffer) {
        i32RetVal = kInvalidArgument;
    } else {
        const uint64_t qwRounded = RoundedTransferLength(dwWriteLen);
        std::vector<uint8_t> work(qwRounded, 0xFF);
        if (dwWriteLen != 0)
            std::memcpy(work.data(), pBuffer, dwWriteLen);
        if (!m_pInnerAgent->OpenDevice(ptszSerialNo)) {
            i32RetVal = kNoSuchDevice;
        } else {
            i32RetVal = TransferPieces(kSubWrite, i32MemoryType, dwWriteMemoryAddress, work.data(), qwRounded,
                                       dwWriteLen / kSectorSize, dwTimeOut, wRetryTimes, wRetrySleepTime);
            m_pInnerAgent->CloseDevice(ptszSerialNo);
            if (i32RetVal == 0 && bIsVerify) {
                // Read back the whole padded length: the fill bytes must have arrived too.
                std::vector<uint8_t> readBack(qwRounded, 0xFF);
                i32RetVal = USB_Fusewright_Read(ptszSerialNo, i32MemoryType, dwWriteMemoryAddress,
                                                readBack.data(), static_cast<uint32_t>(qwRounded), dwTimeOut,
                                                wRetryTimes, wRetrySleepTime);
                if (i32RetVal == 0 && readBack != work)
                    i32RetVal = static_cast<int32_t>(kVerifyFailed);
            }
        }
    }
    Log("<= C_USBWriter::USB_Fusewright_Write(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::USB_Fusewright_BlockErase(const char* ptszSerialNo, int32_t i32MemoryType,
                                               uint32_t dwBlockAddress, uint32_t dwTimeOut,
                                               uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::USB_Fusewright_BlockErase(), ptszSerialNo = %s, i32MemoryType = 0x%08X, "
        "dwBlockAddress = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MemoryType, dwBlockAddress, dwTimeOut, wRetryTimes, wRetrySleepTime);
    int32_t i32RetVal = kNoSuchDevice;
    if (m_pInnerAgent->OpenDevice(ptszSerialNo)) {
        VendorCDB cdb(kOpMemory, kSubBlockErase);
        cdb.SetU32(kAtAddress, dwBlockAddress);
        cdb.SetU8(kAtMemoryType, static_cast<uint8_t>(i32MemoryType));
        i32RetVal = CmdPassThrough(cdb.Data(), true, nullptr, 0, dwTimeOut, wRetryTimes, wRetrySleepTime);
        m_pInnerAgent->CloseDevice(ptszSerialNo);
    }
    Log("<= C_USBWriter::USB_Fusewright_BlockErase(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::USB_Fusewright_Jump(const char* ptszSerialNo, uint32_t dwJumpAddress, uint32_t dwTimeOut,
                                         uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::USB_Fusewright_Jump(), ptszSerialNo = %s, dwJumpAddress = 0x%08X, dwTimeOut = "
        "0x%08X, "
        "wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), dwJumpAddress, dwTimeOut, wRetryTimes, wRetrySleepTime);
    int32_t i32RetVal = kNoSuchDevice;
    if (m_pInnerAgent->OpenDevice(ptszSerialNo)) {
        VendorCDB cdb(kOpMemory, kSubJump);
        cdb.SetU32(kAtAddress, dwJumpAddress);
        i32RetVal = CmdPassThrough(cdb.Data(), true, nullptr, 0, dwTimeOut, wRetryTimes, wRetrySleepTime);
        m_pInnerAgent->CloseDevice(ptszSerialNo);
    }
    Log("<= C_USBWriter::USB_Fusewright_Jump(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::USB_Fusewright_DeviceReset(const char* ptszSerialNo) {
    Log("=> C_USBWriter::USB_Fusewright_DeviceReset(), ptszSerialNo = %s", LogText(ptszSerialNo));
    int32_t i32RetVal = kNoSuchDevice;
    if (m_pInnerAgent->OpenDevice(ptszSerialNo)) {
        const VendorCDB cdb(kOpMemory, kSubReset);
        // The writer restarts and may drop the command's answer, so the answer does not count and
        // the device is left open.
        const int32_t i32CmdRetVal =
            CmdPassThrough(cdb.Data(), false, nullptr, 0, kResetTimeOut, kResetRetryTimes, kResetRetrySleep);
        Log("C_USBWriter::USB_Fusewright_DeviceReset(), reset command = 0x%08X", i32CmdRetVal);
        i32RetVal = 0;
    }
    Log("<= C_USBWriter::USB_Fusewright_DeviceReset(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::USB_Fusewright_BootHeaderParsing(const char* ptszSerialNo, int32_t i32MemoryType,
                                                      uint32_t dwMemoryAddress, const uint8_t* pBuffer,
                                                      uint32_t dwDataLen, uint32_t dwTimeOut,
                                                      uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::USB_Fusewright_BootHeaderParsing(), ptszSerialNo = %s, i32MemoryType = 0x%08X, "
        "dwMemoryAddress = 0x%08X, dwDataLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, "
        "wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MemoryType, dwMemoryAddress, dwDataLen, dwTimeOut, wRetryTimes,
        wRetrySleepTime);
    int32_t i32RetVal;
    if (dwDataLen != 0 && !pBuffer) {
        i32RetVal = kInvalidArgument;
    } else {
        const uint64_t qwRounded = RoundUp(dwDataLen, kSectorSize);
        const auto dwSectors = static_cast<uint32_t>(qwRounded / kSectorSize);
        std::vector<uint8_t> work(qwRounded, 0xFF);
        if (dwDataLen != 0)
            std::memcpy(work.data(), pBuffer, dwDataLen);
        i32RetVal = kNoSuchDevice;
        if (m_pInnerAgent->OpenDevice(ptszSerialNo)) {
            VendorCDB cdb(kOpMemory, kSubBootHeaderParsing);
            cdb.SetU32(kAtAddress, dwMemoryAddress);
            cdb.SetU8(kAtMemoryType, static_cast<uint8_t>(i32MemoryType));
            cdb.SetU16(kAtSectorCount, static_cast<uint16_t>(dwSectors));
            cdb.SetU32(kAtSectorCountLong, dwSectors);
            i32RetVal = CmdPassThrough(cdb.Data(), true, work.data(), static_cast<int32_t>(qwRounded),
                                       dwTimeOut, wRetryTimes, wRetrySleepTime);
            m_pInnerAgent->CloseDevice(ptszSerialNo);
        }
    }
    Log("<= C_USBWriter::USB_Fusewright_BootHeaderParsing(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::USB_Fusewright_VendorCommand(const char* ptszSerialNo, int32_t i32MainCommandID,
                                                  int32_t i32SubCommandID, int32_t i32MemoryType,
                                                  uint32_t dwMemoryAddress, uint8_t* pBuffer, uint32_t dwLen,
                                                  uint32_t dwTimeOut, uint16_t wRetryTimes,
                                                  uint16_t wRetrySleepTime) {
    Log("=> C_USBWriter::USB_Fusewright_VendorCommand(), ptszSerialNo = %s, i32MainCommandID = 0x%08X, "
        "i32SubCommandID = 0x%08X, i32MemoryType = 0x%08X, dwMemoryAddress = 0x%08X, dwLen = 0x%08X, "
        "dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MainCommandID, i32SubCommandID, i32MemoryType, dwMemoryAddress, dwLen,
        dwTimeOut, wRetryTimes, wRetrySleepTime);
    int32_t i32RetVal;
    if (dwLen != 0 && !pBuffer) {
        // A reply with nowhere to go: refused before anything is sent.
        i32RetVal = kInvalidArgument;
    } else {
        const uint64_t qwRounded = RoundUp(dwLen, kSectorSize);
        std::vector<uint8_t> work(qwRounded, 0xFF);
        i32RetVal = kNoSuchDevice;
        if (m_pInnerAgent->OpenDevice(ptszSerialNo)) {
            VendorCDB cdb(static_cast<uint8_t>(i32MainCommandID), static_cast<uint8_t>(i32SubCommandID));
            cdb.SetU32(kAtAddress, dwMemoryAddress);
            cdb.SetU8(kAtMemoryType, static_cast<uint8_t>(i32MemoryType));
            cdb.SetU16(kAtSectorCount, static_cast<uint16_t>(qwRounded / kSectorSize));
            i32RetVal =
                CmdPassThrough(cdb.Data(), false, dwLen != 0 ? work.data() : nullptr,
                               static_cast<int32_t>(qwRounded), dwTimeOut, wRetryTimes, wRetrySleepTime);
            if (i32RetVal == 0 && dwLen != 0)
                std::memcpy(pBuffer, work.data(), dwLen);
            m_pInnerAgent->CloseDevice(ptszSerialNo);
        }
    }
    Log("<= C_USBWriter::USB_Fusewright_VendorCommand(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriter::CmdPassThrough(const uint8_t* cdb, bool bIsWrite, uint8_t* pData, int32_t i32DataSize,
                                    uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    // Only the first eight command bytes are logged, never the data.
    Log("=> C_USBWriter::CmdPassThrough(), cdb = %02X %02X %02X %02X %02X %02X %02X %02X, bIsWrite = %d, "
        "i32DataSize = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        cdb[0], cdb[1], cdb[2], cdb[3], cdb[4], cdb[5], cdb[6], cdb[7], bIsWrite ? 1 : 0, i32DataSize,
        dwTimeOut, wRetryTimes, wRetrySleepTime);
    int32_t i32RetVal = 0;
    uint32_t dwDelay = 0;
    for (int32_t n = 0;; ++n) {
        Log("Retry Count = %d", n);
        i32RetVal =
            m_pInnerAgent->PassThrough(cdb, bIsWrite, pData, i32DataSize, dwTimeOut, kPassThroughFlag);
        if (i32RetVal == 0 || n + 1 >= wRetryTimes)
            break;
        dwDelay += wRetrySleepTime;
        if (wRetrySleepTime != 0)
            platform::Sleep(dwDelay);
    }
    Log("<= C_USBWriter::CmdPassThrough(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}
