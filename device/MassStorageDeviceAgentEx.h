// The USB device-agent wrapper for current writers: creates the agent through the library's
// factory, fills the enumeration filter and passes command blocks to a device's command interface.
#pragma once

#include <cstdint>

#include "device/MassStorageDeviceAgentWinBase.h"

class C_MassStorageDeviceAgentEx : public C_MassStorageDeviceAgentWinBase {
public:
    explicit C_MassStorageDeviceAgentEx(const char* pszLibraryPath = nullptr);
    ~C_MassStorageDeviceAgentEx() override;

    // Command block on the selected device.
    int32_t PassThrough(const uint8_t* cdb, bool bIsWrite, uint8_t* pData, int32_t i32DataSize,
                        uint32_t dwTimeOut, uint32_t dwFlag) override;
    // Take the lock unless the calling thread holds it, as DeviceOperationByIndex does.
    int32_t GetPropertyAByIndex(int32_t i32Index, uint32_t* pdwValue) override;
    int32_t GetPropertyBByIndex(int32_t i32Index, uint32_t* pdwValue) override;
    bool CreateAgent() override;
    void GetEnumFilter(S_UsbEnumDescriptor* pDescriptor, uint32_t dwFilterSecondValue,
                       uint32_t dwFilterFirstValue) override;

    // New virtual functions, in table order.
    // Finds the device and its command interface under the lock, then transfers outside it.
    virtual int32_t PassThroughBySerial(const char* pszSerial, const uint8_t* cdb, bool bIsWrite,
                                        uint8_t* pData, int32_t i32DataSize, uint32_t dwTimeOut,
                                        uint32_t dwFlag);
    // 17 for an index outside the table or without an open device, 9 without command interface,
    // else the transfer's result. Takes the lock for the look-up unless the caller holds it.
    virtual int32_t PassThroughByIndex(int32_t i32Index, const uint8_t* cdb, bool bIsWrite, uint8_t* pData,
                                       int32_t i32DataSize, uint32_t dwTimeOut, uint32_t dwFlag);

    // The process-wide filter record that GetEnumFilter fills and the agent reads.
    static const S_UsbDeviceFilter& EnumFilter();

private:
    // The command interface of an open device, or 17 / 9.
    int32_t GetCommandLocked(int32_t i32Index, I_QVUsbDeviceCommand** ppCommand);
    static int32_t Transfer(I_QVUsbDeviceCommand* pCommand, const uint8_t* cdb, bool bIsWrite, uint8_t* pData,
                            int32_t i32DataSize, uint32_t dwTimeOut, uint32_t dwFlag);
};
