// The engine's one door to a writer: every writer operation as one logged call over the writer
// command layer it owns, with the selected body's settings beside it. Current writers are
// addressed by serial text; the legacy-board operations go to the board the last connect found.
// Every result of the command layer is passed up unchanged. Waits go through the process-wide
// sleeper. One agent is driven from one thread at a time.
#pragma once

#include <cstdint>

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterStatus.h"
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

    // OTP operations on the chips in a legacy board's sockets (USBWriterAgentOTP.cpp). They run the
    // action sections of the selected body with the board's power sequence around them; without a
    // body each returns kAgentNotInitialized before anything is sent. A fail mask receives the chips
    // of dwICIndexMask that failed. Every wait goes through the process-wide sleeper.
    C_WriterStatus& GetWriterStatus() { return m_status; }
    // The setting block from explicit values; the body's timing and retry values complete it.
    int32_t OTPSetSetting(uint16_t wSIEEnableBitMask, uint16_t wSIESelect, uint8_t byVDDIndex, uint8_t byVPPIndex,
                          uint16_t wClockFreqDivider, uint8_t byPageMode, uint8_t byNormalMode,
                          uint8_t byMCUSpecialMode, uint8_t bySPlusOTPMode, uint8_t byProgramWithVerify,
                          uint8_t byReadVppOn, uint8_t byMemType, uint8_t byMTPProgramMode,
                          uint16_t wReadClockFreqDivider, uint8_t byReadVDDIndex, uint8_t byReadVPPIndex,
                          uint16_t wWriteEndDelay, uint16_t wReadEndDelay, uint16_t wClkLowEn,
                          uint16_t wReadSleepTime, uint16_t wWriteSleepTime);
    // The setting block from the selected body: i32ActionMode 1 programs, 0 reads (any other mode
    // sends nothing and gives kAgentInvalidParameter). byCopyFlag 1 also stores it in the SD storage.
    int32_t OTPSetSetting(uint16_t wSIEEnableBitMask, uint16_t wSIESelect, int32_t i32ActionMode,
                          uint8_t byTrailing, uint8_t byCopyFlag);
    // 0 when the board's identification word matches the body's; 80 unreadable, 84 another board.
    int32_t CheckBoardID();
    // Runs the list in order; the first result that is not 0 ends it.
    int32_t PerformWriterActions(C_WriterActionContext* pContext, WriterActionList* pList);
    int32_t WriteToSDC(const char* ptszFilePath, I_ProgressCallback* pProgress);
    int32_t OTPProgramInfoFromFile(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                   uint32_t* pdwFailICIndexMask, const char* ptszFilePath);
    int32_t OTPEraseInfo(uint32_t dwICIndexMask, I_ProgressCallback* pProgress, uint32_t* pdwFailICIndexMask);
    int32_t OTPEraseInfoFromFile(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                 uint32_t* pdwFailICIndexMask, const char* ptszFilePath);
    int32_t MTPErase(uint32_t dwICIndexMask, I_ProgressCallback* pProgress, uint32_t* pdwFailICIndexMask);
    int32_t OTPProgramSecurityFromFile(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                       uint32_t* pdwFailICIndexMask, const char* ptszFilePath);
    int32_t OTPQuickLotNoCheckFromFile(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                       uint32_t* pdwFailICIndexMask, const char* ptszFilePath);
    int32_t OTPProgramFromSDC(const char* ptszFilePath, uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                              uint32_t* pdwFailICIndexMask);
    int32_t OTPCheckID(const char* ptszFileName, uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                       uint32_t* pdwFailICIndexMask);
    int32_t OTPBlankCheck(uint32_t dwICIndexMask, I_ProgressCallback* pProgress);
    int32_t OTPSecurityCheck(uint32_t dwICIndexMask, I_ProgressCallback* pProgress, uint32_t* pdwFailICIndexMask);
    int32_t QuickOTPBlankCheck(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                               uint32_t* pdwFailICIndexMask);
    int32_t OTPUploadInfo(uint32_t dwICIndexMask, const char* ptszBinFileName, I_ProgressCallback* pProgress);
    int32_t OTPUpload(uint32_t dwICIndexMask, const char* ptszBinFileName, I_ProgressCallback* pProgress);
    int32_t OTPVerifyData(uint32_t dwICIndexMask, const char* ptszBinFileName, I_ProgressCallback* pProgress);
    int32_t QuickOTPVerifyData(uint32_t dwICIndexMask, const char* ptszBinFileName, I_ProgressCallback* pProgress,
                               uint32_t* pdwFailICIndexMask);
    // Writes dwSNSize bytes of serial numbers at dwStartAddress of every chip (0xFD 0x39); the
    // progress callback is not called.
    int32_t OTPProgramSNFromBuffer(uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                                   uint32_t* pdwFailICIndexMask, const uint8_t* pByteSN, uint32_t dwSNSize,
                                   uint32_t dwStartAddress);

private:
    struct OTPRun;
    enum class PowerSequence { Program, ProgramShortEnd, Read, ReadNoChipIndex, Check, MTP };
    int32_t RunOTP(const OTPRun& run, uint32_t dwICIndexMask, I_ProgressCallback* pProgress,
                   uint32_t* pdwFailICIndexMask, const char* pszInput, const char* pszOutput);
    void PowerOn(PowerSequence sequence);
    void PowerOff(PowerSequence sequence);
    int32_t SendSetting(const S_OTPSetting& setting);

    int32_t StatusInfo(bool bSelect, int32_t i32DeviceSel, uint8_t* pByteReadData, int32_t i32ReadSize,
                       int32_t i32DataOffset, int32_t* pi32WriterType);
    int32_t Compare(uint8_t bySubCode, uint32_t dwCompareSize);

    C_USBWriter m_writer;
    C_WriterStatus m_status;
};
