// One suite over both backends of the device-agent library: emulated writers, and real writers on
// SG_IO, here a fake sysfs tree and an executor that hands each node's commands to an emulated
// writer. Whichever backend it runs on, the agent must list, open, command and lose a writer alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "emulator/Emulator.h"
#include "outside/quorvusb/EmulatorBackend.h"
#include "outside/quorvusb/QVUsbDeviceAgent.h"
#include "outside/quorvusb/QVUsbDeviceCommand.h"
#include "outside/quorvusb/SgIoBackend.h"
#include "outside/quorvusb/tests/EmulatedNodes.h"
#include "outside/quorvusb/tests/SenseFault.h"
#include "outside/quorvusb/tests/UsbFilter.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/FakeSysfs.h"
#include "platform/testing/Pattern.h"
#include "platform/testing/SenseTable.h"
#include "platform/testing/TestFolder.h"

namespace {

using fwtest::MakeCdb;
using Bytes = std::vector<uint8_t>;

// Writers behind the emulator backend: plugging one is adding its folder.
class EmulatorBench {
public:
    std::unique_ptr<quorvusb::WriterBackend> MakeBackend() {
        return std::make_unique<quorvusb::EmulatorBackend>(folder.Path());
    }
    bool Plug(const std::string& serial) { return emu.Plug({.serial = serial}); }
    bool Unplug(const std::string& serial) { return emu.Unplug(serial); }

    fwtest::TestFolder folder{"fw-contract"};
    emulator::Emulator emu{folder.Path()};
};

// Writers behind the SG_IO backend: plugging one adds a USB device and its sgN node to the sysfs
// tree and puts the emulated writer behind the node.
class SgIoBench {
public:
    std::unique_ptr<quorvusb::WriterBackend> MakeBackend() {
        auto nodes = std::make_unique<quorvusb_test::EmulatedNodes>(emu);
        nodes_ = nodes.get();
        for (const auto& [serial, sg] : plugged_) {
            nodes_->Attach("/dev/" + sg, serial);
        }
        return std::make_unique<quorvusb::SgIoBackend>(sys.Root(), "/dev", std::move(nodes));
    }
    // On the next free USB port, at the next node number unless sg is given.
    bool Plug(const std::string& serial, std::string sg = {}) {
        if (!emu.IsPresent(serial) && !emu.Plug({.serial = serial})) {
            return false;
        }
        const std::string port = std::to_string(++ports_);
        if (sg.empty()) {
            sg = "sg" + std::to_string(ports_);
        }
        sys.AddUsbStorage("pci0000:00/0000:00:14.0/usb1/1-" + port, "1", port, serial, sg, "QUORVAN",
                          "USB-MSDC_DISK_A");
        Attach(serial, sg);
        return true;
    }
    bool Unplug(const std::string& serial) {
        Detach(serial);
        return emu.Unplug(serial);
    }
    // The writer resets: its node leaves and it comes back at sg, keeping what it holds.
    void Reset(const std::string& serial, const std::string& sg) {
        Detach(serial);
        Plug(serial, sg);
    }

    fwtest::TestFolder folder{"fw-contract"};
    emulator::Emulator emu{folder.Path()};
    fwtest::FakeSysfs sys;

private:
    void Attach(const std::string& serial, const std::string& sg) {
        plugged_[serial] = sg;
        if (nodes_) {
            nodes_->Attach("/dev/" + sg, serial);
        }
    }
    void Detach(const std::string& serial) {
        const auto it = plugged_.find(serial);
        if (it == plugged_.end()) {
            return;
        }
        sys.RemoveNode(it->second);
        if (nodes_) {
            nodes_->Detach("/dev/" + it->second);
        }
        plugged_.erase(it);
    }

    quorvusb_test::EmulatedNodes* nodes_ = nullptr;  // owned by the backend
    std::map<std::string, std::string> plugged_;  // serial -> sgN
    int ports_ = 0;
};

template <typename Bench>
class BackendContract : public ::testing::Test {
protected:
    quorvusb::QVUsbDeviceAgent& Agent() {
        if (!agent_) {
            agent_ = std::make_unique<quorvusb::QVUsbDeviceAgent>(bench.MakeBackend());
        }
        return *agent_;
    }
    int32_t Enumerate(const char* product = "USB-MSDC_DISK_A") {
        S_UsbDeviceFilter f = quorvusb_test::Filter("QUORVAN", product);
        const S_UsbEnumDescriptor d{1, 1, &f};
        return Agent().Enumerate(&d);
    }
    std::vector<std::string> Listed() {
        std::vector<std::string> serials;
        for (int32_t i = 0; i < Agent().GetDeviceCount(); ++i) {
            serials.push_back(Agent().GetDeviceInfo(i)->GetSerialNumber());
        }
        std::sort(serials.begin(), serials.end());
        return serials;
    }
    // The index of the listed writer with this serial number; -1 when it is not listed.
    int32_t IndexOf(const std::string& serial) {
        I_QVUsbDeviceInfo* info = Agent().GetDeviceInfoBySerial(serial.c_str());
        for (int32_t i = 0; info != nullptr && i < Agent().GetDeviceCount(); ++i) {
            if (Agent().GetDeviceInfo(i) == info) {
                return i;
            }
        }
        return -1;
    }
    // Opens the listed writer with this serial number, as the device layer does, and returns its
    // command channel; nullptr when it is not listed or does not open.
    I_QVUsbDeviceCommand* Open(const std::string& serial, I_QVUsbDevice** device) {
        *device = nullptr;
        const int32_t index = IndexOf(serial);
        if (index < 0 || Agent().OpenDevice(index, 1, device) != QVUSB_OK) {
            return nullptr;
        }
        I_QVUsbDeviceCommand* command = nullptr;
        (*device)->GetInterface(1, &command);
        return command;
    }
    // The command blocks a writer received.
    std::vector<fwtest::Cdb> Received(const std::string& serial) {
        std::vector<fwtest::Cdb> cdbs;
        for (const auto& entry : bench.emu.ReadLog(serial)) {
            cdbs.push_back(entry.cdb);
        }
        return cdbs;
    }

    Bench bench;

private:
    std::unique_ptr<quorvusb::QVUsbDeviceAgent> agent_;
};

using Benches = ::testing::Types<EmulatorBench, SgIoBench>;
class BenchNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, EmulatorBench> ? "Emulator" : "SgIo";
    }
};
TYPED_TEST_SUITE(BackendContract, Benches, BenchNames);

TYPED_TEST(BackendContract, EnumerationListsThePluggedWritersOfTheProduct) {
    EXPECT_EQ(this->Enumerate(), QVUSB_NO_DEVICES);
    EXPECT_EQ(this->Agent().GetDeviceCount(), 0);
    ASSERT_TRUE(this->bench.Plug("QV1"));
    ASSERT_TRUE(this->bench.Plug("QV2"));
    ASSERT_EQ(this->Enumerate(), QVUSB_OK);
    EXPECT_EQ(this->Listed(), (std::vector<std::string>{"QV1", "QV2"}));
    I_QVUsbDeviceInfo* info = this->Agent().GetDeviceInfoBySerial("QV2");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetVendor(), "QUORVAN");
    EXPECT_STREQ(info->GetProduct(), "USB-MSDC_DISK_A");
    EXPECT_EQ(this->Agent().GetDeviceInfoBySerial("QV3"), nullptr);
    EXPECT_EQ(this->Enumerate("USB-ALL-WRITER"), QVUSB_NO_DEVICES);
    EXPECT_TRUE(this->Listed().empty());
}

TYPED_TEST(BackendContract, OpenedBySerialTheDeviceCommandsThatWriterUntilClosed) {
    ASSERT_TRUE(this->bench.Plug("QV1"));
    ASSERT_TRUE(this->bench.Plug("QV2"));
    ASSERT_EQ(this->Enumerate(), QVUSB_OK);
    I_QVUsbDevice* device = nullptr;
    I_QVUsbDeviceCommand* cmd = this->Open("QV2", &device);
    ASSERT_NE(cmd, nullptr);
    EXPECT_STREQ(device->GetDeviceInfo()->GetSerialNumber(), "QV2");
    EXPECT_EQ(device->IsOpen(), 1);
    const fwtest::Cdb probe = MakeCdb(0xFF, 0xFF, 7);
    EXPECT_EQ(cmd->DataOut(probe.data(), 16, nullptr, 0, 3, 1), QVUSB_OK);
    EXPECT_EQ(this->Received("QV2"), std::vector<fwtest::Cdb>{probe});
    EXPECT_TRUE(this->Received("QV1").empty());

    device->Close();
    EXPECT_EQ(device->IsOpen(), 0);
    EXPECT_EQ(cmd->DataOut(probe.data(), 16, nullptr, 0, 3, 1), QVUSB_TRANSPORT_ERROR);
    EXPECT_EQ(this->Received("QV2").size(), 1u) << "a closed device sends nothing";
    device->Release();
    I_QVUsbDevice* absent = nullptr;
    EXPECT_EQ(this->Open("QV3", &absent), nullptr);
}

TYPED_TEST(BackendContract, WhatIsWrittenReadsBackAndTheCommandsArriveAsSent) {
    ASSERT_TRUE(this->bench.Plug("QV1"));
    ASSERT_EQ(this->Enumerate(), QVUSB_OK);
    I_QVUsbDevice* device = nullptr;
    I_QVUsbDeviceCommand* cmd = this->Open("QV1", &device);
    ASSERT_NE(cmd, nullptr);
    Bytes data = fwtest::Pattern(1024, 5);
    const fwtest::Cdb write = MakeCdb(0xFF, 0x2A, 0x100, 0x83, 2, 2);
    const fwtest::Cdb read = MakeCdb(0xFF, 0x28, 0x100, 0x83, 2);
    ASSERT_EQ(cmd->DataOut(write.data(), 16, data.data(), 1024, 3, 1), QVUSB_OK);
    EXPECT_EQ(cmd->GetLastTransferred(), 1024u);
    EXPECT_EQ(cmd->GetLastScsiStatus(), 0u);
    Bytes back(1024);
    ASSERT_EQ(cmd->DataIn(read.data(), 16, back.data(), 1024, 3, 1), QVUSB_OK);
    EXPECT_EQ(back, data);
    EXPECT_EQ(this->Received("QV1"), (std::vector<fwtest::Cdb>{write, read}));
    device->Release();
}

TYPED_TEST(BackendContract, AFailedCommandGivesItsSenseAndCode) {
    ASSERT_TRUE(this->bench.Plug("QV1"));
    ASSERT_EQ(this->Enumerate(), QVUSB_OK);
    I_QVUsbDevice* device = nullptr;
    I_QVUsbDeviceCommand* cmd = this->Open("QV1", &device);
    ASSERT_NE(cmd, nullptr);
    const fwtest::Cdb read = MakeCdb(0xFF, 0x28, 0x100, 0x83, 1);
    Bytes back(512);
    for (const fwtest::SenseRow& row : fwtest::SenseTable()) {
        SCOPED_TRACE(row.code);
        ASSERT_TRUE(this->bench.emu.SetSenseFault("QV1", quorvusb_test::NextCommandSense(row)));
        EXPECT_EQ(cmd->DataIn(read.data(), 16, back.data(), 512, 3, 1), row.code);
        EXPECT_EQ(cmd->GetLastScsiStatus(), 2u);
        uint8_t sense[18] = {};
        ASSERT_EQ(cmd->GetLastSense(sense, sizeof sense), QVUSB_OK);
        EXPECT_EQ(Bytes(sense, sense + 18), fwtest::FixedSense(row.key, row.asc, row.ascq));
    }
    emulator::FaultRule lost;
    lost.count = 1;
    ASSERT_TRUE(this->bench.emu.SetTransportFault("QV1", lost));
    EXPECT_EQ(cmd->DataIn(read.data(), 16, back.data(), 512, 3, 1), QVUSB_TRANSPORT_ERROR);
    EXPECT_EQ(cmd->GetLastScsiStatus(), quorvusb::QVUsbDeviceCommand::kNoStatus);
    // The fault was used up: the writer answers again.
    EXPECT_EQ(cmd->DataIn(read.data(), 16, back.data(), 512, 3, 1), QVUSB_OK);
    device->Release();
}

TYPED_TEST(BackendContract, AWriterThatLeavesCanNeitherBeCommandedNorOpened) {
    ASSERT_TRUE(this->bench.Plug("QV1"));
    ASSERT_TRUE(this->bench.Plug("QV2"));
    ASSERT_EQ(this->Enumerate(), QVUSB_OK);
    I_QVUsbDevice* device = nullptr;
    I_QVUsbDeviceCommand* cmd = this->Open("QV1", &device);
    ASSERT_NE(cmd, nullptr);
    const int32_t index = this->IndexOf("QV1");
    EXPECT_EQ(this->Agent().DeviceOperation(index), QVUSB_OK);

    ASSERT_TRUE(this->bench.Unplug("QV1"));
    EXPECT_NE(this->Agent().DeviceOperation(index), QVUSB_OK);
    // Gone, not a lost command: the caller need not try again.
    EXPECT_EQ(cmd->DataOut(MakeCdb(0xFF, 0xFF).data(), 16, nullptr, 0, 3, 1), QVUSB_DEVICE_GONE);
    I_QVUsbDevice* again = nullptr;
    EXPECT_EQ(this->Agent().OpenDevice(index, 1, &again), QVUSB_TRANSPORT_ERROR);
    EXPECT_EQ(again, nullptr);
    EXPECT_STREQ(device->GetDeviceInfo()->GetSerialNumber(), "QV1") << "what was handed out stays readable";
    ASSERT_EQ(this->Enumerate(), QVUSB_OK);
    EXPECT_EQ(this->Listed(), std::vector<std::string>{"QV2"});
    EXPECT_TRUE(this->Received("QV2").empty());
    device->Release();
}

// On SG_IO an opened writer that resets comes back at another node while another writer takes its
// old one; the commands of the open device must follow the writer.
using SgIoAgent = BackendContract<SgIoBench>;

TEST_F(SgIoAgent, AnOpenDeviceFollowsItsWriterToItsNewNode) {
    ASSERT_TRUE(bench.Plug("QV1", "sg1"));
    ASSERT_EQ(Enumerate(), QVUSB_OK);
    I_QVUsbDevice* device = nullptr;
    I_QVUsbDeviceCommand* cmd = Open("QV1", &device);
    ASSERT_NE(cmd, nullptr);
    ASSERT_STREQ(device->GetDeviceInfo()->GetDevicePath(), "/dev/sg1");

    bench.Reset("QV1", "sg3");
    ASSERT_TRUE(bench.Plug("QV2", "sg1"));
    Bytes data = fwtest::Pattern(512, 9);
    const fwtest::Cdb write = MakeCdb(0xFF, 0x2A, 0x100, 0x83, 1, 1);
    EXPECT_EQ(cmd->DataOut(write.data(), 16, data.data(), 512, 3, 1), QVUSB_OK);
    EXPECT_EQ(Received("QV1"), std::vector<fwtest::Cdb>{write});
    EXPECT_TRUE(Received("QV2").empty()) << "the command reached the writer that took the old node";

    // Gone altogether while QV2 keeps sg1: the command fails and reaches nobody.
    ASSERT_TRUE(bench.Unplug("QV1"));
    EXPECT_EQ(cmd->DataOut(write.data(), 16, data.data(), 512, 3, 1), QVUSB_DEVICE_GONE);
    EXPECT_TRUE(Received("QV2").empty());
    device->Release();
}

}  // namespace
