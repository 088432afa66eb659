/*
 * Plays the agent, its device objects and their command interface in memory, so that tests can
 * script results and inspect what arrived. Enumerate fills the list, OpenDevice makes a device
 * object from a list entry, and the command object from GetInterface passes both transfer
 * directions to FakeAgent::Run. Run records the transfer, applies a scripted result and only then
 * touches memory or the caller's buffer. Device objects and replaced list entries live as long as
 * the agent, so counters and pointers stay usable after a release or a new enumeration.
 */
#include "device/tests/FakeUsbAgent.h"

#include <algorithm>
#include <cstring>

#include "platform/base/ByteOrder.h"

namespace fake {

// Works byte by byte, so a range may cross blocks: 4 bytes at offset 510 fill the last two of
// block 0 and the first two of block 1.
void SparseMemory::Write(uint64_t offset, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const uint64_t at = offset + i;
        auto [it, added] = blocks_.try_emplace(at / 512);
        // A new block starts out as zeros and must be filled, or its unwritten bytes would not
        // read as 0xFF.
        if (added)
            it->second.fill(0xFF);
        it->second[at % 512] = data[i];
    }
}

void SparseMemory::Read(uint64_t offset, uint8_t* data, size_t size) const {
    for (size_t i = 0; i < size; ++i) {
        const uint64_t at = offset + i;
        auto it = blocks_.find(at / 512);
        data[i] = it == blocks_.end() ? 0xFF : it->second[at % 512];
    }
}

int32_t FakeCommand::DataIn(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t size,
                            uint32_t timeoutSeconds, uint32_t flag) {
    return device_->Agent()->Run(device_, true, cdb, cdbLength, data, size, timeoutSeconds, flag);
}

int32_t FakeCommand::DataOut(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t size,
                             uint32_t timeoutSeconds, uint32_t flag) {
    return device_->Agent()->Run(device_, false, cdb, cdbLength, data, size, timeoutSeconds, flag);
}

int32_t FakeDevice::GetInterface(uint32_t id, I_QVUsbDeviceCommand** command) {
    if (!agent_->commandInterface || id != 1) {
        *command = nullptr;
        return QVUSB_NOT_SUPPORTED;
    }
    *command = &command_;
    return 0;
}

void FakeAgent::List(const std::vector<std::string>& serials) {
    for (auto& info : listed_)
        retired_.push_back(std::move(info));
    // The moved-from entries are null pointers now and must go before new ones are added.
    listed_.clear();
    uint16_t port = 1;
    for (const auto& serial : serials)
        listed_.push_back(std::make_unique<FakeInfo>(serial, 1, port++));
}

int32_t FakeAgent::Enumerate(const S_UsbEnumDescriptor* descriptor) {
    ++enumerations;
    lastDescriptor = *descriptor;
    if (descriptor->pFilter)
        lastFilter = *descriptor->pFilter;
    // A forced 0 or no-devices code does not empty the list: the plugged serials are still listed
    // and only the return value changes.
    if (enumerateResult && *enumerateResult != 0 && *enumerateResult != QVUSB_NO_DEVICES) {
        List({});
        return *enumerateResult;
    }
    List(plugged);
    if (enumerateResult)
        return *enumerateResult;
    return plugged.empty() ? QVUSB_NO_DEVICES : 0;
}

I_QVUsbDeviceInfo* FakeAgent::GetDeviceInfo(int32_t index) {
    if (index < 0 || index >= GetDeviceCount())
        return nullptr;
    return listed_[index].get();
}

I_QVUsbDeviceInfo* FakeAgent::GetDeviceInfoBySerial(const char* serial) {
    for (auto& info : listed_) {
        if (std::strcmp(info->GetSerialNumber(), serial) == 0)
            return info.get();
    }
    return nullptr;
}

int32_t FakeAgent::OpenDevice(int32_t index, uint32_t flags, I_QVUsbDevice** device) {
    // Recorded before the checks, so refused opens count too.
    opens.push_back(index);
    if (index < 0 || index >= GetDeviceCount() || flags != 1)
        return QVUSB_INVALID_ARGUMENT;
    if (openResult != 0)
        return openResult;
    devices_.push_back(std::make_unique<FakeDevice>(this, static_cast<int>(devices_.size()),
                                                    listed_[index]->GetSerialNumber()));
    *device = devices_.back().get();
    return 0;
}

int FakeAgent::Unreleased() const {
    int n = 0;
    for (const auto& device : devices_)
        n += device->releases == 0 ? 1 : 0;
    return n;
}

int32_t FakeAgent::Run(FakeDevice* device, bool dataIn, const uint8_t* cdb, uint32_t cdbLength, uint8_t* data,
                       uint32_t size, uint32_t timeout, uint32_t flag) {
    Transfer t;
    t.serial = device->Serial();
    t.deviceId = device->Id();
    // Copies 16 bytes whatever cdbLength says, so the caller's block must be at least that long.
    std::memcpy(t.cdb.data(), cdb, t.cdb.size());
    t.cdbLength = cdbLength;
    t.dataIn = dataIn;
    t.dataNull = data == nullptr;
    t.size = size;
    t.timeout = timeout;
    t.flag = flag;
    if (!dataIn && data)
        t.dataOut.assign(data, data + size);
    transfers.push_back(t);

    int32_t result = 0;
    // Each transfer uses up one scripted result, a scripted 0 included. A failure leaves memory
    // and buffer untouched.
    if (!transferResults.empty()) {
        result = transferResults.front();
        transferResults.pop_front();
    }
    if (result != 0)
        return result;

    const bool byteAddressed = cdb[6] == 3 || cdb[6] == 6;
    // For address 2, type 0x83 gives offset 1024 and type 3 gives 2. Widening before the
    // multiplication keeps sectors from 0x800000 on from wrapping at 32 bits.
    const uint64_t offset = byteAddressed ? base::LoadBe32(cdb + 2) : uint64_t{base::LoadBe32(cdb + 2)} * 512;
    auto& mem = memory[t.serial];
    if (cdb[0] == 0xFF && cdb[1] == 0x2A && data) {
        mem.Write(offset, data, size);
    } else if (cdb[0] == 0xFF && cdb[1] == 0x28 && data) {
        mem.Read(offset, data, size);
        // Only the reply is altered; the stored byte stays intact.
        if (corruptReadByte && *corruptReadByte < size)
            data[*corruptReadByte] ^= 0x01;
    } else if (dataIn && data && reply) {
        const std::vector<uint8_t> bytes = reply(t);
        std::memcpy(data, bytes.data(), std::min<size_t>(bytes.size(), size));
    } else if (dataIn && data) {
        // Gives 1, 8, 15 and so on, wrapping at 256: byte 37 is 260, stored as 4.
        for (uint32_t i = 0; i < size; ++i)
            data[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return 0;
}

}  // namespace fake
