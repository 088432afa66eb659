/*
 * Passes device operations on to m_writer and records them in the engine log, and turns writer
 * result codes into texts. A forwarding method logs a "=>" line, calls its counterpart in m_writer
 * and returns the result unchanged; apart from the device information lookup, it also logs a "<="
 * line with that result. Arguments are not checked here, and timeouts and retries are only handed
 * down. GetErrorString works from the table alone and does not touch the device.
 */
#include "engine/writeragent/USBWriterAgent.h"

#include "device/DeviceLog.h"
#include "engine/base/EngineLog.h"

namespace {

using engine::LogText;

// Writer result codes with a text of their own.
struct ResultText {
    // The code is signed like the values the agent returns, so the two compare directly without a
    // cast.
    int32_t code;
    const char* text;
};

// Searched from the top, so the first entry with a code wins. The numbering has gaps, for example
// 15 and 25 to 32, and such codes get a numeric text in GetErrorString. A text must not be empty,
// because the lookup takes an empty string as "no entry found".
constexpr ResultText kResultTexts[] = {
    {0, "No error."},
    {1, "USB timeout."},
    {2, "No device."},
    {3, "Invalid handle."},
    {4, "SenseKey error."},
    {5, "Buffer not enough."},
    {6, "Invalid parameter."},
    {7, "Reserved empty."},
    {8, "SRB error."},
    {9, "Internal error."},
    {10, "Device type is not supported or device is not connected."},
    {11, "Password is not supported"},
    {12, "Table type is not supported."},
    {13, "Authorize type is not supported."},
    {14, "Data format is not supported."},
    {16, "Enum USB device fail."},
    {17, "Device is not opened."},
    {18, "Device is not connected."},
    {19, "Device is not responded."},
    {20, "Device authorization fail."},
    {21, "MassProduction tool initialize downloader fail."},
    {22, "MassProduction tool enum device fail."},
    {23, "MassProduction tool script file version fail."},
    {24, "Function is not implemented."},
    {33, "USB handle fail."},
    {34, "USB get device error."},
    {35, "SPI erase error."},
    {36, "SPI read error."},
    {37, "SPI write error."},
    {38, "Reserved command error."},
    {48, "Invailde Dll handle."},
    {49, "Invailde procedure pointer."},
    {64, "Download AppHeader fail."},
    {65, "Download Part0 fail."},
    {66, "Download Part1 fail."},
    {67, "Download Part2 fail."},
    {68, "Download Part3 fail."},
    {69, "Download Internal fail."},
    {70, "Download time out."},
    {71, "Download Part4 fail."},
    {72, "MP tool is running, please wait!"},
    {79, "Save configuration to Writer fail."},
    {80, "USB command open file fail."},
    {81, "OTP blank check fail."},
    {82, "OTP stop process."},
    {83, "OTP verify fail."},
    {84, "OTP board ID fail."},
    {85, "OTP check body ID fail."},
    {86, "OTP user break."},
    {0x101, "Memory insufficient."},
    {0x102, "Not initialize."},
    {0x103, "Open file fail."},
    {0x104, "Read file fail."},
    {0x105, "Write file fail."},
    {0x106, "Seek file fail."},
    {0x107, "Voltage value fail."},
    {0x201, "XML path is not matched."},
    {0x202, "XML buffer is not enough."},
    {0x300, "Device driver is not ready."},
    {0x8FFF, "Writer data to SDCard fail."},
};

}  // namespace

// Nothing is taken from this call. It runs once for each agent made this way, after the members
// have been constructed and before a method of the agent can be called.
C_USBWriterAgent::C_USBWriterAgent() {
    device::Logger();
}

C_USBWriterAgent::~C_USBWriterAgent() = default;

// The result is logged as eight hexadecimal digits, so a return value of 10 appears as 0x0000000A,
// while the texts of GetErrorString show unknown codes in decimal. Keep this in mind when matching
// a log line to a message.
int32_t C_USBWriterAgent::SetFusewrightVidPid() {
    engine::Log("=> int C_USBWriterAgent::SetFusewrightVidPid()");
    const int32_t i32RetVal = m_writer.SetFusewrightVidPid();
    engine::Log("<= int C_USBWriterAgent::SetFusewrightVidPid(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// The return value is a count and not a result code, so it is logged in decimal and should not be
// given to GetErrorString. Whatever m_writer returns is passed on, without a lower limit of zero.
int32_t C_USBWriterAgent::GetFusewrightDeviceCount() {
    engine::Log("=> int C_USBWriterAgent::GetFusewrightDeviceCount()");
    const int32_t i32DeviceCount = m_writer.GetFusewrightDeviceCount();
    engine::Log("<= int C_USBWriterAgent::GetFusewrightDeviceCount(), i32DeviceCount = %d", i32DeviceCount);
    return i32DeviceCount;
}

// Only the entry is logged, so a "=>" line without its "<=" partner is normal for this method. The
// index is not checked against the device count here. The pointer comes straight from m_writer;
// the agent neither copies the object nor keeps or frees it.
I_QVUsbDeviceInfo* C_USBWriterAgent::USB_GetFusewrightDeviceInfo(int32_t i32DeviceIndex) {
    engine::Log("=> I_QVUsbDeviceInfo* C_USBWriterAgent::USB_GetFusewrightDeviceInfo(), i32DeviceIndex = %d",
                i32DeviceIndex);
    return m_writer.USB_GetFusewrightDeviceInfo(i32DeviceIndex);
}

// The caller supplies pBuffer with room for dwReadLen bytes; neither the pointer nor the length is
// tested before the call. The log shows the address and length but not the data, so a log alone
// cannot tell what was read.
int32_t C_USBWriterAgent::FusewrightReadMemory(const char* ptszSerialNo, int32_t i32MemoryType,
                                               uint32_t dwReadMemoryAddress, uint8_t* pBuffer,
                                               uint32_t dwReadLen, uint32_t dwTimeOut, uint16_t wRetryTimes,
                                               uint16_t wRetrySleepTime) {
    // Logged before the call, so if the writer hangs or crashes the log still shows which
    // operation was under way and with which arguments. LogText is applied to the serial number
    // for the log only; the writer gets the caller's pointer.
    engine::Log(
        "=> int C_USBWriterAgent::FusewrightReadMemory(), ptszSerialNo = %s, i32MemoryType = 0x%08X, "
        "dwReadMemoryAddress = 0x%08X, dwReadLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, "
        "wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MemoryType, dwReadMemoryAddress, dwReadLen, dwTimeOut, wRetryTimes,
        wRetrySleepTime);
    // One call is made whatever wRetryTimes says. There is no retry loop at this level, so adding
    // one would multiply the attempts made below.
    const int32_t i32RetVal =
        m_writer.USB_Fusewright_Read(ptszSerialNo, i32MemoryType, dwReadMemoryAddress, pBuffer, dwReadLen,
                                     dwTimeOut, wRetryTimes, wRetrySleepTime);
    engine::Log("<= int C_USBWriterAgent::FusewrightReadMemory(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// Verification is requested through bIsVerify and left to m_writer. There is one result code for
// both, so the caller learns of a failed write and a failed verification through the same return
// value.
int32_t C_USBWriterAgent::FusewrightWriteMemory(const char* ptszSerialNo, int32_t i32MemoryType,
                                                uint32_t dwWriteMemoryAddress, const uint8_t* pBuffer,
                                                uint32_t dwWriteLen, uint32_t dwTimeOut, uint16_t wRetryTimes,
                                                uint16_t wRetrySleepTime, bool bIsVerify) {
    // The flag is logged as 1 or 0 to suit the %d in the format. The format's placeholders and the
    // arguments must stay in the same order and number when a parameter is added.
    engine::Log(
        "=> int C_USBWriterAgent::FusewrightWriteMemory(), ptszSerialNo = %s, i32MemoryType = 0x%08X, "
        "dwWriteMemoryAddress = 0x%08X, dwWriteLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, "
        "wRetrySleepTime = 0x%08X, bIsVerify = %d",
        LogText(ptszSerialNo), i32MemoryType, dwWriteMemoryAddress, dwWriteLen, dwTimeOut, wRetryTimes,
        wRetrySleepTime, bIsVerify ? 1 : 0);
    const int32_t i32RetVal =
        m_writer.USB_Fusewright_Write(ptszSerialNo, i32MemoryType, dwWriteMemoryAddress, pBuffer, dwWriteLen,
                                      dwTimeOut, wRetryTimes, wRetrySleepTime, bIsVerify);
    engine::Log("<= int C_USBWriterAgent::FusewrightWriteMemory(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// Takes no memory type and no address, in contrast to FusewrightBlockErase, so a caller cannot
// limit the erase to a region through this method.
int32_t C_USBWriterAgent::FusewrightChipErase(const char* ptszSerialNo, uint32_t dwTimeOut,
                                              uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    engine::Log(
        "=> int C_USBWriterAgent::FusewrightChipErase(), ptszSerialNo = %s, dwTimeOut = 0x%08X, "
        "wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), dwTimeOut, wRetryTimes, wRetrySleepTime);
    const int32_t i32RetVal =
        m_writer.USB_Fusewright_ChipErase(ptszSerialNo, dwTimeOut, wRetryTimes, wRetrySleepTime);
    engine::Log("<= int C_USBWriterAgent::FusewrightChipErase(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// Takes a start address but no length: how much is erased is settled below this layer. To clear a
// larger range, a caller has to make several calls and must know the block size itself.
int32_t C_USBWriterAgent::FusewrightBlockErase(const char* ptszSerialNo, int32_t i32MemoryType,
                                               uint32_t dwBlockAddress, uint32_t dwTimeOut,
                                               uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    engine::Log(
        "=> int C_USBWriterAgent::FusewrightBlockErase(), ptszSerialNo = %s, i32MemoryType = 0x%08X, "
        "dwBlockAddress = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MemoryType, dwBlockAddress, dwTimeOut, wRetryTimes, wRetrySleepTime);
    const int32_t i32RetVal = m_writer.USB_Fusewright_BlockErase(ptszSerialNo, i32MemoryType, dwBlockAddress,
                                                                 dwTimeOut, wRetryTimes, wRetrySleepTime);
    engine::Log("<= int C_USBWriterAgent::FusewrightBlockErase(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// The address is forwarded as given, with no check of alignment or range. A wrong value is
// therefore not stopped here, and the "=>" line is the place to look up which address was
// requested.
int32_t C_USBWriterAgent::FusewrightJump(const char* ptszSerialNo, uint32_t dwJumpAddress, uint32_t dwTimeOut,
                                         uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    engine::Log(
        "=> int C_USBWriterAgent::FusewrightJump(), ptszSerialNo = %s, dwJumpAddress = 0x%08X, "
        "dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), dwJumpAddress, dwTimeOut, wRetryTimes, wRetrySleepTime);
    const int32_t i32RetVal =
        m_writer.USB_Fusewright_Jump(ptszSerialNo, dwJumpAddress, dwTimeOut, wRetryTimes, wRetrySleepTime);
    engine::Log("<= int C_USBWriterAgent::FusewrightJump(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// Has no timeout or retry parameters, so a caller has no influence on how long the reset may take
// or how often it is tried. The return value tells only what m_writer reported for the call.
int32_t C_USBWriterAgent::FusewrightDeviceReset(const char* ptszSerialNo) {
    engine::Log("=> int C_USBWriterAgent::FusewrightDeviceReset(), ptszSerialNo = %s", LogText(ptszSerialNo));
    const int32_t i32RetVal = m_writer.USB_Fusewright_DeviceReset(ptszSerialNo);
    engine::Log("<= int C_USBWriterAgent::FusewrightDeviceReset(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// The buffer is input only, being const, and there is no output parameter. The outcome therefore
// reaches the caller through the result code alone.
int32_t C_USBWriterAgent::FusewrightBootHeaderParsing(const char* ptszSerialNo, int32_t i32MemoryType,
                                                      uint32_t dwMemoryAddress, const uint8_t* pBuffer,
                                                      uint32_t dwDataLen, uint32_t dwTimeOut,
                                                      uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    engine::Log(
        "=> int C_USBWriterAgent::FusewrightBootHeaderParsing(), ptszSerialNo = %s, i32MemoryType = 0x%08X, "
        "dwMemoryAddress = 0x%08X, dwDataLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, "
        "wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MemoryType, dwMemoryAddress, dwDataLen, dwTimeOut, wRetryTimes,
        wRetrySleepTime);
    const int32_t i32RetVal =
        m_writer.USB_Fusewright_BootHeaderParsing(ptszSerialNo, i32MemoryType, dwMemoryAddress, pBuffer,
                                                  dwDataLen, dwTimeOut, wRetryTimes, wRetrySleepTime);
    engine::Log("<= int C_USBWriterAgent::FusewrightBootHeaderParsing(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// Unlike FusewrightWriteMemory, this has no memory type and no verify flag. A caller who needs
// either of them has to use the general write.
int32_t C_USBWriterAgent::FusewrightBootHeaderWrite(const char* ptszSerialNo, uint32_t dwStartAddress,
                                                    const uint8_t* pBuffer, uint32_t dwWriteLen,
                                                    uint32_t dwTimeOut, uint16_t wRetryTimes,
                                                    uint16_t wRetrySleepTime) {
    engine::Log(
        "=> int C_USBWriterAgent::FusewrightBootHeaderWrite(), ptszSerialNo = %s, dwStartAddress = 0x%08X, "
        "dwWriteLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), dwStartAddress, dwWriteLen, dwTimeOut, wRetryTimes, wRetrySleepTime);
    const int32_t i32RetVal = m_writer.USB_Fusewright_BootHeaderWrite(
        ptszSerialNo, dwStartAddress, pBuffer, dwWriteLen, dwTimeOut, wRetryTimes, wRetrySleepTime);
    engine::Log("<= int C_USBWriterAgent::FusewrightBootHeaderWrite(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// The parameter list matches that of FusewrightBootHeaderWrite in types and order, so mixing up
// the two compiles without complaint. Only the writer function called and the name in the log
// differ.
int32_t C_USBWriterAgent::FusewrightBootLoaderWrite(const char* ptszSerialNo, uint32_t dwStartAddress,
                                                    const uint8_t* pBuffer, uint32_t dwWriteLen,
                                                    uint32_t dwTimeOut, uint16_t wRetryTimes,
                                                    uint16_t wRetrySleepTime) {
    engine::Log(
        "=> int C_USBWriterAgent::FusewrightBootLoaderWrite(), ptszSerialNo = %s, dwStartAddress = 0x%08X, "
        "dwWriteLen = 0x%08X, dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), dwStartAddress, dwWriteLen, dwTimeOut, wRetryTimes, wRetrySleepTime);
    const int32_t i32RetVal = m_writer.USB_Fusewright_BootLoaderWrite(
        ptszSerialNo, dwStartAddress, pBuffer, dwWriteLen, dwTimeOut, wRetryTimes, wRetrySleepTime);
    engine::Log("<= int C_USBWriterAgent::FusewrightBootLoaderWrite(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// The buffer is writable and no argument states a direction, so the caller must know from the
// command whether dwLen bytes are supplied or expected back. The main command, sub-command and
// memory type are neighbours of the same type, and swapping them would not be caught by the
// compiler.
int32_t C_USBWriterAgent::FusewrightVendorCommand(const char* ptszSerialNo, int32_t i32MainCommandID,
                                                  int32_t i32SubCommandID, int32_t i32MemoryType,
                                                  uint32_t dwMemoryAddress, uint8_t* pBuffer, uint32_t dwLen,
                                                  uint32_t dwTimeOut, uint16_t wRetryTimes,
                                                  uint16_t wRetrySleepTime) {
    // The command numbers are logged in hexadecimal, so a main command of 0xFD appears as
    // 0x000000FD. The buffer's content is left out.
    engine::Log(
        "=> int C_USBWriterAgent::FusewrightVendorCommand(), ptszSerialNo = %s, i32MainCommandID = 0x%08X, "
        "i32SubCommandID = 0x%08X, i32MemoryType = 0x%08X, dwMemoryAddress = 0x%08X, dwLen = 0x%08X, "
        "dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32MainCommandID, i32SubCommandID, i32MemoryType, dwMemoryAddress, dwLen,
        dwTimeOut, wRetryTimes, wRetrySleepTime);
    const int32_t i32RetVal = m_writer.USB_Fusewright_VendorCommand(
        ptszSerialNo, i32MainCommandID, i32SubCommandID, i32MemoryType, dwMemoryAddress, pBuffer, dwLen,
        dwTimeOut, wRetryTimes, wRetrySleepTime);
    engine::Log("<= int C_USBWriterAgent::FusewrightVendorCommand(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// The callback is forwarded without a null check and does not appear in the log. The action count
// is logged in decimal, the timing values in hexadecimal.
int32_t C_USBWriterAgent::FusewrightDFUOnlineProcess(const char* ptszSerialNo, int32_t i32DoActionCount,
                                                     I_ProgressCallback* pProgress, uint32_t dwTimeOut,
                                                     uint16_t wRetryTimes, uint16_t wRetrySleepTime) {
    engine::Log(
        "=> int C_USBWriterAgent::FusewrightDFUOnlineProcess(), ptszSerialNo = %s, i32DoActionCount = %d, "
        "dwTimeOut = 0x%08X, wRetryTimes = 0x%08X, wRetrySleepTime = 0x%08X",
        LogText(ptszSerialNo), i32DoActionCount, dwTimeOut, wRetryTimes, wRetrySleepTime);
    // The argument order changes here: pProgress is third in this method but last in the writer's
    // function.
    const int32_t i32RetVal = m_writer.USB_Fusewright_DFUOnlineProcess(
        ptszSerialNo, i32DoActionCount, dwTimeOut, wRetryTimes, wRetrySleepTime, pProgress);
    engine::Log("<= int C_USBWriterAgent::FusewrightDFUOnlineProcess(), i32RetVal = 0x%08X", i32RetVal);
    return i32RetVal;
}

// Looks the code up one entry after another and falls back to a numeric text. For example, 17
// gives "Device is not opened." and 0x101, which is 257, gives "Memory insufficient.", while 15
// has no entry and gives "Error Code = 15".
C_CLString C_USBWriterAgent::GetErrorString(int32_t i32ErrorCode) {
    engine::Log("=> CString C_USBWriterAgent::GetErrorString(), i32ErrorCode = 0x%08X", i32ErrorCode);
    C_CLString csReturnString;
    for (const ResultText& entry : kResultTexts) {
        if (entry.code == i32ErrorCode) {
            csReturnString = entry.text;
            break;
        }
    }
    // Still empty means that no entry matched; success is not affected, since 0 has a text of its
    // own. The code is printed as a signed number, so 0xA0000104 held in an int32_t reads "Error
    // Code = -1610612476".
    if (csReturnString.empty()) {
        csReturnString.Format("Error Code = %d", i32ErrorCode);
    }
    // Logged after the fallback, so the line shows the text the caller receives.
    engine::Log("<= CString C_USBWriterAgent::GetErrorString(), csReturnString = %s", csReturnString.c_str());
    return csReturnString;
}
