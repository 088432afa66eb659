// The writer agent's operations on legacy writer boards (opcode 0xFD).
#include <cstring>

#include "device/ResultCodes.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"
#include "engine/writeragent/USBWriterAgent.h"

namespace {

using engine::LogText;

// Each command built in this file starts with this opcode, followed by one of the sub codes below
// that picks the operation. The command layer takes the two as separate leading arguments, so a
// sub code has no meaning without the opcode.
constexpr uint8_t kOpLegacy = 0xFD;
constexpr uint8_t kSubStatus = 0x02;
constexpr uint8_t kSubSetting = 0x03;
constexpr uint8_t kSubLoopbackOff = 0x09;
constexpr uint8_t kSubLoopbackOn = 0x0A;
constexpr uint8_t kSubReadMemory = 0x28;
constexpr uint8_t kSubWriteMemory = 0x2A;
constexpr uint8_t kSubCompareOTP = 0xF6;
constexpr uint8_t kSubCompareSPI = 0xFC;

// Memory selectors for the read and write commands 0x28 and 0x2A. They share one number space, so
// the same command reaches a different memory when only this value changes.
constexpr uint8_t kMemorySRAM = 0;
constexpr uint8_t kMemorySDCard = 1;
constexpr uint8_t kMemoryOTP = 3;

// Serves both as the length of the status and setting blocks and as the rounding unit of Compare.
constexpr uint32_t kBlockSize = 512;
// At 512 bytes a sector, 128 sectors make 65,536 bytes, the same length as kCompareBank.
constexpr uint8_t kSectorsPerPiece = 128;
constexpr uint32_t kCompareBank = 0x10000;
constexpr uint32_t kDeviceStringSize = 17;
// The read buffer is one byte longer than this, which leaves room for a terminating zero.
constexpr uint32_t kBoardVersionRead = 11;

}  // namespace

// The device string is needed only to satisfy the command layer and is dropped on return; the
// caller gets the result code and, through the pointer, the board type.
int32_t C_USBWriterAgent::ConnectDevice(int32_t* pi32WriterType) {
    engine::Log("=> int C_USBWriterAgent::ConnectDevice()");
    char szDevice[kDeviceStringSize] = {};
    const int32_t i32RetVal = m_writer.ConnectDevice(szDevice, sizeof szDevice, pi32WriterType);
    engine::Log("<= int C_USBWriterAgent::ConnectDevice(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

// Picks the board by i32DeviceSel instead of taking the one a plain connect finds. No board type
// comes back on this path, so the result code is the sole answer.
int32_t C_USBWriterAgent::ConnectDevice_SetDevice(int32_t i32DeviceSel) {
    engine::Log("=> int C_USBWriterAgent::ConnectDevice_SetDevice(), i32DeviceSel = %d", i32DeviceSel);
    char szDevice[kDeviceStringSize] = {};
    const int32_t i32RetVal = m_writer.ConnectDevice_SetDevice(szDevice, sizeof szDevice, i32DeviceSel);
    engine::Log("<= int C_USBWriterAgent::ConnectDevice_SetDevice(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::GetBoardVersion(I_CLString* pVersion) {
    engine::Log("=> int C_USBWriterAgent::GetBoardVersion()");
    // Eleven bytes are read into twelve zeroed ones. The last byte stays zero, so the text ends
    // properly even when the board fills all eleven.
    uint8_t abVersion[kBoardVersionRead + 1] = {};
    const int32_t nRetVal = m_writer.GetBoardVersion(abVersion, kBoardVersionRead);
    // A failed read leaves the caller's string as it was. With a null pVersion the board is still
    // asked and the result code still tells whether it answered.
    if (nRetVal == 0 && pVersion != nullptr) {
        pVersion->SetString(reinterpret_cast<const char*>(abVersion));
    }
    engine::Log("<= int C_USBWriterAgent::GetBoardVersion(), nRetVal = %d", nRetVal);
    return nRetVal;
}

// Shared body of both GetDeviceStatusInfo calls. The order is fixed: check the range, connect,
// report the board type, read the whole block, then copy the part asked for. bSelect chooses which
// connect is used.
int32_t C_USBWriterAgent::StatusInfo(bool bSelect, int32_t i32DeviceSel, uint8_t* pByteReadData,
                                     int32_t i32ReadSize, int32_t i32DataOffset, int32_t* pi32WriterType) {
    // The caller's range must lie inside the block, whatever the board answers.
    if (i32ReadSize < 0 || i32DataOffset < 0 || int64_t{i32DataOffset} + i32ReadSize > kBlockSize ||
        (pByteReadData == nullptr && i32ReadSize > 0)) {
        // Offset 510 with size 2 ends at 512 and passes; size 4 ends at 514 and is refused. The
        // sum is made in 64 bits because two large 32-bit values could overflow. This return comes
        // before the connect, so *pi32WriterType is not written.
        return engine::kAgentInvalidParameter;
    }
    char szDevice[kDeviceStringSize] = {};
    int32_t i32WriterType = 0;
    // Only the plain connect fills i32WriterType; on the select path it keeps its initial 0.
    int32_t i32RetVal = bSelect ? m_writer.ConnectDevice_SetDevice(szDevice, sizeof szDevice, i32DeviceSel)
                                : m_writer.ConnectDevice(szDevice, sizeof szDevice, &i32WriterType);
    // Stored before the result is looked at, so the caller also gets the type when the connect
    // fails or finds no legacy board.
    if (pi32WriterType != nullptr) {
        *pi32WriterType = i32WriterType;
    }
    // A plain connect that succeeds without finding a legacy board leaves here with 0 and an
    // untouched buffer. The select path must not be tested for the type, since its 0 would always
    // look like a missing board.
    if (i32RetVal != 0 || (!bSelect && i32WriterType != device::kLegacyStateFound)) {
        return i32RetVal;
    }
    // The board is asked for the full block whatever the caller wants, and the requested range is
    // cut out locally.
    uint8_t abBlock[kBlockSize] = {};
    i32RetVal =
        m_writer.USB_ReadData(kOpLegacy, kSubStatus, abBlock, sizeof abBlock, 0, 0, 1, nullptr, false);
    // The caller's buffer changes only after a good read. The size test also keeps a null pointer,
    // which is allowed with size 0, away from memcpy.
    if (i32RetVal == 0 && i32ReadSize > 0) {
        std::memcpy(pByteReadData, abBlock + i32DataOffset, static_cast<size_t>(i32ReadSize));
    }
    return i32RetVal;
}

int32_t C_USBWriterAgent::GetDeviceStatusInfo(uint8_t* pByteReadData, int32_t i32ReadSize,
                                              int32_t i32DataOffset, int32_t* pi32WriterType) {
    engine::Log("=> int C_USBWriterAgent::GetDeviceStatusInfo(), i32ReadSize = %d, i32DataOffset = %d",
                i32ReadSize, i32DataOffset);
    // The false selects the plain connect, which makes the device number 0 a mere filler.
    const int32_t i32RetVal = StatusInfo(false, 0, pByteReadData, i32ReadSize, i32DataOffset, pi32WriterType);
    engine::Log("<= int C_USBWriterAgent::GetDeviceStatusInfo(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::GetDeviceStatusInfo_SetDevice(uint8_t* pByteReadData, int32_t i32ReadSize,
                                                        int32_t i32DataOffset, int32_t i32DeviceSel) {
    engine::Log(
        "=> int C_USBWriterAgent::GetDeviceStatusInfo_SetDevice(), i32ReadSize = %d, i32DataOffset = %d, "
        "i32DeviceSel = %d",
        i32ReadSize, i32DataOffset, i32DeviceSel);
    // No type pointer is passed because the selecting connect yields no type to report.
    const int32_t i32RetVal =
        StatusInfo(true, i32DeviceSel, pByteReadData, i32ReadSize, i32DataOffset, nullptr);
    engine::Log("<= int C_USBWriterAgent::GetDeviceStatusInfo_SetDevice(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

// Returns the status word itself, so there is no separate result code. Unlike GetDeviceStatusInfo
// it makes no connect call here and relies on an earlier one.
uint16_t C_USBWriterAgent::GetDeviceStatus(int32_t i32DataOffset) {
    engine::Log("=> WORD C_USBWriterAgent::GetDeviceStatus(), i32DataOffset = %d", i32DataOffset);
    const uint16_t wRetVal = m_writer.GetDeviceStatus(static_cast<uint32_t>(i32DataOffset));
    engine::Log("<= WORD C_USBWriterAgent::GetDeviceStatus(), wRetVal = 0x%04X", wRetVal);
    return wRetVal;
}

int32_t C_USBWriterAgent::WriteDeviceStatus(uint8_t byDeviceStatus) {
    engine::Log("=> int C_USBWriterAgent::WriteDeviceStatus(), byDeviceStatus = 0x%02X", byDeviceStatus);
    // The setting command carries a full 512-byte block. The status goes in byte 0 and the other
    // 511 bytes go out as zero.
    uint8_t abBlock[kBlockSize] = {};
    abBlock[0] = byDeviceStatus;
    const int32_t i32RetVal = m_writer.USB_WriteData(kOpLegacy, kSubSetting, abBlock, sizeof abBlock, 0, 0, 1,
                                                     false, false, 0, nullptr);
    engine::Log("<= int C_USBWriterAgent::WriteDeviceStatus(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

uint32_t C_USBWriterAgent::GetPowerPinStatus() {
    engine::Log("=> DWORD C_USBWriterAgent::GetPowerPinStatus()");
    const uint32_t dwRetVal = m_writer.GetPowerPinStatus();
    engine::Log("<= DWORD C_USBWriterAgent::GetPowerPinStatus(), dwRetVal = 0x%08X", dwRetVal);
    return dwRetVal;
}

// Sends a single power step with no waiting. The OTP operations call the command layer directly
// for their steps 0, 1 and 2, so these log lines appear only for steps asked for from outside.
int32_t C_USBWriterAgent::OTPControlPower(uint32_t dwPowerStep) {
    engine::Log("=> int C_USBWriterAgent::OTPControlPower()");
    const int32_t i32RetVal = m_writer.OTPControlPower(dwPowerStep);
    engine::Log("<= int C_USBWriterAgent::OTPControlPower()");
    return i32RetVal;
}

int32_t C_USBWriterAgent::SetLEDON(bool bIsON) {
    engine::Log("=> int C_USBWriterAgent::SetLEDON(), bIsON = %d", bIsON ? 1 : 0);
    const int32_t i32RetVal = m_writer.SetLEDON(bIsON);
    engine::Log("<= int C_USBWriterAgent::SetLEDON(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::SetLoopback(int32_t i32Flag) {
    engine::Log("=> int C_USBWriterAgent::SetLoopback()");
    // The refusal code is set first, so a flag other than 0 or 1 simply falls through with it.
    // Flag 1 maps to sub code 0x0A and flag 0 to 0x09.
    int32_t i32RetVal = engine::kAgentBadArgument;
    if (i32Flag == 1 || i32Flag == 0) {
        i32RetVal = m_writer.SendSimpleCommand(kOpLegacy, i32Flag == 1 ? kSubLoopbackOn : kSubLoopbackOff);
    }
    engine::Log("<= int C_USBWriterAgent::SetLoopback()");
    return i32RetVal;
}

int32_t C_USBWriterAgent::WriteToSRAM(const char* ptszFilePath) {
    engine::Log("=> int C_USBWriterAgent::WriteToSRAM(), ptszFilePath = %s", LogText(ptszFilePath));
    // Writing starts at address 0. No size is passed, so the amount follows from the file.
    const int32_t i32RetVal =
        m_writer.USB_WriteFile(kOpLegacy, kSubWriteMemory, 0, kMemorySRAM, ptszFilePath);
    engine::Log("<= int C_USBWriterAgent::WriteToSRAM(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::ReadFromSRAM(const char* ptszFilePath, uint32_t dwReadSize) {
    engine::Log("=> int C_USBWriterAgent::ReadFromSRAM(), ptszFilePath = %s, dwReadSize = 0x%08X",
                LogText(ptszFilePath), dwReadSize);
    // Reading also starts at address 0, but here the caller must give the size.
    const int32_t i32RetVal = m_writer.USB_ReadToFile(kOpLegacy, kSubReadMemory, 0, kMemorySRAM, dwReadSize,
                                                      ptszFilePath, nullptr, false);
    engine::Log("<= int C_USBWriterAgent::ReadFromSRAM(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::ReadFromSDC(const char* ptszFilePath, uint32_t dwReadSize, int32_t i32DataOffset) {
    engine::Log(
        "=> int C_USBWriterAgent::ReadFromSDC(), ptszFilePath = %s, dwReadSize = 0x%08X, "
        "i32DataOffset = 0x%08X",
        LogText(ptszFilePath), dwReadSize, i32DataOffset);
    // The signed offset is cast to its unsigned bit pattern, the same one the log shows in hex. An
    // offset of 0x80000000 or more therefore arrives here as a negative number and still names the
    // right place.
    const int32_t i32RetVal =
        m_writer.USB_ReadToFile(kOpLegacy, kSubReadMemory, static_cast<uint32_t>(i32DataOffset),
                                kMemorySDCard, dwReadSize, ptszFilePath, nullptr, false);
    engine::Log("<= int C_USBWriterAgent::ReadFromSDC(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

// Uses the plain memory read with the OTP selector. No setting block or power sequence is sent
// here, in contrast to OTPUpload, which runs the body's action section.
int32_t C_USBWriterAgent::ReadFromOTP(const char* ptszFilePath, uint32_t dwReadSize) {
    engine::Log("=> int C_USBWriterAgent::ReadFromOTP(), ptszFilePath = %s, dwReadSize = 0x%08X",
                LogText(ptszFilePath), dwReadSize);
    const int32_t i32RetVal = m_writer.USB_ReadToFile(kOpLegacy, kSubReadMemory, 0, kMemoryOTP, dwReadSize,
                                                      ptszFilePath, nullptr, false);
    engine::Log("<= int C_USBWriterAgent::ReadFromOTP(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::WirteFileToSDC(const char* ptszFilePath, int32_t i32DataOffset) {
    engine::Log("=> int C_USBWriterAgent::WirteFileToSDC(), ptszFilePath = %s, i32DataOffset = 0x%08X",
                LogText(ptszFilePath), i32DataOffset);
    // The counterpart of ReadFromSDC, with the same offset cast; the length again follows from the
    // file.
    const int32_t i32RetVal = m_writer.USB_WriteFile(
        kOpLegacy, kSubWriteMemory, static_cast<uint32_t>(i32DataOffset), kMemorySDCard, ptszFilePath);
    engine::Log("<= int C_USBWriterAgent::WirteFileToSDC(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::WriterDataToMemory(const uint8_t* pBuffer, uint32_t dwWriteDataSize,
                                             int32_t i32SDCOffset) {
    engine::Log(
        "=> int C_USBWriterAgent::WriterDataToMemory(), dwWriteDataSize = 0x%08X, i32SDCOffset = 0x%08X",
        dwWriteDataSize, i32SDCOffset);
    // Same command and memory as WirteFileToSDC, with the data taken from the caller's buffer. The
    // piece size is 128 here, while the single-block status calls pass 1.
    const int32_t i32RetVal = m_writer.USB_WriteData(kOpLegacy, kSubWriteMemory, pBuffer, dwWriteDataSize,
                                                     static_cast<uint32_t>(i32SDCOffset), kMemorySDCard,
                                                     kSectorsPerPiece, false, false, 0, nullptr);
    engine::Log("<= int C_USBWriterAgent::WriterDataToMemory(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::ReadDataFromMemory(uint8_t* pBuffer, uint32_t dwReadSize, int32_t i32SDCOffset) {
    engine::Log("=> int C_USBWriterAgent::ReadDataFromMemory(), dwReadSize = 0x%08X, i32SDCOffset = 0x%08X",
                dwReadSize, i32SDCOffset);
    // Mirrors WriterDataToMemory, so data written at an offset is read back with the same offset
    // and size. pBuffer must have room for dwReadSize bytes.
    const int32_t i32RetVal = m_writer.USB_ReadData(kOpLegacy, kSubReadMemory, pBuffer, dwReadSize,
                                                    static_cast<uint32_t>(i32SDCOffset), kMemorySDCard,
                                                    kSectorsPerPiece, nullptr, false);
    engine::Log("<= int C_USBWriterAgent::ReadDataFromMemory(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::Compare(uint8_t bySubCode, uint32_t dwCompareSize) {
    // Whole sectors; a size that cannot be rounded inside 32 bits names no range of the writer.
    const uint64_t qwRounded = (uint64_t{dwCompareSize} + kBlockSize - 1) / kBlockSize * kBlockSize;
    // Sizes 1 and 512 round to 512, 513 rounds to 1024, and 0 stays 0. The largest size that fits
    // is 0xFFFFFE00; one byte more would round to 0x100000000. The sum is made in 64 bits because
    // in 32 bits it would wrap to a small, valid-looking size.
    int32_t i32RetVal = engine::kAgentInvalidParameter;
    if (qwRounded <= UINT32_MAX) {
        // The comparison starts at address 0 and is split into banks of 0x10000 bytes, so a size
        // of 0x18000 covers one and a half banks.
        i32RetVal = m_writer.CompareByBank(kOpLegacy, bySubCode, 0, static_cast<uint32_t>(qwRounded),
                                           kCompareBank, nullptr);
    }
    engine::Log("%s", i32RetVal != 0 ? "Compare SPI Flash Failure" : "Compare SPI Flash Successfully");
    return i32RetVal;
}

int32_t C_USBWriterAgent::CompareSDCWithSPI(uint32_t dwCompareSize) {
    engine::Log("=> int C_USBWriterAgent::CompareSDCWithSPI(), dwCompareSize = 0x%08X", dwCompareSize);
    // The two comparisons differ only in the sub code; rounding and bank splitting are shared in
    // Compare.
    const int32_t i32RetVal = Compare(kSubCompareSPI, dwCompareSize);
    engine::Log("<= int C_USBWriterAgent::CompareSDCWithSPI(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int32_t C_USBWriterAgent::OTPCompareWithSDC(uint32_t dwCompareSize) {
    engine::Log("=> int C_USBWriterAgent::OTPCompareWithSDC(), dwCompareSize = 0x%08X", dwCompareSize);
    const int32_t i32RetVal = Compare(kSubCompareOTP, dwCompareSize);
    engine::Log("<= int C_USBWriterAgent::OTPCompareWithSDC(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}
