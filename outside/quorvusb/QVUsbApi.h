// Object interfaces of the USB device-agent library (libQuorvUsbLibEx.so). Callers use every object
// through its table of virtual operations only, so the order of the virtual functions below is
// part of the library's binary interface: never reorder, insert or remove one.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of the library's operations: signed 32-bit, 0 success. Callers see only this header, so
// the codes are named here.
inline constexpr int32_t QVUSB_OK = 0;
// The command did not reach the writer or its answer was lost.
inline constexpr int32_t QVUSB_TRANSPORT_ERROR = 1;
// The command did not reach the writer because the writer is gone (unplugged): a new try cannot
// reach it either.
inline constexpr int32_t QVUSB_DEVICE_GONE = 0x48F;
inline constexpr int32_t QVUSB_NOT_SUPPORTED = 0x32;     // an operation this library does not offer
inline constexpr int32_t QVUSB_INVALID_ARGUMENT = 0x57;  // a null pointer, a bad index or a bad length
inline constexpr int32_t QVUSB_NO_DEVICES = 0x300;       // enumeration succeeded and found no matching writer
inline constexpr int32_t QVUSB_INTERNAL_ERROR = 0x54F;   // the library itself failed (out of memory)
// A CHECK CONDITION from the writer is returned as its sense code 0x8001 ... 0x800B or 0x8FFF.

// Enumeration filter; the caller owns it and the library only reads it during Enumerate.
struct S_UsbDeviceFilter {
    uint32_t dwFirstValue;          // 0
    uint32_t dwSecondValue;         // 4
    uint32_t dwVendorProductValid;  // 8
    char szVendor[32];              // 12, NUL-padded, not always terminated
    char szProduct[32];             // 44
    uint32_t dwVidPidValid;         // 76
    uint16_t wVid;                  // 80
    uint16_t wPid;                  // 82
    uint16_t wThird;                // 84
    char szExtra[40];               // 86
};
static_assert(offsetof(S_UsbDeviceFilter, szVendor) == 12);
static_assert(offsetof(S_UsbDeviceFilter, szProduct) == 44);
static_assert(offsetof(S_UsbDeviceFilter, dwVidPidValid) == 76);
static_assert(offsetof(S_UsbDeviceFilter, wVid) == 80);
static_assert(offsetof(S_UsbDeviceFilter, szExtra) == 86);

struct S_UsbEnumDescriptor {
    uint32_t dwVersion;  // 1
    uint32_t dwValue;
    S_UsbDeviceFilter* pFilter;
};

class I_QVUsbDevice;

// Describes one listed writer. Owned by the agent; valid until the agent is released.
class I_QVUsbDeviceInfo {
public:
    virtual const char* GetSerialNumber() = 0;  // 0
    virtual uint16_t GetHubNumber() = 0;        // 1
    virtual uint16_t GetPortNumber() = 0;       // 2
    virtual const char* GetVendor() = 0;        // 3
    virtual const char* GetProduct() = 0;       // 4
    virtual const char* GetDevicePath() = 0;    // 5: the node or emulator folder behind the writer

protected:
    ~I_QVUsbDeviceInfo() = default;
};

// The command channel of an opened writer. Owned by its device object.
class I_QVUsbDeviceCommand {
public:
    virtual uint32_t AddRef() = 0;          // 0
    virtual uint32_t Release() = 0;         // 1
    virtual uint32_t GetInterfaceId() = 0;  // 2: 1
    virtual int32_t GetLastSense(uint8_t* sense,
                                 uint32_t size) = 0;  // 3: fixed-format sense of the last command
    virtual uint32_t GetLastScsiStatus() = 0;         // 4
    virtual uint32_t GetLastTransferred() = 0;        // 5: bytes moved by the last command
    virtual int32_t Reserved6() = 0;                  // 6: QVUSB_NOT_SUPPORTED
    // 7, 8: one command block with data in, or with data out or no data (size 0).
    virtual int32_t DataIn(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t size,
                           uint32_t timeoutSeconds, uint32_t flag) = 0;
    virtual int32_t DataOut(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t size,
                            uint32_t timeoutSeconds, uint32_t flag) = 0;
    virtual int32_t Reserved9() = 0;              // 9: QVUSB_NOT_SUPPORTED
    virtual uint32_t GetMaxTransferLength() = 0;  // 10
    virtual uint32_t GetLogicalUnitCount() = 0;   // 11

protected:
    ~I_QVUsbDeviceCommand() = default;
};

// An opened writer.
class I_QVUsbDevice {
public:
    virtual uint32_t AddRef() = 0;                                                  // 0
    virtual void Release() = 0;                                                     // 1
    virtual int32_t GetInterface(uint32_t id, I_QVUsbDeviceCommand** command) = 0;  // 2: id 1 = commands
    virtual int32_t IsOpen() = 0;                                                   // 3
    virtual void Close() = 0;                                                       // 4
    virtual I_QVUsbDeviceInfo* GetDeviceInfo() = 0;                                 // 5

protected:
    ~I_QVUsbDevice() = default;
};

class I_QVUsbDeviceAgent {
public:
    virtual void Release() = 0;                           // 0
    virtual int32_t SetAccessCode(const char* code) = 0;  // 1
    virtual int32_t Enumerate(
        const S_UsbEnumDescriptor* descriptor) = 0;               // 2: 0 or QVUSB_NO_DEVICES = success
    virtual int32_t GetDeviceCount() = 0;                         // 3
    virtual I_QVUsbDeviceInfo* GetDeviceInfo(int32_t index) = 0;  // 4
    virtual I_QVUsbDeviceInfo* GetDeviceInfoBySerial(const char* serial) = 0;               // 5
    virtual int32_t OpenDevice(int32_t index, uint32_t flags, I_QVUsbDevice** device) = 0;  // 6
    virtual int32_t DeviceOperation(int32_t index) = 0;          // 7: 0 while the writer is still there
    virtual uint32_t GetLastError() = 0;                         // 8
    virtual uint32_t GetVersion() = 0;                           // 9
    virtual int32_t Control(uint32_t code, uint32_t value) = 0;  // 10: QVUSB_NOT_SUPPORTED

protected:
    ~I_QVUsbDeviceAgent() = default;
};

// The library's one export: creates an agent (reserved must be 0). Returns 0 and sets *agent.
extern "C" int32_t QVAPI_CreateQVUsbDeviceAgent(uint32_t reserved, I_QVUsbDeviceAgent** agent);
using PFN_QVAPI_CreateQVUsbDeviceAgent = int32_t (*)(uint32_t, I_QVUsbDeviceAgent**);
