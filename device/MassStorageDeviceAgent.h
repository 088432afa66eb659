// The device-agent interface the writer command layer talks to: command blocks on the selected
// device, property queries and a per-device operation, by serial text or by device index.
#pragma once

#include <cstdint>

class I_MassStorageDeviceAgent {
public:
    // The virtual functions keep this order: it is the table the implementations share.

    // Sends a 16-byte command block; bIsWrite true = data out (or no data), false = data in.
    virtual int32_t PassThrough(const uint8_t* cdb, bool bIsWrite, uint8_t* pData, int32_t i32DataSize,
                                uint32_t dwTimeOut, uint32_t dwFlag) = 0;                 // 0
    virtual int32_t GetPropertyABySerial(const char* pszSerial, uint32_t* pdwValue) = 0;  // 1
    virtual int32_t GetPropertyAByIndex(int32_t i32Index, uint32_t* pdwValue) = 0;        // 2
    virtual int32_t GetPropertyA(uint32_t* pdwValue) = 0;                                 // 3
    virtual int32_t GetPropertyBBySerial(const char* pszSerial, uint32_t* pdwValue) = 0;  // 4
    virtual int32_t GetPropertyBByIndex(int32_t i32Index, uint32_t* pdwValue) = 0;        // 5
    virtual int32_t GetPropertyB(uint32_t* pdwValue) = 0;                                 // 6
    virtual int32_t DeviceOperationBySerial(const char* pszSerial) = 0;                   // 7
    virtual int32_t DeviceOperationByIndex(int32_t i32Index) = 0;                         // 8

protected:
    // Implementations are destroyed through their own (virtual) destructor.
    ~I_MassStorageDeviceAgent() = default;
};
