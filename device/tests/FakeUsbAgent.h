// An in-process stand-in for the USB device-agent library: an agent that lists scripted serials,
// device objects that count their Close and Release calls, and a command interface that records
// every command block and answers from a script. Memory types 3 and 6 are addressed in bytes,
// every other type in 512-byte sectors; reads (0xFF 0x28) and writes (0xFF 0x2A) go to a memory
// per serial that starts as 0xFF. Other data-in commands are answered by the reply script when one
// is set, else with a byte pattern.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/quorvusb/QVUsbApi.h"

namespace fake {

struct Transfer {
    std::string serial;
    int deviceId = 0;
    std::array<uint8_t, 16> cdb{};
    uint32_t cdbLength = 0;
    bool dataIn = false;
    bool dataNull = false;
    uint32_t size = 0;
    uint32_t timeout = 0;
    uint32_t flag = 0;
    std::vector<uint8_t> dataOut;  // what a data-out transfer carried
};

class FakeAgent;

// A sparse byte memory that reads 0xFF where nothing was written.
class SparseMemory {
public:
    void Write(uint64_t offset, const uint8_t* data, size_t size);
    void Read(uint64_t offset, uint8_t* data, size_t size) const;
    std::vector<uint8_t> Get(uint64_t offset, size_t size) const {
        std::vector<uint8_t> bytes(size);
        Read(offset, bytes.data(), size);
        return bytes;
    }
    void Set(uint64_t offset, const std::vector<uint8_t>& bytes) {
        Write(offset, bytes.data(), bytes.size());
    }

private:
    std::map<uint64_t, std::array<uint8_t, 512>> blocks_;
};

class FakeInfo final : public I_QVUsbDeviceInfo {
public:
    FakeInfo(std::string serial, uint16_t hub, uint16_t port)
        : serial_(std::move(serial)), hub_(hub), port_(port) {}
    ~FakeInfo() = default;
    const char* GetSerialNumber() override { return serial_.c_str(); }
    uint16_t GetHubNumber() override { return hub_; }
    uint16_t GetPortNumber() override { return port_; }
    const char* GetVendor() override { return "QUORVAN"; }
    const char* GetProduct() override { return "USB-MSDC_DISK_A"; }
    const char* GetDevicePath() override { return "/fake"; }

private:
    std::string serial_;
    uint16_t hub_, port_;
};

class FakeDevice;

class FakeCommand final : public I_QVUsbDeviceCommand {
public:
    explicit FakeCommand(FakeDevice* device) : device_(device) {}
    ~FakeCommand() = default;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    uint32_t GetInterfaceId() override { return 1; }
    int32_t GetLastSense(uint8_t*, uint32_t) override { return QVUSB_NOT_SUPPORTED; }
    uint32_t GetLastScsiStatus() override { return 0; }
    uint32_t GetLastTransferred() override { return 0; }
    int32_t Reserved6() override { return QVUSB_NOT_SUPPORTED; }
    int32_t DataIn(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t size,
                   uint32_t timeoutSeconds, uint32_t flag) override;
    int32_t DataOut(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t size,
                    uint32_t timeoutSeconds, uint32_t flag) override;
    int32_t Reserved9() override { return QVUSB_NOT_SUPPORTED; }
    uint32_t GetMaxTransferLength() override { return 0x10000; }
    uint32_t GetLogicalUnitCount() override { return 1; }

private:
    FakeDevice* device_;
};

class FakeDevice final : public I_QVUsbDevice {
public:
    FakeDevice(FakeAgent* agent, int id, const std::string& serial)
        : agent_(agent), id_(id), info_(serial, 1, 1), command_(this) {}
    ~FakeDevice() = default;
    uint32_t AddRef() override { return 1; }
    void Release() override { ++releases; }
    int32_t GetInterface(uint32_t id, I_QVUsbDeviceCommand** command) override;
    int32_t IsOpen() override { return closes == 0; }
    void Close() override { ++closes; }
    I_QVUsbDeviceInfo* GetDeviceInfo() override { return &info_; }

    FakeAgent* Agent() const { return agent_; }
    int Id() const { return id_; }
    std::string Serial() { return info_.GetSerialNumber(); }

    int releases = 0;
    int closes = 0;

private:
    FakeAgent* agent_;
    int id_;
    FakeInfo info_;
    FakeCommand command_;
};

class FakeAgent final : public I_QVUsbDeviceAgent {
public:
    ~FakeAgent() = default;

    // I_QVUsbDeviceAgent
    void Release() override { ++releases; }
    int32_t SetAccessCode(const char* code) override {
        accessCodes.push_back(code ? code : "(null)");
        return 0;
    }
    int32_t Enumerate(const S_UsbEnumDescriptor* descriptor) override;
    int32_t GetDeviceCount() override { return static_cast<int32_t>(listed_.size()); }
    I_QVUsbDeviceInfo* GetDeviceInfo(int32_t index) override;
    I_QVUsbDeviceInfo* GetDeviceInfoBySerial(const char* serial) override;
    int32_t OpenDevice(int32_t index, uint32_t flags, I_QVUsbDevice** device) override;
    int32_t DeviceOperation(int32_t index) override {
        deviceOperations.push_back(index);
        return 0x42;
    }
    uint32_t GetLastError() override { return 0; }
    uint32_t GetVersion() override { return 1; }
    int32_t Control(uint32_t, uint32_t) override { return QVUSB_NOT_SUPPORTED; }

    // Lists serials at once, as an enumeration would (for tests that only need a list).
    void List(const std::vector<std::string>& serials);

    // Runs one transfer for a device.
    int32_t Run(FakeDevice* device, bool dataIn, const uint8_t* cdb, uint32_t cdbLength, uint8_t* data,
                uint32_t size, uint32_t timeout, uint32_t flag);

    // Objects opened and not released yet.
    int Unreleased() const;
    // The device objects handed out, in opening order.
    FakeDevice* Device(size_t n) const { return devices_.at(n).get(); }
    size_t DeviceCount() const { return devices_.size(); }

    // Script.
    std::vector<std::string> plugged;        // what the next enumeration lists
    std::optional<int32_t> enumerateResult;  // forced enumeration result (a failure empties the list)
    std::deque<int32_t> transferResults;     // results of the next transfers; then 0
    int32_t openResult = 0;
    bool commandInterface = true;
    std::optional<size_t> corruptReadByte;  // flips that byte of every read reply
    // Answers successful data-in commands other than memory reads: the bytes land at the start of
    // the caller's buffer (at most its size), the rest of it stays as it was.
    std::function<std::vector<uint8_t>(const Transfer&)> reply;

    // Records.
    int releases = 0;
    int enumerations = 0;
    S_UsbEnumDescriptor lastDescriptor{};
    S_UsbDeviceFilter lastFilter{};
    std::vector<int32_t> opens;
    std::vector<int32_t> deviceOperations;
    std::vector<std::string> accessCodes;
    std::vector<Transfer> transfers;
    std::map<std::string, SparseMemory> memory;  // per serial

private:
    std::vector<std::unique_ptr<FakeInfo>> listed_;
    std::vector<std::unique_ptr<FakeInfo>> retired_;  // kept alive: callers may still hold them
    std::vector<std::unique_ptr<FakeDevice>> devices_;
};

}  // namespace fake
