// The writer command layer: every writer operation as 16-byte vendor command blocks with an
// optional data phase. Current writers are addressed by serial text through the inner device-agent
// wrapper; each operation opens the device, sends its blocks through CmdPassThrough (with retries)
// and closes it again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "device/MassStorageDeviceAgentEx.h"
#include "device/OTPSettingBlock.h"
#include "device/ProgressCallback.h"
#include "device/VendorCDB.h"

class C_USBWriter : public C_MassStorageDeviceAgentEx {
public:
    static constexpr uint32_t kSectorSize = 512;
    static constexpr uint32_t kPieceSize = 65536;  // long transfers go in pieces of 64 KB
    static constexpr uint32_t kPieceSectors = kPieceSize / kSectorSize;
    // How long the on-line process polls for its done mark at most.
    static constexpr char kOnlineDeadlineSetting[] = "OnlineProcessDeadlineSeconds";
    static constexpr uint32_t kOnlineDeadlineDefaultSeconds = 1800;

    // Memory types the engine uses. 3 and 6 are addressed in bytes, 0x83 in sectors.
    static constexpr int32_t kMemoryRegisters = 3;
    static constexpr int32_t kMemoryFlashBytes = 6;
    static constexpr int32_t kMemoryIdentification = 0x77;
    static constexpr int32_t kMemoryStorage = 0x83;

    C_USBWriter();
    ~C_USBWriter() override;

    // Current writers.
    int32_t SetFusewrightVidPid();
    // Number of writers found by a fresh enumeration; 0 when it fails.
    int32_t GetFusewrightDeviceCount();
    // The agent's information object of a listed writer (owned by the agent); null when absent.
    I_QVUsbDeviceInfo* USB_GetFusewrightDeviceInfo(int32_t i32DeviceIndex);
    // dwReadLen bytes from the writer's memory; the buffer is written only on success.
    int32_t USB_Fusewright_Read(const char* ptszSerialNo, int32_t i32MemoryType, uint32_t dwReadMemoryAddress,
                                uint8_t* pBuffer, uint32_t dwReadLen, uint32_t dwTimeOut,
                                uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    // Writes dwWriteLen bytes (padded with 0xFF to whole sectors); with bIsVerify reads them back.
    int32_t USB_Fusewright_Write(const char* ptszSerialNo, int32_t i32MemoryType,
                                 uint32_t dwWriteMemoryAddress, const uint8_t* pBuffer, uint32_t dwWriteLen,
                                 uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime,
                                 bool bIsVerify);
    int32_t USB_Fusewright_BlockErase(const char* ptszSerialNo, int32_t i32MemoryType,
                                      uint32_t dwBlockAddress, uint32_t dwTimeOut, uint16_t wRetryTimes,
                                      uint16_t wRetrySleepTime);
    int32_t USB_Fusewright_Jump(const char* ptszSerialNo, uint32_t dwJumpAddress, uint32_t dwTimeOut,
                                uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    // Restarts the writer: 17 when it cannot be opened, else 0 whatever it answered. The device
    // stays open, as the writer goes away.
    int32_t USB_Fusewright_DeviceReset(const char* ptszSerialNo);
    int32_t USB_Fusewright_BootHeaderParsing(const char* ptszSerialNo, int32_t i32MemoryType,
                                             uint32_t dwMemoryAddress, const uint8_t* pBuffer,
                                             uint32_t dwDataLen, uint32_t dwTimeOut, uint16_t wRetryTimes,
                                             uint16_t wRetrySleepTime);
    // A command block with the caller's opcode and sub-code, data in; a zero length has no data phase.
    int32_t USB_Fusewright_VendorCommand(const char* ptszSerialNo, int32_t i32MainCommandID,
                                         int32_t i32SubCommandID, int32_t i32MemoryType,
                                         uint32_t dwMemoryAddress, uint8_t* pBuffer, uint32_t dwLen,
                                         uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime);

    // Stepped long operations (opcode 0xF8): a start step, poll steps until the writer reports done
    // (at most the announced number) and a finish step. 1 for a reply with a wrong step echo.
    int32_t USB_Fusewright_ChipErase(const char* ptszSerialNo, uint32_t dwTimeOut, uint16_t wRetryTimes,
                                     uint16_t wRetrySleepTime);
    // Sends the data (padded with 0xFF to whole sectors), then runs the steps of the same block.
    int32_t USB_Fusewright_BootHeaderWrite(const char* ptszSerialNo, uint32_t dwStartAddress,
                                           const uint8_t* pBuffer, uint32_t dwWriteLen, uint32_t dwTimeOut,
                                           uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    int32_t USB_Fusewright_BootLoaderWrite(const char* ptszSerialNo, uint32_t dwStartAddress,
                                           const uint8_t* pBuffer, uint32_t dwWriteLen, uint32_t dwTimeOut,
                                           uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    // The writer runs i32DoActionCount actions by itself; its poll statuses become progress texts
    // and positions on pProgress (may be null). The finish status's result code, 17, the pass-through
    // result, or device::kOnlineProcessFailed for a wrong step echo or when no done mark comes in time.
    int32_t USB_Fusewright_DFUOnlineProcess(const char* ptszSerialNo, int32_t i32DoActionCount,
                                            uint32_t dwTimeOut, uint16_t wRetryTimes,
                                            uint16_t wRetrySleepTime, I_ProgressCallback* pProgress);
    // Text and code of an on-line status from the result table (bUseErrorTable) or the progress
    // table. False, and nothing written, for an index without a record (valid: 0-19 and 255).
    static bool GetDFUOnlineProcrssStatus(uint32_t dwStatusIndex, const char** ppszStatusText,
                                          uint32_t* pdwStatusCode, bool bUseErrorTable);

    // One command block on the device opened just before, tried up to wRetryTimes times (at least
    // once) with waits of 1, 2, 3 ... times wRetrySleepTime ms between tries; a writer that is gone
    // (device::kWriterGone) is not tried again. The last try's result.
    int32_t CmdPassThrough(const uint8_t* cdb, bool bIsWrite, uint8_t* pData, int32_t i32DataSize,
                           uint32_t dwTimeOut, uint16_t wRetryTimes, uint16_t wRetrySleepTime);

    // Legacy writers (USBWriterLegacy.cpp): every command goes to the connected board through the
    // mass-storage device manager, addressed by the device string that a connect stored.
    // Connects to the first "USB-ALL-WRITER" board; *pi32State 1 found, 3 none (result 0), 0 failure.
    int32_t ConnectDevice(char* pszSerial, uint32_t dwSize, int32_t* pi32State);
    // Selector 0 "USB-ALL-WRITER", 1 "USB-GANG-WRITER", others no product.
    int32_t ConnectDevice_SetDevice(char* pszSerial, uint32_t dwSize, int32_t i32Selector);
    int32_t SetLEDON(bool bIsON);
    int32_t SetOperationState(uint8_t byState);
    int32_t SendSimpleCommand(uint8_t byOpcode, uint8_t bySubCode);
    // Power steps 0-7; any other step sends a block with opcode and sub-code 0.
    int32_t OTPControlPower(uint32_t dwStep);
    // The power-pin word, or 0xFFFFFFFF when the command fails.
    uint32_t GetPowerPinStatus();
    int32_t GetBoardVersion(uint8_t* pBuffer, uint32_t dwLength);
    // Word i of the 512-byte status block; 0 when the read fails.
    uint16_t GetDeviceStatus(uint32_t dwWordIndex);
    // Little-endian word i of a status block of the given size; 0 past its end.
    static uint16_t StatusBlockWord(const uint8_t* pBlock, size_t size, uint32_t dwWordIndex);
    int32_t QuickBlankCheck(uint32_t dwStart, uint32_t dwLength);
    int32_t QuickVerify(uint32_t dwStart, uint32_t dwLength);
    int32_t QuickSecureCheck(uint32_t dwStart, uint32_t dwLength);
    int32_t OTPEraseInfo(uint32_t dwStart, uint32_t dwLength, uint8_t byValue, I_ProgressCallback* pProgress);
    int32_t MTPErase(uint8_t byType, I_ProgressCallback* pProgress);
    // Single commands that no run of the suite sends.
    static constexpr uint32_t kBoardRecordLength = 14;
    // 0xFD 0x10 reading the board's 14-byte record (byte 10 carries the length).
    int32_t ReadBoardRecord(uint8_t* pBuffer);
    // 0xFD 0x0B with two parameter bytes in bytes 2-3.
    int32_t SendTwoByteCommand(uint8_t byFirst, uint8_t bySecond);
    // The caller's opcode and sub-code with seven parameter bytes in bytes 2-8; then a 100 ms
    // pause.
    static constexpr size_t kParameterBytes = 7;
    int32_t SendParameterCommand(uint8_t byOpcode, uint8_t bySubCode, const uint8_t* pParameters);
    // 0xFD 0xF5 and 0xFD 0xF6 over a range of sectors: the start sector in bytes 3-5, the number
    // of sectors in bytes 6-9.
    int32_t SectorRangeCommandF5(uint32_t dwStartSector, uint32_t dwSectors);
    int32_t SectorRangeCommandF6(uint32_t dwStartSector, uint32_t dwSectors);
    // Writes the 512-byte setting block, and with the copy flag also its copy in the SD storage.
    int32_t OTPSetSetting(const S_OTPSetting& setting);

    // Transfer loops: chunks of sectors per chunk x 512 bytes and a remainder; progress after every
    // chunk (a non-zero answer stops the loop and is its result); 100 ms after every chunk.
    int32_t USB_WriteData(uint8_t byOpcode, uint8_t bySubCode, const uint8_t* pData, uint32_t dwSize,
                          uint32_t dwAddress, uint8_t byByte6, uint8_t bySectorsPerChunk, bool bWordAddress,
                          bool bByteAddress, uint8_t byByte12, I_ProgressCallback* pProgress);
    int32_t USB_ReadData(uint8_t byOpcode, uint8_t bySubCode, uint8_t* pBuffer, uint32_t dwSize,
                         uint32_t dwAddress, uint8_t byByte6, uint8_t bySectorsPerChunk,
                         I_ProgressCallback* pProgress, bool bBlankCheck);
    int32_t USB_ReadOTPData(uint8_t byOpcode, uint8_t bySubCode, uint8_t* pBuffer, uint32_t dwSize,
                            uint32_t dwByteAddress, uint8_t byByte6, uint8_t bySectorsPerChunk,
                            I_ProgressCallback* pProgress, bool bBlankCheck, uint8_t byByte11);
    int32_t USB_ProgramOTPData(uint8_t byOpcode, uint8_t bySubCode, uint32_t dwByteAddress, uint32_t dwSize,
                               uint8_t bySectorsPerChunk, I_ProgressCallback* pProgress);
    int32_t USB_ProgramIFBlock(uint8_t byOpcode, uint8_t bySubCode, uint32_t dwByteAddress, uint32_t dwSize,
                               uint8_t bySectorsPerChunk, I_ProgressCallback* pProgress);
    int32_t CompareByBank(uint8_t byOpcode, uint8_t bySubCode, uint32_t dwStart, uint32_t dwSize,
                          uint32_t dwBankSize, I_ProgressCallback* pProgress);
    int32_t USB_WriteFile(uint8_t byOpcode, uint8_t bySubCode, uint32_t dwAddress, uint8_t byByte6,
                          const char* pszFilePath);
    // The file is replaced only when the whole read succeeded.
    int32_t USB_ReadToFile(uint8_t byOpcode, uint8_t bySubCode, uint32_t dwAddress, uint8_t byByte6,
                           uint32_t dwSize, const char* pszFilePath, I_ProgressCallback* pProgress,
                           bool bBlankCheck);
    // True when every byte is 0xFF; otherwise the first other byte goes to ReportError.
    static bool CheckBlankBuffer(const uint8_t* pData, uint32_t dwLength, uint32_t dwStartAddress,
                                 I_ProgressCallback* pProgress);

    // Legacy writers: the chip index that the quick OTP commands carry.
    void SetICIndex(uint32_t dwICIndex) { m_dwICIndex = dwICIndex; }
    uint32_t GetICIndex() const { return m_dwICIndex; }
    const char* GetDeviceString() const { return m_szDeviceString; }
    const uint8_t* GetBlankBlock() const { return m_abBlankBlock; }

    // Tests reach the inner wrapper to hand it an agent object.
    C_MassStorageDeviceAgentEx& InnerAgentForTesting() { return *m_pInnerAgent; }

private:
    // The read of dwReadLen bytes with its log lines: into pBuffer on success or, given pWork (of
    // the rounded length, filled by the caller, which keeps what the writer did not send), into
    // that buffer alone.
    int32_t ReadMemory(const char* ptszSerialNo, int32_t i32MemoryType, uint32_t dwReadMemoryAddress,
                       uint8_t* pBuffer, uint32_t dwReadLen, std::vector<uint8_t>* pWork, uint32_t dwTimeOut,
                       uint16_t wRetryTimes, uint16_t wRetrySleepTime);
    // Sends the blocks of a read or write of an already rounded length, piece by piece.
    int32_t TransferPieces(uint8_t byOpcodeSub, int32_t i32MemoryType, uint32_t dwAddress, uint8_t* pWork,
                           uint64_t qwRounded, uint32_t dwUnroundedSectors, uint32_t dwTimeOut,
                           uint16_t wRetryTimes, uint16_t wRetrySleepTime);

    // Boot header and boot loader: the data command, then the steps with the status sub-code.
    int32_t DataThenSteps(const char* pszOperation, uint8_t byDataSubCode, uint8_t byStatusSubCode,
                          const char* ptszSerialNo, uint32_t dwStartAddress, const uint8_t* pBuffer,
                          uint32_t dwWriteLen, uint32_t dwTimeOut, uint16_t wRetryTimes,
                          uint16_t wRetrySleepTime);

    // One command block to the connected legacy board (direction 0 in, 1 out or none).
    int32_t SendLegacy(const uint8_t* pCdb, uint8_t byDirection, uint8_t* pBuffer, uint32_t dwLength,
                       uint32_t* pdwSense = nullptr);
    int32_t Connect(const char* pszVendor, const char* pszProduct, char* pszSerial, uint32_t dwSize,
                    int32_t* pi32State);
    int32_t QuickCheck(uint8_t bySubCode, uint32_t dwStart, uint32_t dwLength);
    int32_t SectorRangeCommand(uint8_t bySubCode, uint32_t dwStartSector, uint32_t dwSectors);
    // The block of the chunk at a byte offset from the loop's start, for a length in bytes.
    using ChunkBlock = std::function<VendorCDB(uint32_t dwOffset, uint32_t dwLength)>;
    int32_t ReadChunks(const char* pszName, uint8_t* pBuffer, uint32_t dwSize, uint32_t dwByteAddress,
                       uint8_t bySectorsPerChunk, uint32_t dwRemainderUnit, I_ProgressCallback* pProgress,
                       bool bBlankCheck, const ChunkBlock& makeBlock);
    int32_t ProgramChunks(const char* pszName, uint32_t dwSize, uint8_t bySectorsPerChunk,
                          I_ProgressCallback* pProgress, const ChunkBlock& makeBlock);

    char m_szDeviceString[17];
    uint8_t m_abBlankBlock[512];
    uint32_t m_dwICIndex;
    uint32_t m_dwReserved;
    std::unique_ptr<C_MassStorageDeviceAgentEx> m_pInnerAgent;
};
