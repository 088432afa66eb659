// The pass-through device over a scripted executor and a small sysfs tree, the ASPI library over
// our manager stand-in, and the legacy road's parsers and transforms.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "device/AspiLibrary.h"
#include "device/DeviceListValue.h"
#include "device/DriveInfoTable.h"
#include "device/LegacyLastError.h"
#include "device/LegacyPlatform.h"
#include "device/LegacySectorCipher.h"
#include "device/ResultCodes.h"
#include "device/SCSIDevice.h"
#include "device/SgIoAspiManager.h"
#include "platform/testing/FakeSysfs.h"
#include "platform/testing/ScopedRecorders.h"
#include "platform/testing/SenseTable.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using platform::scsi::ScsiRequest;
using platform::scsi::ScsiResult;

// Answers each request with the next scripted result (a good one when the script is empty) and
// keeps what it was asked.
class ScriptedExecutor : public platform::scsi::ScsiExecutor {
public:
    // Each request is recorded before it is answered, so failed tries count too. The script gives
    // one result per call, and once it is empty each further call succeeds.
    ScsiResult Execute(const ScsiRequest& request) override {
        requests.push_back(request);
        lengths.push_back(request.length);
        ScsiResult result;
        result.transportOk = true;
        if (!script.empty()) {
            result = script.front();
            script.pop_front();
        }
        // The 0xA5 fill happens only on a good data-in request. A test can therefore tell from the
        // buffer alone whether reply bytes reached the caller; a scripted failure leaves
        // request.data untouched.
        if (result.transportOk && result.scsiStatus == 0 && request.direction == ScsiRequest::In) {
            std::memset(request.data, 0xA5, request.length);
        }
        return result;
    }
    // Sets only the errno value. transportOk keeps the default of ScsiResult, because the
    // assignment in Execute replaces the whole result, including the true set there beforehand.
    static ScsiResult Transport(int error) {
        ScsiResult r;
        r.errnoValue = error;
        return r;
    }
    // Builds a CHECK CONDITION (status 0x02) that did arrive: transportOk is true and 18 bytes of
    // sense follow, with the key in byte 2, ASC in byte 12 and ASCQ in byte 13. byte2 is stored
    // whole, so a caller can also set the bits above the key.
    static ScsiResult Sense(uint8_t byte2, uint8_t asc, uint8_t ascq, uint8_t code = 0x70) {
        ScsiResult r;
        r.transportOk = true;
        r.scsiStatus = 0x02;
        r.sense.assign(18, 0);
        r.sense[0] = code;
        r.sense[2] = byte2;
        r.sense[12] = asc;
        r.sense[13] = ascq;
        return r;
    }

    std::deque<ScsiResult> script;
    std::vector<ScsiRequest> requests;
    std::vector<uint32_t> lengths;
};

// A sysfs tree of SCSI units on USB devices of their own, each with its peripheral type.
class UnitTree {
public:
    // The sg number doubles as the USB port and device number, so units with different sg numbers
    // sit on different USB devices even when their serials are equal. The storage entry must be
    // made first, because fs::canonical throws on a path that does not exist.
    void AddUnit(int sg, int type, const std::string& vendor, const std::string& model,
                 const std::string& serial) {
        const std::string n = std::to_string(sg);
        sysfs_.AddUsbStorage("usb1/1-" + n, "1", n, serial, "sg" + n, vendor, model);
        const fs::path unit =
            fs::canonical(fs::path(sysfs_.Root()) / "class" / "scsi_generic" / ("sg" + n) / "device");
        fwtest::FakeSysfs::Write(unit / "type", std::to_string(type) + "\n");
    }
    device::S_LegacyContext Context(std::shared_ptr<platform::scsi::ScsiExecutor> executor) const {
        device::S_LegacyContext c;
        c.access.executor = std::move(executor);
        c.access.sysfsRoot = sysfs_.Root();
        // Only the node names matter here: the scripted executor opens nothing, so the tests can
        // compare names such as /dev/sg4 on a machine without that device.
        c.access.devRoot = "/dev";
        c.vendor = "QUORVAN";
        c.product = "USB-ALL-WRITER";
        return c;
    }

private:
    fwtest::FakeSysfs sysfs_;
};

class PassThrough : public ::testing::Test {
protected:
    // Three units share one serial number, apart from its letter case, and differ in type or
    // vendor. Opening has to choose between them, and a failed OpenUnit stops the test before its
    // body runs.
    void SetUp() override {
        tree_.AddUnit(3, 5, "QUORVAN", "USB-ALL-WRITER", "QV00000000000001");  // its CD-ROM unit
        // The lower-case serial is deliberate: the device is opened with the upper-case form and
        // this unit must still be found.
        tree_.AddUnit(4, 0, "QUORVAN", "USB-ALL-WRITER", "qv00000000000001");  // its disk unit
        tree_.AddUnit(5, 0, "OTHER", "USB-ALL-WRITER", "QV00000000000001");
        device_ = std::make_unique<C_SCSIDevice>(tree_.Context(executor_));
        device_->OpenQVDevice("QV00000000000001", 20);
        ASSERT_TRUE(device_->OpenUnit(0));
    }
    // Direction 0 reads into the buffer and 1 writes from it. The time-out argument is in seconds:
    // the 20 given here reaches the executor as 20000 ms.
    uint16_t Send(uint8_t direction, uint8_t* buffer, int32_t length) {
        const uint8_t cdb[16] = {0xFD, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'};
        return device_->SendCommand(cdb, 16, direction, buffer, length, 20, 0);
    }

    // Declared before device_, so the sysfs tree is destroyed after the device that was given its
    // path.
    UnitTree tree_;
    std::shared_ptr<ScriptedExecutor> executor_ = std::make_shared<ScriptedExecutor>();
    std::unique_ptr<C_SCSIDevice> device_;
};

// sg3 also matches by serial, vendor and product and has the lower number, but its type is 5. The
// request must go to sg4, whose type is 0, so the type outranks the order of the units.
TEST_F(PassThrough, FindsTheDiskUnitOfTheBoardFirst) {
    Bytes data(16);
    EXPECT_EQ(Send(0, data.data(), 16), 0);
    ASSERT_EQ(executor_->requests.size(), 1u);
    EXPECT_EQ(executor_->requests[0].node, "/dev/sg4");
    EXPECT_EQ(executor_->requests[0].timeoutMs, 20000u);
    EXPECT_EQ(executor_->requests[0].cdbLength, 16);

    // Without a disk unit the CD-ROM unit serves; an unknown id finds nothing.
    UnitTree cdromOnly;
    cdromOnly.AddUnit(7, 5, "QUORVAN", "USB-ALL-WRITER", "QV00000000000002");
    C_SCSIDevice cd(cdromOnly.Context(executor_));
    cd.OpenQVDevice("QV00000000000002", 20);
    EXPECT_TRUE(cd.OpenUnit(0));
    C_SCSIDevice none(cdromOnly.Context(executor_));
    none.OpenQVDevice("QV00000000000009", 20);
    EXPECT_FALSE(none.OpenUnit(0));
    const uint8_t cdb[6] = {};
    // A device whose OpenUnit failed can still be called; it answers with the no-device code.
    EXPECT_EQ(none.SendCommand(cdb, 6, 1, nullptr, 0, 20, 0), device::kMsNoDevice);
}

TEST_F(PassThrough, SenseMapTable) {
    // Each row is checked twice: the mapped code is the return value of SendCommand and is also
    // kept for SenseKey().
    for (const fwtest::SenseRow& row : fwtest::SenseTable()) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int{row.key} << "/" << int{row.asc} << "/" << int{row.ascq});
        ScsiResult check = ScriptedExecutor::Sense(0, 0, 0);
        check.sense = fwtest::FixedSense(row.key, row.asc, row.ascq);
        executor_->script.push_back(check);
        // 0x11 differs from the executor's 0xA5 fill and from a cleared buffer, so either kind of
        // write would show.
        Bytes data(8, 0x11);
        EXPECT_EQ(Send(0, data.data(), 8), row.code);
        EXPECT_EQ(device_->SenseKey(), row.code);
        EXPECT_EQ(data, Bytes(8, 0x11));  // nothing copied on a failure
    }
    // The upper four bits of byte 2 are not part of the key; key 3 with any ASC is unknown.
    executor_->script.push_back(ScriptedExecutor::Sense(0xE5, 0x24, 0x00));
    // 0xE5 masked with 0x0F leaves key 5, which with ASC 0x24 maps to 0x8004. Without the mask the
    // key would match no such row.
    EXPECT_EQ(Send(1, nullptr, 0), 0x8004);
    executor_->script.push_back(ScriptedExecutor::Sense(0x03, 0x00, 0x00));
    EXPECT_EQ(Send(1, nullptr, 0), 0x8FFF);
    // A CHECK CONDITION without sense data reads like an empty sense buffer.
    ScsiResult empty;
    empty.transportOk = true;
    empty.scsiStatus = 0x02;
    executor_->script.push_back(empty);
    EXPECT_EQ(Send(1, nullptr, 0), 0x8001);
}

TEST_F(PassThrough, ThreeTriesThenTheSystemError) {
    Bytes data(512, 0);
    // Two failures are scripted and the third call finds the script empty, which means success.
    // The result is 0 after exactly three requests, and the data comes from the third.
    executor_->script = {ScriptedExecutor::Transport(EIO), ScriptedExecutor::Transport(EIO)};
    EXPECT_EQ(Send(0, data.data(), 512), 0);
    EXPECT_EQ(executor_->requests.size(), 3u);
    EXPECT_EQ(data, Bytes(512, 0xA5));

    executor_->requests.clear();
    device::g_dwLegacyLastError = 0;
    // Four failures are queued but only three may be used. The last error must be ENODEV, from the
    // third try; EIO would mean a fourth try and ETIMEDOUT that an earlier error was kept.
    executor_->script = {ScriptedExecutor::Transport(ETIMEDOUT), ScriptedExecutor::Transport(ETIMEDOUT),
                         ScriptedExecutor::Transport(ENODEV), ScriptedExecutor::Transport(EIO)};
    // The first half left 0xA5 in the buffer, so it is cleared to make the later check for
    // untouched data meaningful.
    std::fill(data.begin(), data.end(), 0);
    EXPECT_EQ(Send(0, data.data(), 512), device::kMsPassThroughFailed);
    EXPECT_EQ(executor_->requests.size(), 3u);
    EXPECT_EQ(device::g_dwLegacyLastError.load(), static_cast<uint32_t>(ENODEV));
    EXPECT_EQ(data, Bytes(512, 0));
}

TEST_F(PassThrough, OneFormForEveryLengthAndBadArguments) {
    // Both sides of the buffered limit go out as one request of their own length.
    for (int32_t length : {16384, 16385}) {
        Bytes data(static_cast<size_t>(length));
        EXPECT_EQ(Send(0, data.data(), length), 0);
    }
    Bytes out(512, 0x3C);
    EXPECT_EQ(Send(1, out.data(), 512), 0);
    // One entry per call shows that no length was split, rounded or tried twice.
    EXPECT_EQ(executor_->lengths, (std::vector<uint32_t>{16384, 16385, 512}));
    EXPECT_EQ(executor_->requests[2].direction, ScsiRequest::Out);
    // A negative length is refused, and so is a null buffer with a length. A null buffer with
    // length 0 is a valid command, as the sense tests use it.
    EXPECT_EQ(Send(0, nullptr, -1), device::kMsInvalidParameter);
    EXPECT_EQ(Send(0, nullptr, 4), device::kMsInvalidParameter);
}

// The board's serial leads to its USB device and from there to host 7. Each unit of that host is
// listed, also the card reader with its different model, while the second board on host 8 stays
// out.
TEST(AdapterInquiry, TheUnitsOnTheBoardsHostAdapter) {
    fwtest::FakeSysfs sysfs;
    sysfs.AddUsbDevice("usb1/1-2", "1", "2", "QV00000000000001");
    sysfs.AddUsbDevice("usb1/1-3", "1", "3", "QV00000000000003");
    // Creates one SCSI unit below the interface directory of a USB device. For "usb1/1-2" the
    // parent becomes "usb1/1-2/1-2:1.0", and the peripheral type is then written beside the unit's
    // other attributes.
    const auto unit = [&](const std::string& usb, const std::string& sg, int host, const char* model, int lun,
                          int type) {
        const fs::path dir = sysfs.AddScsiDevice(usb + "/" + fs::path(usb).filename().string() + ":1.0", sg,
                                                 host, "QUORVAN", std::string(model), lun);
        fwtest::FakeSysfs::Write(dir / "device" / "type", std::to_string(type) + "\n");
    };
    unit("usb1/1-2", "sg2", 7, "USB-ALL-WRITER", 0, 0);
    unit("usb1/1-2", "sg3", 7, "CARD READER", 1, 5);
    unit("usb1/1-3", "sg4", 8, "USB-ALL-WRITER", 0, 0);
    device::S_LegacyContext context;
    context.access.executor = std::make_shared<ScriptedExecutor>();
    context.access.sysfsRoot = sysfs.Root();
    context.access.devRoot = "/dev";
    context.product = "USB-ALL-WRITER";

    C_SCSIDevice board(context);
    board.OpenQVDevice("QV00000000000001", 20);
    C_SCSIDevice::S_AdapterInquiry inquiry;
    ASSERT_EQ(board.AdapterInquiry(&inquiry), C_SCSIDevice::kAdapterInquiryOk);
    EXPECT_EQ(inquiry.iHost, 7);
    // Fatal on a wrong count, because the lines below index both entries.
    ASSERT_EQ(inquiry.units.size(), 2u);
    EXPECT_EQ(inquiry.units[0].node, "/dev/sg2");
    EXPECT_EQ(inquiry.units[0].iLun, 0);
    EXPECT_EQ(inquiry.units[0].model, "USB-ALL-WRITER");
    EXPECT_EQ(inquiry.units[1].node, "/dev/sg3");
    EXPECT_EQ(inquiry.units[1].iChannel, 0);
    EXPECT_EQ(inquiry.units[1].iTarget, 0);
    EXPECT_EQ(inquiry.units[1].iLun, 1);
    EXPECT_EQ(inquiry.units[1].iType, 5);
    EXPECT_EQ(inquiry.units[1].model, "CARD READER");

    C_SCSIDevice absent(context);
    absent.OpenQVDevice("QV00000000000009", 20);
    // The same inquiry object is passed again on purpose: it still holds two units, and a failed
    // inquiry must empty the list instead of leaving the old ones.
    EXPECT_EQ(absent.AdapterInquiry(&inquiry), C_SCSIDevice::kAdapterNoHandle);
    EXPECT_TRUE(inquiry.units.empty());
}

TEST(LegacyPlatform, NeverTakesTheOlderRoads) {
    const device::S_LegacyPlatform p = device::LegacyPlatform();
    EXPECT_EQ(p.dwVersionCode, 7u);
    EXPECT_FALSE(p.bWin98Me);
    EXPECT_FALSE(p.bAspi);
    uint8_t cdb[6] = {};
    EXPECT_FALSE(device::TheAspiLibrary().AspiFlag());
    // With the ASPI flag off, Execute gives the pass-through failure. That differs from a library
    // that is switched on but gets no manager, which reports no device.
    EXPECT_EQ(device::TheAspiLibrary().Execute(0, cdb, 6, 0, nullptr, 0, 5, nullptr),
              device::kMsPassThroughFailed);
}

// A manager that leaves every request pending.
class StuckManager : public device::I_AspiManager {
public:
    // The low byte is the number of host adapters, here 2, and the byte above it is the ASPI
    // status, 1 for completed.
    uint32_t GetASPI32SupportInfo() override { return 0x0102; }
    // The request block is not touched, so its status never changes and the caller has to wait
    // until its own limit ends the call.
    void SendASPI32Command(device::SRB_ExecSCSICmd&) override {}
    void SendASPI32Command(device::SRB_GetDiskInfo&) override {}
};

// Plays the drive map with scripted answers and logs the category of each query. That shows which
// category is asked first and whether a second one follows when the carry is set.
class DriveMap : public device::I_DriveMapService {
public:
    bool QueryDriveMap(uint8_t byDrive, uint8_t byCategory, uint8_t abBuffer[16], bool* pbCarry) override {
        categories.push_back(byCategory);
        *pbCarry = byCategory == 0x48 && carry;
        // Drives count from 1 for A, so 3 is C. Byte 3 of the buffer carries the unit: 0x80 for C
        // and 0xFF, which means none, for other drives.
        abBuffer[3] = byDrive == 3 ? 0x80 : 0xFF;
        return true;
    }
    bool carry = false;
    std::vector<uint8_t> categories;
};

TEST(AspiLibrary, ExecuteThroughTheStandIn) {
    fwtest::ScopedRecorders recorders;
    auto executor = std::make_shared<ScriptedExecutor>();
    std::vector<std::vector<device::S_AspiUnit>> adapters(2);
    // The index in the outer vector is the adapter number. Adapter 0 exists without units and
    // adapter 1 has one at target 0, LUN 0, whose last field is what GetDiskInfo returns.
    adapters[1].push_back({0, 0, "/dev/sg1", 0x81});
    device::C_AspiLibrary aspi(
        true, [&] { return std::make_unique<device::C_SgIoAspiManager>(executor, adapters); });
    EXPECT_EQ(aspi.AdapterCount(), 2u);
    const uint8_t cdb[16] = {0xFD, 0x28};
    const uint32_t address = device::MakeAspiAddress(1, 0, 0);
    Bytes data(32, 0);
    EXPECT_EQ(aspi.Execute(address, cdb, 16, 0, data.data(), 32, 5, nullptr), 0);
    EXPECT_EQ(data, Bytes(32, 0xA5));
    EXPECT_EQ(executor->requests.back().node, "/dev/sg1");
    // An existing adapter without the unit and an adapter number past the count (7 of 2) give the
    // same code.
    EXPECT_EQ(aspi.Execute(device::MakeAspiAddress(0, 0, 0), cdb, 16, 0, data.data(), 32, 5, nullptr),
              device::kMsNoDevice);
    EXPECT_EQ(aspi.Execute(device::MakeAspiAddress(7, 0, 0), cdb, 16, 0, data.data(), 32, 5, nullptr),
              device::kMsNoDevice);

    // CHECK CONDITION: the ASPI sense map, which knows fewer keys.
    uint32_t senseKey = 0;
    executor->script.push_back(ScriptedExecutor::Sense(0x05, 0x24, 0x00));
    EXPECT_EQ(aspi.Execute(address, cdb, 16, 0, data.data(), 32, 5, &senseKey), 0x8004);
    EXPECT_EQ(senseKey, 0x8004u);
    // Sense 06/3F/0E has no entry in the ASPI map. The return value says unknown, while the
    // caller's senseKey keeps the 0x8004 of the call before.
    executor->script.push_back(ScriptedExecutor::Sense(0x06, 0x3F, 0x0E));
    EXPECT_EQ(aspi.Execute(address, cdb, 16, 0, data.data(), 32, 5, &senseKey), device::kSenseUnknown);
    EXPECT_EQ(senseKey, 0x8004u);  // left alone
    // An aborted request keeps its status in the last error word.
    executor->script.push_back(ScriptedExecutor::Transport(EIO));
    EXPECT_EQ(aspi.Execute(address, cdb, 16, 0, data.data(), 32, 5, nullptr), device::kMsPassThroughFailed);
    EXPECT_EQ(device::g_dwLegacyLastError.load(), uint32_t{device::SS_ABORTED});

    EXPECT_EQ(aspi.GetDiskInfo(address), 0x81);
    // An address without a unit reads as 0xFF, not as an error code.
    EXPECT_EQ(aspi.GetDiskInfo(device::MakeAspiAddress(0, 1, 0)), 0xFF);
}

TEST(AspiLibrary, PendingMissingAndDriveUnits) {
    fwtest::ScopedRecorders recorders;
    device::C_AspiLibrary stuck(true, [] { return std::make_unique<StuckManager>(); });
    // A value other than 0 is planted first, so the later 0 shows that a pending request resets
    // the last error.
    device::g_dwLegacyLastError = 99;
    const uint8_t cdb[16] = {};
    EXPECT_EQ(stuck.Execute(0, cdb, 16, 1, nullptr, 0, 5, nullptr), device::kMsRequestPending);
    EXPECT_EQ(device::g_dwLegacyLastError.load(), 0u);
    // The wait limit is 20000 ms for each unit of the time-out argument, so 5 gives 100000 ms in
    // all. The sum is read from the recording sleeper.
    EXPECT_EQ(recorders.sleeper.TotalMilliseconds(), 5u * 20000u);

    device::C_AspiLibrary missing(true, [] { return std::unique_ptr<device::I_AspiManager>(); });
    EXPECT_EQ(missing.AdapterCount(), 0u);
    EXPECT_EQ(missing.Execute(0, cdb, 16, 1, nullptr, 0, 5, nullptr), device::kMsNoDevice);

    // The library receives a plain pointer to the map, so the map is declared first and outlives
    // it.
    DriveMap map;
    device::C_AspiLibrary drives(
        true, [] { return std::make_unique<StuckManager>(); }, &map);
    uint8_t unit = 0;
    EXPECT_TRUE(drives.GetDriveUnit('C', &unit));
    EXPECT_EQ(unit, 0x80);
    EXPECT_FALSE(drives.GetDriveUnit('D', &unit));  // 255: not a unit
    map.carry = true;
    map.categories.clear();
    // The letter may be lower case. With the carry set, the answer for category 0x48 is rejected
    // and 0x08 is asked next; the log holds both in that order.
    EXPECT_TRUE(drives.GetDriveUnit('c', &unit));
    EXPECT_EQ(map.categories, (std::vector<uint8_t>{0x48, 0x08}));
}

TEST(DriveInfoTable, ParsesTheFields) {
    Bytes table(512, 0);
    // Words are stored low byte first: 0x34, 0x12 reads as 0x1234.
    table[0] = 0x34;
    table[1] = 0x12;
    table[2] = 0x78;
    table[3] = 0x56;
    // The serial consists of two-byte units from offset 52, of which the low byte counts, and it
    // ends at the first zero unit: 41 01 42 00 00 00 gives "AB".
    table[52] = 'A';
    table[53] = 0x01;  // high byte of a unit is dropped
    table[54] = 'B';
    // The vendor fills bytes 84 to 91 and the product starts at 92. A parser that looked for a NUL
    // here would run on into the product name.
    std::memcpy(table.data() + 84, "QUORVAN!", 8);  // full width, no NUL
    std::memcpy(table.data() + 92, "USB-ALL-WRITER", 14);
    std::memcpy(table.data() + 108, "1.00", 4);
    table[257] = 9;
    C_DriveInfoTable parsed;
    ASSERT_TRUE(parsed.Parse(table.data(), table.size()));
    EXPECT_EQ(parsed.m_wWord0, 0x1234);
    EXPECT_EQ(parsed.m_wWord1, 0x5678);
    EXPECT_EQ(parsed.m_strSerial, "AB");
    EXPECT_STREQ(parsed.m_szVendor, "QUORVAN!");
    EXPECT_STREQ(parsed.m_szProduct, "USB-ALL-WRITER");
    EXPECT_STREQ(parsed.m_szRevision, "1.00");
    EXPECT_EQ(parsed.m_byByte257, 9);
    // One byte short of a sector is refused, although the last field checked here lies at offset
    // 257.
    EXPECT_FALSE(parsed.Parse(table.data(), 511));
}

TEST(DeviceListValue, WalksThePath) {
    const char* list =
        "<QVdevice0><QVvid>QUORVAN</QVvid><QVsn>QV0001</QVsn></QVdevice0><QVdevice1><QVsn>QV0002</QVsn></QVdevice1>";
    // Room for 16 characters and the NUL.
    char out[17];
    EXPECT_TRUE(device::GetDeviceListValue(list, "QVdevice0\\QVsn", out, sizeof out));
    EXPECT_STREQ(out, "QV0001");
    EXPECT_TRUE(device::GetDeviceListValue(list, "QVdevice1\\QVsn", out, sizeof out));
    EXPECT_STREQ(out, "QV0002");
    EXPECT_TRUE(device::GetDeviceListValue(list, "QVdevice0\\QVvid", out, 4));
    EXPECT_STREQ(out, "QUO");  // cut to the buffer
    EXPECT_FALSE(device::GetDeviceListValue(list, "QVdevice2\\QVsn", out, sizeof out));
    // A failed search must empty the output, which still held "QUO" from the call before.
    EXPECT_STREQ(out, "");
    // Three more ways to find nothing: an element that is never closed, an empty list, and a path
    // that ends in a separator and so names no last element.
    EXPECT_FALSE(device::GetDeviceListValue("<QVdevice0><QVsn>open", "QVdevice0\\QVsn", out, sizeof out));
    EXPECT_FALSE(device::GetDeviceListValue("", "QVdevice0\\QVsn", out, sizeof out));
    EXPECT_FALSE(device::GetDeviceListValue(list, "QVdevice0\\", out, sizeof out));
}

TEST(SectorCipher, TwoKeyTripleDes) {
    // With both keys equal the transform is single DES: the classic known answer.
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    uint8_t block[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    // The last argument selects decryption. With equal keys two of the three DES passes cancel
    // out, so one published ciphertext and plaintext pair can check the two-key transform.
    device::TransformBlocks(block, 1, key, key, true);
    EXPECT_EQ(Bytes(block, block + 8), (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));

    // A sector keeps its first 16 bytes and comes back from the inverse.
    Bytes sector(512);
    for (size_t i = 0; i < sector.size(); ++i)
        sector[i] = static_cast<uint8_t>(i * 7);
    const Bytes original = sector;
    // The sector is decrypted first and then encrypted, which shows that the two are inverses in
    // this order as well.
    device::DecryptSector(sector.data());
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + 16), Bytes(original.begin(), original.begin() + 16));
    EXPECT_NE(sector, original);
    device::EncryptSector(sector.data());
    EXPECT_EQ(sector, original);
    // The 16-byte value goes the other way round, encrypted first and then decrypted.
    Bytes value(original.begin(), original.begin() + 16);
    device::EncryptValue16(value.data());
    device::DecryptValue16(value.data());
    EXPECT_EQ(value, Bytes(original.begin(), original.begin() + 16));
}

TEST(DeviceId, BoundedAndPrintable) {
    // The id is cut to 16 characters, here "QV" and the first 14 digits.
    EXPECT_EQ(C_SCSIDevice::DeviceIdOf("QV0000000000000123456"), "QV00000000000001");
    // '<' and the bytes 0x01 and 0xE9 each become '_'. The length stays the same, so the result
    // has five characters.
    EXPECT_EQ(C_SCSIDevice::DeviceIdOf("A<B\x01\xE9"), "A_B__");
    C_SCSIDevice scsi(device::S_LegacyContext{});
    EXPECT_FALSE(scsi.OpenUnit(0));  // no executor: no unit
}

}  // namespace
