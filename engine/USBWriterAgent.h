// The engine's one door to a writer: every writer operation as one logged call over the writer
// command layer it owns, with the selected body's settings beside it. Current writers are
// addressed by serial text; the legacy-board operations go to the board the last connect found.
// Every result of the command layer is passed up unchanged. Waits go through the process-wide
// sleeper. One agent is driven from one thread at a time.
#pragma once

#include <cstdint>

#include "device/USBWriter.h"
#include "engine/WriterStatus.h"
#include "foundation/common/CLString.h"

class C_USBWriterAgent {
public:
    // Makes sure the process-wide debug log exists (as "QVUsbAgent" when nothing made it yet).
    C_USBWriterAgent();
    virtual ~C_USBWriterAgent();
    C_USBWriterAgent(const C_USBWriterAgent&) = delete;
    C_USBWriterAgent& operator=(const C_USBWriterAgent&) = delete;

    // Current writers.
    int32_t SetFusewrightVidPid();
    int32_t GetFusewrightDeviceCount();
    I_QVUsbDeviceInfo* USB_GetFusewrightDeviceInfo(int32_t i32DeviceIndex);
    int32_t FusewrightReadMemory(const char* ptszSerialNo, int32_t i32MemoryType,
                                 uint32_t dwReadMemoryAddress, uint8_t* pBuffer, uint32_t dwReadLen,
                                 uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    int32_t FusewrightWriteMemory(const char* ptszSerialNo, int32_t i32MemoryType,
                                  uint32_t dwWriteMemoryAddress, const uint8_t* pBuffer, uint32_t dwWriteLen,
                                  uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime,
                                  bool bIsVerify);
    int32_t FusewrightChipErase(const char* ptszSerialNo, uint32_t dwTimeOut, uint16_t wRetryTimes,
                                uint16_t wRetrySleepTime);
    int32_t FusewrightBlockErase(const char* ptszSerialNo, int32_t i32MemoryType, uint32_t dwBlockAddress,
                                 uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    int32_t FusewrightJump(const char* ptszSerialNo, uint32_t dwJumpAddress, uint32_t dwTimeOut,
                           uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    int32_t FusewrightDeviceReset(const char* ptszSerialNo);
    int32_t FusewrightBootHeaderParsing(const char* ptszSerialNo, int32_t i32MemoryType,
                                        uint32_t dwMemoryAddress, const uint8_t* pBuffer, uint32_t dwDataLen,
                                        uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    int32_t FusewrightBootHeaderWrite(const char* ptszSerialNo, uint32_t dwStartAddress,
                                      const uint8_t* pBuffer, uint32_t dwWriteLen, uint32_t dwTimeOut,
                                      uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    int32_t FusewrightBootLoaderWrite(const char* ptszSerialNo, uint32_t dwStartAddress,
                                      const uint8_t* pBuffer, uint32_t dwWriteLen, uint32_t dwTimeOut,
                                      uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    int32_t FusewrightVendorCommand(const char* ptszSerialNo, int32_t i32MainCommandID,
                                    int32_t i32SubCommandID, int32_t i32MemoryType, uint32_t dwMemoryAddress,
                                    uint8_t* pBuffer, uint32_t dwLen, uint32_t dwTimeOut,
                                    uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    int32_t FusewrightDFUOnlineProcess(const char* ptszSerialNo, int32_t i32DoActionCount,
                                       I_ProgressCallback* pProgress, uint32_t dwTimeOut,
                                       uint16_t wRetryTimes, uint16_t wRetrySleepTime);

    // Legacy writer boards.
    // The board type comes back through the pointer: 1 found, 3 no board, 0 failure.
    int32_t ConnectDevice(int32_t* pi32WriterType);
    int32_t ConnectDevice_SetDevice(int32_t i32DeviceSel);
    // On success the board's version text goes to pVersion.
    int32_t GetBoardVersion(I_CLString* pVersion);
    // Connects, then copies i32ReadSize bytes from byte i32DataOffset of the board's 512-byte
    // status block. With no legacy board (writer type other than 1) nothing is read or copied and
    // the result is 0: the caller tells the case by the writer type. A range outside the block (or
    // no buffer for it) is refused with kAgentInvalidParameter before anything is sent.
    int32_t GetDeviceStatusInfo(uint8_t* pByteReadData, int32_t i32ReadSize, int32_t i32DataOffset,
                                int32_t* pi32WriterType);
    int32_t GetDeviceStatusInfo_SetDevice(uint8_t* pByteReadData, int32_t i32ReadSize, int32_t i32DataOffset,
                                          int32_t i32DeviceSel);
    uint16_t GetDeviceStatus(int32_t i32DataOffset);
    int32_t WriteDeviceStatus(uint8_t byDeviceStatus);
    uint32_t GetPowerPinStatus();
    int32_t OTPControlPower(uint32_t dwPowerStep);
    int32_t SetLEDON(bool bIsON);
    // 1 loopback on, 0 off; any other flag sends nothing and gives kAgentBadArgument.
    int32_t SetLoopback(int32_t i32Flag);
    int32_t WriteToSRAM(const char* ptszFilePath);
    int32_t ReadFromSRAM(const char* ptszFilePath, uint32_t dwReadSize);
    int32_t ReadFromSDC(const char* ptszFilePath, uint32_t dwReadSize, int32_t i32DataOffset);
    int32_t ReadFromOTP(const char* ptszFilePath, uint32_t dwReadSize);
    int32_t WirteFileToSDC(const char* ptszFilePath, int32_t i32DataOffset);
    int32_t WriterDataToMemory(const uint8_t* pBuffer, uint32_t dwWriteDataSize, int32_t i32SDCOffset);
    int32_t ReadDataFromMemory(uint8_t* pBuffer, uint32_t dwReadSize, int32_t i32SDCOffset);
    // The comparisons run over the size rounded up to whole 512-byte sectors.
    int32_t CompareSDCWithSPI(uint32_t dwCompareSize);
    int32_t OTPCompareWithSDC(uint32_t dwCompareSize);

    // The text of a writer result code; any code without one gives "Error Code = %d". Needs no
    // writer, so the process texts call it without making an agent.
    static C_CLString GetErrorString(int32_t i32ErrorCode);

private:
    int32_t StatusInfo(bool bSelect, int32_t i32DeviceSel, uint8_t* pByteReadData, int32_t i32ReadSize,
                       int32_t i32DataOffset, int32_t* pi32WriterType);
    int32_t Compare(uint8_t bySubCode, uint32_t dwCompareSize);

    C_USBWriter m_writer;
    C_WriterStatus m_status;
};
