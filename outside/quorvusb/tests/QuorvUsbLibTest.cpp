// The device-agent library as the suite uses it: loaded at run time from the build's bin/, driven
// through its object interfaces only, with emulated writers behind it (or none on SG_IO).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "emulator/Emulator.h"
#include "outside/quorvusb/QVUsbApi.h"
#include "outside/quorvusb/tests/SenseFault.h"
#include "outside/quorvusb/tests/UsbFilter.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/Files.h"
#include "platform/testing/Pattern.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/SenseTable.h"
#include "platform/testing/TestFolder.h"

namespace {

using emulator::Emulator;
using fwtest::Cdb;
using fwtest::MakeCdb;
using fwtest::Pattern;

// The library handle is never closed, because the returned function and the objects it makes live
// in that library. RTLD_NOW makes an unresolved symbol fail here instead of at a later call. A
// missing export comes back as null without a failure of its own, so callers check the result.
PFN_QVAPI_CreateQVUsbDeviceAgent LoadFactory(const std::string& file) {
    void* library = dlopen((fwtest::BinDir() + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ADD_FAILURE() << dlerror();
        return nullptr;
    }
    return reinterpret_cast<PFN_QVAPI_CreateQVUsbDeviceAgent>(dlsym(library, "QVAPI_CreateQVUsbDeviceAgent"));
}

PFN_QVAPI_CreateQVUsbDeviceAgent Factory() {
    // Loaded once per process and shared by the tests. A failed load is kept as null as well, so
    // SetUp then stops every test of the fixture.
    static const PFN_QVAPI_CreateQVUsbDeviceAgent factory = LoadFactory("libQuorvUsbLibEx.so");
    return factory;
}

using quorvusb_test::Filter;

// Points the library at a fresh emulator root through the environment and keeps the one agent a
// test works with. A test plugs writers through emu, calls MakeAgent, and only then Enumerate and
// Open, since both use the agent without checking it.
class QuorvUsbLibTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Factory(), nullptr);
        ::setenv("FUSEWRIGHT_EMULATOR", root.Path().c_str(), 1);
    }
    // Runs even when SetUp fails, so the agent may still be null. Releasing it here puts its end
    // before that of the emulator and the folder, which are members destroyed later.
    void TearDown() override {
        if (agent) {
            agent->Release();
        }
        ::unsetenv("FUSEWRIGHT_EMULATOR");
    }

    // Overwrites the agent pointer, so a test that wants a second agent must release the first one
    // itself.
    I_QVUsbDeviceAgent* MakeAgent() {
        EXPECT_EQ(Factory()(0, &agent), QVUSB_OK);
        return agent;
    }
    // Null for both names asks for writers of any vendor and product.
    int32_t Enumerate(const char* vendor = "QUORVAN", const char* product = "USB-MSDC_DISK_A") {
        S_UsbDeviceFilter f = Filter(vendor, product);
        const S_UsbEnumDescriptor d{1, 1, &f};
        return agent->Enumerate(&d);
    }
    // Opens writer `index` and returns its command channel.
    I_QVUsbDeviceCommand* Open(int32_t index, I_QVUsbDevice** device = nullptr) {
        I_QVUsbDevice* d = nullptr;
        EXPECT_EQ(agent->OpenDevice(index, 1, &d), QVUSB_OK);
        I_QVUsbDeviceCommand* command = nullptr;
        // When the open failed there is no device to ask; the -1 makes this check fail too instead
        // of crashing on a null pointer.
        EXPECT_EQ(d ? d->GetInterface(1, &command) : -1, QVUSB_OK);
        if (device) {
            *device = d;
        }
        return command;
    }

    fwtest::TestFolder root;
    // Must stay declared after root, whose path it is built from: members are initialised in
    // declaration order.
    Emulator emu{root.Path()};
    // Released by TearDown; a test that releases it earlier must set it to null or it would be
    // released twice.
    I_QVUsbDeviceAgent* agent = nullptr;
};

TEST_F(QuorvUsbLibTest, BothLibrariesExportTheFactory) {
    EXPECT_NE(LoadFactory("libQuorvUsbLib.so"), nullptr);
    EXPECT_EQ(Factory()(0, nullptr), QVUSB_INVALID_ARGUMENT);
    // Starts as a non-null value that is never dereferenced, to show that the factory clears the
    // output when it refuses the first argument.
    I_QVUsbDeviceAgent* other = reinterpret_cast<I_QVUsbDeviceAgent*>(1);
    EXPECT_EQ(Factory()(1, &other), QVUSB_INVALID_ARGUMENT);
    EXPECT_EQ(other, nullptr);
}

TEST_F(QuorvUsbLibTest, NoWritersIsASuccessfulEnumerationWithNoDevices) {
    // An empty emulator root, then no emulator at all: real writers on SG_IO, none on this machine.
    MakeAgent();
    EXPECT_EQ(Enumerate(), QVUSB_NO_DEVICES);
    EXPECT_EQ(agent->GetDeviceCount(), 0);
    // Puts a writer in the emulator root that the next agents must not see. If one still looked
    // there, the unfiltered enumeration below would list W1.
    ASSERT_TRUE(emu.Plug({.serial = "W1"}));
    for (const bool unset : {true, false}) {
        SCOPED_TRACE(unset ? "unset" : "empty");
        agent->Release();
        agent = nullptr;
        if (unset) {
            ::unsetenv("FUSEWRIGHT_EMULATOR");
        } else {
            ::setenv("FUSEWRIGHT_EMULATOR", "", 1);
        }
        MakeAgent();
        EXPECT_EQ(Enumerate(), QVUSB_NO_DEVICES);
        EXPECT_EQ(Enumerate(nullptr, nullptr), QVUSB_NO_DEVICES);
        // The last error keeps the result of the enumeration, even though finding no writers is
        // not a failure.
        EXPECT_EQ(agent->GetLastError(), uint32_t{QVUSB_NO_DEVICES});
        EXPECT_EQ(agent->GetDeviceCount(), 0);
        EXPECT_EQ(agent->GetDeviceInfo(0), nullptr);
        I_QVUsbDevice* device = nullptr;
        // With an empty list, index 0 is a bad argument. A listed writer that has left gives a
        // transport error instead, as the removal test shows.
        EXPECT_EQ(agent->OpenDevice(0, 1, &device), QVUSB_INVALID_ARGUMENT);
        EXPECT_EQ(device, nullptr);
    }
    EXPECT_TRUE(emu.ReadLog("W1").empty());
}

TEST_F(QuorvUsbLibTest, FilterComparesVendorAndProductExactlyWhenValid) {
    const std::string longVendor(32, 'V');  // fills the field without a terminator
    ASSERT_TRUE(emu.Plug({.serial = "A"}));
    ASSERT_TRUE(emu.Plug({.serial = "B", .product = "USB-ALL-WRITER"}));
    ASSERT_TRUE(emu.Plug({.serial = "C", .vendor = "OTHER"}));
    ASSERT_TRUE(emu.Plug({.serial = "D", .vendor = longVendor}));
    MakeAgent();
    // Joins the serial numbers in the agent's order. As each is a single letter, a text such as
    // "ABCD" checks both which writers are listed and their order.
    auto listed = [&] {
        std::string serials;
        for (int32_t i = 0; i < agent->GetDeviceCount(); ++i) {
            serials += agent->GetDeviceInfo(i)->GetSerialNumber();
        }
        return serials;
    };
    EXPECT_EQ(Enumerate(nullptr, nullptr), QVUSB_OK);
    EXPECT_EQ(listed(), "ABCD");
    EXPECT_EQ(Enumerate(), QVUSB_OK);
    EXPECT_EQ(listed(), "A");
    // The 32 letters leave no room for a terminator, so the comparison has to stop at the end of
    // the field and still match D.
    EXPECT_EQ(Enumerate(longVendor.c_str(), "USB-MSDC_DISK_A"), QVUSB_OK);
    EXPECT_EQ(listed(), "D");
    // A vendor one letter short, a vendor in the wrong case and a product that is only a prefix:
    // each would match A under a looser comparison. The list must also be emptied, not left over
    // from the enumeration before.
    for (const auto& [vendor, product] : std::vector<std::pair<const char*, const char*>>{
             {"QUORVA", "USB-MSDC_DISK_A"}, {"quorvan", "USB-MSDC_DISK_A"}, {"QUORVAN", "USB-MSDC_DISK"}}) {
        SCOPED_TRACE(std::string(vendor) + "/" + product);
        EXPECT_EQ(Enumerate(vendor, product), QVUSB_NO_DEVICES);
        EXPECT_EQ(listed(), "");
    }
    EXPECT_EQ(agent->Enumerate(nullptr), QVUSB_INVALID_ARGUMENT);
}

TEST_F(QuorvUsbLibTest, InformationObjectsDescribeTheWritersAndOutliveEnumerations) {
    ASSERT_TRUE(emu.Plug({.serial = "W1", .hub = 3, .port = 4}));
    ASSERT_TRUE(emu.Plug({.serial = "W2", .hub = 5, .port = 6}));
    MakeAgent();
    ASSERT_EQ(Enumerate(), QVUSB_OK);
    ASSERT_EQ(agent->GetDeviceCount(), 2);
    I_QVUsbDeviceInfo* first = agent->GetDeviceInfo(0);
    I_QVUsbDeviceInfo* second = agent->GetDeviceInfo(1);
    EXPECT_STREQ(first->GetSerialNumber(), "W1");
    EXPECT_EQ(first->GetHubNumber(), 3);
    EXPECT_EQ(first->GetPortNumber(), 4);
    EXPECT_STREQ(first->GetVendor(), "QUORVAN");
    EXPECT_STREQ(first->GetProduct(), "USB-MSDC_DISK_A");
    EXPECT_EQ(first->GetDevicePath(), root / "W1");
    // Compared as pointers: lookup by index, lookup by serial number and the opened device all
    // give the same information object.
    EXPECT_EQ(agent->GetDeviceInfoBySerial("W2"), second);
    EXPECT_EQ(agent->GetDeviceInfoBySerial("w2"), nullptr);
    I_QVUsbDevice* device = nullptr;
    Open(0, &device);
    EXPECT_EQ(device->GetDeviceInfo(), first);

    // W1 leaves and W2 moves to index 0; what was handed out stays readable.
    ASSERT_TRUE(emu.Unplug("W1"));
    ASSERT_EQ(Enumerate(), QVUSB_OK);
    ASSERT_EQ(agent->GetDeviceCount(), 1);
    EXPECT_STREQ(agent->GetDeviceInfo(0)->GetSerialNumber(), "W2");
    EXPECT_EQ(agent->GetDeviceInfo(1), nullptr);
    EXPECT_EQ(agent->GetDeviceInfoBySerial("W1"), nullptr);
    // These pointers were taken before the second enumeration and would dangle if it freed the
    // objects of the old list.
    EXPECT_STREQ(first->GetSerialNumber(), "W1");
    EXPECT_EQ(first->GetHubNumber(), 3);
    EXPECT_STREQ(second->GetSerialNumber(), "W2");
    EXPECT_STREQ(device->GetDeviceInfo()->GetSerialNumber(), "W1");
    // IsOpen tells whether the device was closed, not whether its writer is still there.
    EXPECT_EQ(device->IsOpen(), 1);
    device->Close();
    device->Release();
}

TEST_F(QuorvUsbLibTest, CommandsReachTheWriterAndCheckConditionsMapToSenseCodes) {
    ASSERT_TRUE(emu.Plug({.serial = "W1"}));
    MakeAgent();
    ASSERT_EQ(Enumerate(), QVUSB_OK);
    I_QVUsbDeviceCommand* cmd = Open(0);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->GetInterfaceId(), 1u);

    auto data = Pattern(1024, 21);
    // Two blocks of 512 bytes make up the 1024 bytes of the data phase; the read below names the
    // same address and block count.
    Cdb write = MakeCdb(0xFF, 0x2A, 0x100, 0x83, 2, 2);
    ASSERT_EQ(cmd->DataOut(write.data(), 16, data.data(), 1024, 3, 1), QVUSB_OK);
    EXPECT_EQ(cmd->GetLastTransferred(), 1024u);
    std::vector<uint8_t> back(1024);
    Cdb read = MakeCdb(0xFF, 0x28, 0x100, 0x83, 2);
    ASSERT_EQ(cmd->DataIn(read.data(), 16, back.data(), 1024, 3, 1), QVUSB_OK);
    EXPECT_EQ(back, data);
    // Size 0: no data phase at all.
    Cdb erase = MakeCdb(0xFF, 0x20, 0x20000, 0x06);
    ASSERT_EQ(cmd->DataOut(erase.data(), 16, nullptr, 0, 3, 1), QVUSB_OK);
    // The log is read before any fault is set, so it holds exactly the write, the read and the
    // erase, in the order they were sent.
    const auto log = emu.ReadLog("W1");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].cdb, write);
    EXPECT_EQ(log[1].direction, emulator::Direction::In);
    EXPECT_EQ(log[2].direction, emulator::Direction::None);
    EXPECT_EQ(log[2].length, 0u);

    // Every row of the sense map, and combinations outside it.
    for (const fwtest::SenseRow& c : fwtest::SenseTable()) {
        SCOPED_TRACE(c.code);
        // The fault is set again for each row, just before the command that is to meet it.
        ASSERT_TRUE(emu.SetSenseFault("W1", quorvusb_test::NextCommandSense(c)));
        EXPECT_EQ(cmd->DataIn(read.data(), 16, back.data(), 1024, 3, 1), c.code);
        EXPECT_EQ(cmd->GetLastScsiStatus(), 2u);
        uint8_t sense[18] = {};
        ASSERT_EQ(cmd->GetLastSense(sense, sizeof sense), QVUSB_OK);
        // Fixed-format sense: 0x70 marks a current error, the key is in byte 2, and the additional
        // code and its qualifier are in bytes 12 and 13.
        EXPECT_EQ(sense[0], 0x70);
        EXPECT_EQ(sense[2], c.key);
        EXPECT_EQ(sense[12], c.asc);
        EXPECT_EQ(sense[13], c.ascq);
    }
    // What the writer itself refuses.
    Cdb untagged = read;
    untagged[14] = 0;
    EXPECT_EQ(cmd->DataIn(untagged.data(), 16, back.data(), 1024, 3, 1), 0x8004);
    EXPECT_EQ(cmd->DataOut(MakeCdb(0xFF, 0x77).data(), 16, nullptr, 0, 3, 1), 0x8003);
    EXPECT_EQ(cmd->DataOut(MakeCdb(0xFF, 0x2A, 0, 0x77, 1, 1).data(), 16, data.data(), 512, 3, 1), 0x8007);

    emulator::FaultRule lost;
    lost.count = 1;
    ASSERT_TRUE(emu.SetTransportFault("W1", lost));
    EXPECT_EQ(cmd->DataIn(read.data(), 16, back.data(), 1024, 3, 1), QVUSB_TRANSPORT_ERROR);
    // No SCSI status arrived, and this value cannot be mistaken for good (0) or check condition
    // (2).
    EXPECT_EQ(cmd->GetLastScsiStatus(), 0xFFFFFFFFu);

    // Refused as arguments: a block length other than 16, a null buffer with a size above 0, and a
    // null block. A null buffer with size 0 is allowed, as the erase showed.
    EXPECT_EQ(cmd->DataIn(read.data(), 10, back.data(), 1024, 3, 1), QVUSB_INVALID_ARGUMENT);
    EXPECT_EQ(cmd->DataIn(read.data(), 16, nullptr, 1024, 3, 1), QVUSB_INVALID_ARGUMENT);
    EXPECT_EQ(cmd->DataIn(nullptr, 16, back.data(), 1024, 3, 1), QVUSB_INVALID_ARGUMENT);
}

TEST_F(QuorvUsbLibTest, DeviceOperationFollowsTheWriterThroughResetAndRemoval) {
    ASSERT_TRUE(emu.Plug({.serial = "W1"}));
    MakeAgent();
    ASSERT_EQ(Enumerate(), QVUSB_OK);
    I_QVUsbDevice* device = nullptr;
    I_QVUsbDeviceCommand* cmd = Open(0, &device);
    EXPECT_EQ(agent->DeviceOperation(0), QVUSB_OK);
    EXPECT_EQ(agent->DeviceOperation(1), QVUSB_INVALID_ARGUMENT);

    // The reset goes as data in without data; the writer then stays away for two enumerations,
    // and the device opened before it is gone for good.
    ASSERT_EQ(cmd->DataIn(MakeCdb(0xFF, 0xFE).data(), 16, nullptr, 0, 3, 1), QVUSB_OK);
    // Index 0 is still in the list, since only an enumeration changes it; the operation fails
    // because the writer itself is away.
    EXPECT_NE(agent->DeviceOperation(0), QVUSB_OK);
    EXPECT_EQ(cmd->DataOut(MakeCdb(0xFF, 0xFF).data(), 16, nullptr, 0, 3, 1), QVUSB_DEVICE_GONE);
    // Only enumerations count towards the writer's return: the operation and the command just
    // before did not use up either of the two.
    EXPECT_EQ(Enumerate(), QVUSB_NO_DEVICES);
    EXPECT_EQ(Enumerate(), QVUSB_NO_DEVICES);
    ASSERT_EQ(Enumerate(), QVUSB_OK);
    EXPECT_EQ(agent->DeviceOperation(0), QVUSB_OK);
    // The channel opened before the reset works again once the writer is back, without a new open.
    EXPECT_EQ(cmd->DataOut(MakeCdb(0xFF, 0xFF).data(), 16, nullptr, 0, 3, 1), QVUSB_OK);

    // Removed after the enumeration: no operation, no open, and a command says the writer is
    // gone rather than that its command was lost.
    ASSERT_TRUE(emu.Unplug("W1"));
    EXPECT_NE(agent->DeviceOperation(0), QVUSB_OK);
    EXPECT_EQ(cmd->DataOut(MakeCdb(0xFF, 0xFF).data(), 16, nullptr, 0, 3, 1), QVUSB_DEVICE_GONE);
    I_QVUsbDevice* again = nullptr;
    EXPECT_EQ(agent->OpenDevice(0, 1, &again), QVUSB_TRANSPORT_ERROR);
    EXPECT_EQ(again, nullptr);

    // A closed device sends nothing.
    ASSERT_TRUE(emu.Plug({.serial = "W1"}));
    // The writer is present again under the same serial number, so only the close can explain why
    // the next command fails. The log of the replugged writer starts empty, without the commands
    // sent before the removal.
    device->Close();
    EXPECT_EQ(device->IsOpen(), 0);
    EXPECT_EQ(cmd->DataOut(MakeCdb(0xFF, 0xFF).data(), 16, nullptr, 0, 3, 1), QVUSB_TRANSPORT_ERROR);
    EXPECT_TRUE(emu.ReadLog("W1").empty());
    device->Release();
}

TEST_F(QuorvUsbLibTest, UnusedOperationsAreNotSupported) {
    ASSERT_TRUE(emu.Plug({.serial = "W1"}));
    MakeAgent();
    ASSERT_EQ(Enumerate(), QVUSB_OK);
    I_QVUsbDevice* device = nullptr;
    I_QVUsbDeviceCommand* cmd = Open(0, &device);
    I_QVUsbDeviceCommand* other = nullptr;
    // An unsupported interface number must also leave the output null.
    EXPECT_EQ(device->GetInterface(2, &other), QVUSB_NOT_SUPPORTED);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(agent->Control(1, 2), QVUSB_NOT_SUPPORTED);
    EXPECT_EQ(cmd->Reserved6(), QVUSB_NOT_SUPPORTED);
    EXPECT_EQ(cmd->Reserved9(), QVUSB_NOT_SUPPORTED);
    EXPECT_EQ(agent->SetAccessCode("0123456789ABCDEFGHIJ"), QVUSB_OK);
    device->Close();
    device->Release();
}

TEST_F(QuorvUsbLibTest, ReleasedDevicesAreReusedAndOpenOnesAreNot) {
    ASSERT_TRUE(emu.Plug({.serial = "W1"}));
    ASSERT_TRUE(emu.Plug({.serial = "W2"}));
    MakeAgent();
    ASSERT_EQ(Enumerate(), QVUSB_OK);
    I_QVUsbDevice* a = nullptr;
    I_QVUsbDevice* b = nullptr;
    Open(0, &a);
    Open(1, &b);
    ASSERT_NE(a, b);
    a->Close();
    a->Release();
    // The device layer opens and closes once per operation; the objects must not pile up.
    I_QVUsbDevice* c = nullptr;
    I_QVUsbDeviceCommand* cmd = Open(1, &c);
    // The released object is handed out again, now bound to W2 instead of W1, while b, still open,
    // is passed over. The logs then show that its command went to W2 and not to its former writer.
    EXPECT_EQ(c, a);
    EXPECT_STREQ(c->GetDeviceInfo()->GetSerialNumber(), "W2");
    EXPECT_EQ(cmd->DataOut(MakeCdb(0xFF, 0xFF, 7).data(), 16, nullptr, 0, 3, 1), QVUSB_OK);
    EXPECT_EQ(emu.ReadLog("W2").size(), 1u);
    EXPECT_TRUE(emu.ReadLog("W1").empty());
    EXPECT_EQ(b->IsOpen(), 1);
    b->Release();
    c->Release();
}

TEST_F(QuorvUsbLibTest, TwoThreadsSendCommandsAtTheSameTime) {
    ASSERT_TRUE(emu.Plug({.serial = "W1"}));
    MakeAgent();
    ASSERT_EQ(Enumerate(), QVUSB_OK);
    constexpr int kRounds = 60;
    // Each thread opens its own device on the same writer and counts into its own counter, so the
    // counters need no lock. They are read only after both joins.
    auto worker = [&](uint32_t sector, int* failures) {
        I_QVUsbDevice* device = nullptr;
        if (agent->OpenDevice(0, 1, &device) != QVUSB_OK) {
            ++*failures;
            return;
        }
        I_QVUsbDeviceCommand* cmd = nullptr;
        device->GetInterface(1, &cmd);
        // The seeds of the two threads never meet: sector 1 uses 1, 8, 15 and so on, sector 2 uses
        // 2, 9, 16. Every tenth round also enumerates, which makes six enumerations in each
        // thread.
        for (int i = 0; i < kRounds; ++i) {
            // Registers are plain RAM, so every round's pattern must come back exactly.
            auto data = Pattern(512, sector + static_cast<uint32_t>(i) * 7);
            std::vector<uint8_t> back(512);
            // Sector 1 gives 0xB1000200 and sector 2 gives 0xB1000400, so the two 512-byte ranges
            // do not overlap and a mismatch cannot come from the other thread writing to the same
            // place.
            const uint32_t address = 0xB1000000 + sector * 512;
            if (cmd->DataOut(MakeCdb(0xFF, 0x2A, address, 0x03, 1, 1).data(), 16, data.data(), 512, 3, 1) !=
                    0 ||
                cmd->DataIn(MakeCdb(0xFF, 0x28, address, 0x03, 1).data(), 16, back.data(), 512, 3, 1) != 0 ||
                back != data) {
                ++*failures;
            }
            // Enumerating meanwhile must not disturb the other thread's transfers.
            if (i % 10 == 0 && Enumerate() != QVUSB_OK) {
                ++*failures;
            }
        }
        device->Close();
        device->Release();
    };
    int failuresA = 0, failuresB = 0;
    std::thread a(worker, 1, &failuresA), b(worker, 2, &failuresB);
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
    const auto log = emu.ReadLog("W1");
    // Two threads, 60 rounds and two commands a round make 240 entries. A failed write skips its
    // read, so the count would fall short.
    ASSERT_EQ(log.size(), 4u * kRounds);
    for (size_t i = 0; i < log.size(); ++i) {
        // Numbers from 1 to 240 without a gap or a repeat show that commands sent at the same time
        // were each recorded once.
        EXPECT_EQ(log[i].sequence, i + 1);
    }
}

TEST_F(QuorvUsbLibTest, ToolInAnotherProcessReadsBackWhatTheLibraryWrote) {
    ASSERT_TRUE(emu.Plug({.serial = "W1"}));
    MakeAgent();
    ASSERT_EQ(Enumerate(), QVUSB_OK);
    I_QVUsbDeviceCommand* cmd = Open(0);
    auto data = Pattern(65536, 31);
    // Writes 128 blocks of 512 bytes, 65536 in all, from block 0xFF00. The tool below takes a byte
    // address instead: 0xFF00 times 512 is 0x1FE0000.
    ASSERT_EQ(cmd->DataOut(MakeCdb(0xFF, 0x2A, 0xFF00, 0x83, 128, 128).data(), 16, data.data(), 65536, 3, 1),
              QVUSB_OK);
    // A folder apart from the emulator root, so the dump does not land among the writers' folders.
    const fwtest::TestFolder scratch;
    const std::string out = scratch / "dump.bin";
    // The agent and its device are still open while the tool runs, so the written data must
    // already be visible to another process without a close or release.
    const auto r =
        fwtest::RunProgram({fwtest::BinDir() + "/writer-emulator", "--root", root.Path(), "dump", "W1",
                            "--mem", "6", "--addr", "0x1FE0000", "--length", "65536", "--out", out},
                           scratch.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fwtest::ReadBytes(out), data);
}

}  // namespace
