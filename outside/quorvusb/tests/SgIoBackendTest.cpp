// The SG_IO backend over a sysfs tree built in the test and an executor that answers from a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "outside/quorvusb/SgIoBackend.h"
#include "platform/scsi/ScsiExecutor.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/FakeSysfs.h"
#include "platform/testing/TestFolder.h"

namespace {

using platform::scsi::ScsiRequest;
using platform::scsi::ScsiResult;
using quorvusb::BackendWriter;
using quorvusb::SgIoBackend;
using quorvusb::TransferDirection;
using quorvusb::TransferResult;
using quorvusb::WriterFilter;
using Bytes = std::vector<uint8_t>;

using fwtest::FakeSysfs;

// Answers every command with `answer`, keeps what was asked, and fills a data-in buffer.
class RecordingExecutor : public platform::scsi::ScsiExecutor {
public:
    // Copies of the request's fields, since the request points at memory of the caller that may be
    // gone when a test looks. Of the data buffer only its presence is kept.
    struct Seen {
        std::string node;
        Bytes cdb;
        ScsiRequest::Direction direction = ScsiRequest::None;
        bool hasData = false;
        uint32_t length = 0;
        uint32_t timeoutMs = 0;
    };

    // Records the request before answering, so a command that is answered with a failure is seen
    // too. The answer does not depend on the command: a test sets `answer` before it calls the
    // backend.
    ScsiResult Execute(const ScsiRequest& r) override {
        seen.push_back({r.node, Bytes(r.cdb, r.cdb + r.cdbLength), r.direction, r.data != nullptr, r.length,
                        r.timeoutMs});
        // The whole length is filled even when `answer` reports a residual, and a data-out buffer
        // is left as the caller gave it.
        if (r.direction == ScsiRequest::In && r.data) {
            std::fill(r.data, r.data + r.length, 0xA5);
        }
        return answer;
    }

    ScsiResult answer{};
    std::vector<Seen> seen;
};

// Parent of the USB paths below. Their last parts follow the kernel's naming: 2-1.3 is bus 2, port
// 1, and port 3 of the hub plugged in there.
const std::string kPci = "pci0000:00/0000:00:14.0/";

class SgIoBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Writers on bus 2 behind a hub (port 3) and straight on bus 1 port 4; a writer of another
        // product, one without a serial number, and a disk.
        sys.AddUsbStorage(kPci + "usb2/2-1/2-1.3", "2", "1.3", "QV00012345", "sg10", "QUORVAN",
                          "USB-MSDC_DISK_A");
        sys.AddUsbStorage(kPci + "usb1/1-4", "1", "4", "QV00067890", "sg2", "QUORVAN", "USB-MSDC_DISK_A");
        sys.AddUsbStorage(kPci + "usb1/1-5", "1", "5", "QV3", "sg5", "QUORVAN", "USB-ALL-WRITER");
        // Vendor and product match the filter used below, so the missing serial number alone keeps
        // sg6 out of the expected lists.
        sys.AddUsbStorage(kPci + "usb1/1-6", "1", "6", std::nullopt, "sg6", "QUORVAN", "USB-MSDC_DISK_A");
        sys.AddUsbStorage(kPci + "usb1/1-7", "1", "7", "DISK1", "sg0", "ATA", "Samsung SSD 860");
        auto owned = std::make_unique<RecordingExecutor>();
        // Taken before the move, because `owned` is null afterwards. The backend owns the
        // executor, so this pointer is good for as long as `backend` holds its value.
        executor = owned.get();
        backend.emplace(sys.Root(), "/dev", std::move(owned));
    }

    // Keeps the order of the list, so that one comparison checks both which writers were found and
    // how they are sorted.
    static std::vector<std::string> Serials(const std::vector<BackendWriter>& writers) {
        std::vector<std::string> serials;
        for (const auto& w : writers) {
            serials.push_back(w.serial);
        }
        return serials;
    }

    // Declared before `backend` and therefore destroyed after it: the tree outlives the backend
    // that reads it.
    FakeSysfs sys;
    RecordingExecutor* executor = nullptr;
    std::optional<SgIoBackend> backend;
};

TEST_F(SgIoBackendTest, EnumerationListsTheWritersTheFilterNamesWithTheirUsbPlace) {
    const auto writers =
        backend->Enumerate({.vendorProductValid = true, .vendor = "QUORVAN", .product = "USB-MSDC_DISK_A"});
    // sg2 is expected before sg10, although a plain text sort of the node names, or a sort by
    // serial number, would put sg10's writer first.
    ASSERT_EQ(Serials(writers), (std::vector<std::string>{"QV00067890", "QV00012345"}));
    EXPECT_EQ(writers[0].path, "/dev/sg2");
    EXPECT_EQ(writers[0].hub, 1);
    EXPECT_EQ(writers[0].port, 4);
    EXPECT_EQ(writers[1].path, "/dev/sg10");
    EXPECT_EQ(writers[1].vendor, "QUORVAN");
    EXPECT_EQ(writers[1].product, "USB-MSDC_DISK_A");
    // For the writer behind the hub, `hub` is the bus number 2 and not the hub's own port 1, and
    // `port` is the last number of "1.3".
    EXPECT_EQ(writers[1].hub, 2);
    EXPECT_EQ(writers[1].port, 3);

    EXPECT_EQ(Serials(backend->Enumerate(
                  {.vendorProductValid = true, .vendor = "QUORVAN", .product = "USB-ALL-WRITER"})),
              std::vector<std::string>{"QV3"});
    // "QUORVA" is the beginning of "QUORVAN": a vendor has to match as a whole, not as a prefix.
    EXPECT_TRUE(
        backend->Enumerate({.vendorProductValid = true, .vendor = "QUORVA", .product = "USB-MSDC_DISK_A"})
            .empty());
    // Without valid texts only writers are listed, never the disk or another product.
    EXPECT_EQ(Serials(backend->Enumerate({})), (std::vector<std::string>{"QV00067890", "QV00012345"}));

    // A tree without the expected folders, and a root that does not exist at all, both give an
    // empty list and no exception.
    const fwtest::TestFolder empty;
    EXPECT_TRUE(
        SgIoBackend(empty.Path(), "/dev", std::make_unique<RecordingExecutor>()).Enumerate({}).empty());
    EXPECT_TRUE(
        SgIoBackend(empty / "absent", "/dev", std::make_unique<RecordingExecutor>()).Enumerate({}).empty());
}

TEST_F(SgIoBackendTest, AWriterIsPresentWhileItsNodeHasItsSerialNumber) {
    const auto writers = backend->Enumerate({});
    // An ASSERT, because the lines below index the list and would read past its end if a writer
    // were missing.
    ASSERT_EQ(writers.size(), 2u);
    EXPECT_TRUE(backend->IsPresent(writers[1]));
    // The path still names sg10, which exists; the serial number is the one thing that differs, so
    // a check of the node alone would wrongly pass.
    BackendWriter moved = writers[1];
    moved.serial = "QV00067890";  // another writer's serial on this node
    EXPECT_FALSE(backend->IsPresent(moved));
    // Removing one node must not change the answer for the other writer, which is checked right
    // after.
    sys.RemoveNode("sg10");
    EXPECT_FALSE(backend->IsPresent(writers[1]));
    EXPECT_TRUE(backend->IsPresent(writers[0]));
    EXPECT_TRUE(executor->seen.empty()) << "presence sends no command";
}

TEST_F(SgIoBackendTest, TransfersCarryTheCommandAndMapTheAnswer) {
    // Element 1 is the writer at sg10, by the order that the enumeration test pins down; the node
    // expected in the loop depends on it.
    const BackendWriter writer = backend->Enumerate({})[1];
    const fwtest::Cdb cdb = fwtest::MakeCdb(0xFF, 0x28, 0xFF00, 0x83, 1);
    // Builds an executor's answer. `parsed` is derived from the same bytes as `sense`, so the two
    // cannot contradict each other, and a failed transport carries EIO as its errno.
    auto result = [](bool transportOk, uint8_t status, uint32_t residual, Bytes sense) {
        ScsiResult r;
        r.transportOk = transportOk;
        r.errnoValue = transportOk ? 0 : EIO;
        r.scsiStatus = status;
        r.residual = residual;
        r.sense = sense;
        r.parsed = platform::scsi::ParseSense(sense.data(), sense.size());
        return r;
    };
    // Sense data in the fixed format of 18 bytes. Byte 7 holds the length that follows the first 8
    // bytes, so 18 - 8 = 10; the sense key is in byte 2 and the additional sense code in byte 12.
    Bytes fixed(18, 0);
    fixed[0] = 0x70;
    fixed[2] = 0x05;
    fixed[7] = 10;
    fixed[12] = 0x24;
    fixed[3] = 0x12;  // information bytes are kept
    struct Case {
        const char* name;
        TransferDirection direction;
        uint32_t size;
        ScsiResult answer;
        TransferResult::Kind kind;
        uint32_t transferred;
        int32_t code;  // the sense's result code for a CHECK CONDITION
    };
    // A good transfer counts the size less the residual: 512 - 12 = 500. A CHECK CONDITION counts
    // nothing, even in the descriptor-format row, where 512 - 0 would give 512. The last row has a
    // working transport and status 0x08, and still has to end as a transport error, because
    // neither GOOD nor CHECK CONDITION came back.
    const Case cases[] = {
        {"data in, short by 12", TransferDirection::In, 512, result(true, 0, 12, {}),
         TransferResult::Kind::Good, 500, 0},
        {"data out", TransferDirection::Out, 1024, result(true, 0, 0, {}), TransferResult::Kind::Good, 1024,
         0},
        {"no data", TransferDirection::None, 0, result(true, 0, 0, {}), TransferResult::Kind::Good, 0, 0},
        {"fixed-format sense", TransferDirection::In, 512, result(true, 2, 512, fixed),
         TransferResult::Kind::CheckCondition, 0, 0x8004},
        {"descriptor-format sense", TransferDirection::In, 512, result(true, 2, 0, {0x72, 0x02, 0x3A, 0x00}),
         TransferResult::Kind::CheckCondition, 0, 0x8002},
        {"no sense data", TransferDirection::None, 0, result(true, 2, 0, {}),
         TransferResult::Kind::CheckCondition, 0, 0x8001},
        {"node gone", TransferDirection::In, 512, result(false, 0, 0, {}),
         TransferResult::Kind::TransportError, 0, 0},
        {"busy", TransferDirection::In, 512, result(true, 0x08, 0, {}), TransferResult::Kind::TransportError,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        executor->answer = c.answer;
        // Emptied for each case, so that the count of 1 below proves this transfer sent exactly
        // one command, without a retry.
        executor->seen.clear();
        // As large as the largest size in the table, 1024, since the executor fills a data-in
        // buffer by the length it is given.
        Bytes data(1024, 0);
        // The buffer is passed in the "no data" case as well. The check of `hasData` below then
        // shows that the backend drops the pointer when the direction is None.
        const TransferResult r = backend->Transfer(writer, cdb.data(), c.direction, data.data(), c.size, 3);
        ASSERT_EQ(executor->seen.size(), 1u);
        const auto& seen = executor->seen[0];
        EXPECT_EQ(seen.node, "/dev/sg10");
        EXPECT_EQ(seen.cdb, Bytes(cdb.begin(), cdb.end()));
        // The backend takes seconds and the executor milliseconds: 3 becomes 3000.
        EXPECT_EQ(seen.timeoutMs, 3000u);
        EXPECT_EQ(seen.length, c.size);
        EXPECT_EQ(seen.hasData, c.direction != TransferDirection::None);
        EXPECT_EQ(seen.direction, c.direction == TransferDirection::In    ? ScsiRequest::In
                                  : c.direction == TransferDirection::Out ? ScsiRequest::Out
                                                                          : ScsiRequest::None);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.transferred, c.transferred);
        if (c.kind == TransferResult::Kind::CheckCondition) {
            // 0x70 is expected for the 0x72 answer and for the empty one too, so callers get
            // fixed-format sense whatever the device sent. Parsing it again must still give the
            // row's code, which shows that the conversion keeps what the code is derived from.
            EXPECT_EQ(r.sense[0], 0x70);
            EXPECT_EQ(
                platform::scsi::SenseToResultCode(platform::scsi::ParseSense(r.sense.data(), r.sense.size())),
                c.code);
        }
    }
    // Fixed-format sense comes back as it was sent.
    executor->answer = result(true, 2, 0, fixed);
    const TransferResult checked =
        backend->Transfer(writer, cdb.data(), TransferDirection::None, nullptr, 0, 3);
    // Compares the 18 bytes of `fixed`, including the information byte 0x12; whatever
    // `checked.sense` holds behind them is not looked at.
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), checked.sense.begin()));

    // A time-out too long for milliseconds in 32 bits is clamped, not wrapped.
    backend->Transfer(writer, cdb.data(), TransferDirection::None, nullptr, 0, 5'000'000);
    // 5,000,000 s are 5,000,000,000 ms, more than the 4,294,967,295 that fit. Wrapped, the
    // time-out would be 705,032,704 ms.
    EXPECT_EQ(executor->seen.back().timeoutMs, 0xFFFFFFFFu);
}

// After a reset or a replug a writer's node number can go to another writer or to a disk. A command
// for the writer goes to the node that carries its serial number, vendor and model now, or nowhere.
TEST(SgIoBackendNodes, CommandsFollowTheWritersSerialNumberNeverItsOldNode) {
    const std::string qv1 = kPci + "usb1/1-4";
    auto plug = [](FakeSysfs& sys, const std::string& usb, const std::string& serial, const std::string& sg,
                   const std::string& vendor = "QUORVAN", const std::string& model = "USB-MSDC_DISK_A") {
        // The port is the text after the last '-', so "usb1/1-4" gives "4". This suits devices
        // plugged straight into bus 1, the bus passed below.
        const std::string port = usb.substr(usb.rfind('-') + 1);
        sys.AddUsbStorage(usb, "1", port, serial, sg, vendor, model);
    };
    struct Case {
        const char* name;
        std::function<void(FakeSysfs&)> change;
        const char* node;  // where the command must go; nullptr: nowhere, and a transport error
    };
    const Case cases[] = {
        {"QV1 resets and comes back at sg3 while QV2 takes sg1",
         [&](FakeSysfs& sys) {
             // The old node goes first, as its name has to be free before another device can take
             // it.
             sys.RemoveNode("sg1");
             plug(sys, qv1, "QV1", "sg3");
             plug(sys, kPci + "usb1/1-5", "QV2", "sg1");
         },
         "/dev/sg3"},
        {"QV1 is replugged on another port and a disk takes sg1",
         [&](FakeSysfs& sys) {
             sys.RemoveNode("sg1");
             plug(sys, kPci + "usb1/1-7", "DISK1", "sg1", "ATA", "Samsung SSD 860");
             plug(sys, kPci + "usb1/1-8", "QV1", "sg4");
         },
         "/dev/sg4"},
        {"QV1 is gone and QV2 has sg1",
         [&](FakeSysfs& sys) {
             sys.RemoveNode("sg1");
             plug(sys, kPci + "usb1/1-5", "QV2", "sg1");
         },
         nullptr},
        {"QV1 is gone and a disk has sg1",
         [&](FakeSysfs& sys) {
             sys.RemoveNode("sg1");
             plug(sys, kPci + "usb1/1-7", "DISK1", "sg1", "ATA", "Samsung SSD 860");
         },
         nullptr},
        {"sg1 is another product with QV1's serial number",
         [&](FakeSysfs& sys) {
             sys.RemoveNode("sg1");
             // Here the serial number is found, but on another model: a match on the serial number
             // alone would send the write to the wrong device.
             plug(sys, kPci + "usb1/1-5", "QV1", "sg1", "QUORVAN", "USB-ALL-WRITER");
         },
         nullptr},
    };
    const fwtest::Cdb write = fwtest::MakeCdb(0xFF, 0x2A, 0x100, 0x83, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree, executor and backend for each case, so no node found in an earlier case can
        // influence the next one.
        FakeSysfs sys;
        plug(sys, qv1, "QV1", "sg1");
        auto owned = std::make_unique<RecordingExecutor>();
        RecordingExecutor* executor = owned.get();
        executor->answer.transportOk = true;  // GOOD
        SgIoBackend backend(sys.Root(), "/dev", std::move(owned));
        const auto writers = backend.Enumerate({});
        ASSERT_EQ(writers.size(), 1u);
        ASSERT_EQ(writers[0].path, "/dev/sg1");

        // The change comes after the enumeration, so `writers[0]` still carries /dev/sg1. The
        // backend has to find the present node from the serial number, vendor and product.
        c.change(sys);
        Bytes data(512, 0x5A);
        const TransferResult r =
            backend.Transfer(writers[0], write.data(), TransferDirection::Out, data.data(), 512, 3);
        if (c.node != nullptr) {
            ASSERT_EQ(executor->seen.size(), 1u);
            EXPECT_EQ(executor->seen[0].node, c.node);
            EXPECT_EQ(r.kind, TransferResult::Kind::Good);
        } else {
            // The message is evaluated only when the expectation fails, and then `seen` has an
            // element; that is why indexing it here does not read an empty vector.
            EXPECT_TRUE(executor->seen.empty()) << executor->seen[0].node;
            EXPECT_EQ(r.kind, TransferResult::Kind::TransportError);
        }
    }
}

// Between commands the node found last is kept while the kernel's device-event count stays the
// same; any counted change makes the next command look again, and a writer is followed through
// more than one move.
TEST(SgIoBackendNodes, TheNodeFoundLastServesUntilTheDevicesChange) {
    FakeSysfs sys;
    // Adding and removing devices also moves the event count of the tree: the sends below find the
    // new nodes without a call of CountEvent.
    auto plug = [&sys](const std::string& port, const std::string& serial, const std::string& sg,
                       const std::string& vendor = "QUORVAN", const std::string& model = "USB-MSDC_DISK_A") {
        sys.AddUsbStorage(kPci + "usb1/1-" + port, "1", port, serial, sg, vendor, model);
    };
    plug("4", "QV1", "sg1");
    auto owned = std::make_unique<RecordingExecutor>();
    RecordingExecutor* executor = owned.get();
    executor->answer.transportOk = true;
    SgIoBackend backend(sys.Root(), "/dev", std::move(owned));
    const auto writers = backend.Enumerate({});
    ASSERT_EQ(writers.size(), 1u);
    const fwtest::Cdb cdb = fwtest::MakeCdb(0xFF, 0x28, 0xFF00, 0x83, 1);
    // Sends one read and tells which node got it, or "nowhere", checking on the way that the
    // result's kind agrees. It uses EXPECT, since gtest's ASSERT macros return without a value and
    // cannot stand in a lambda that returns a string.
    auto sentTo = [&]() -> std::string {
        executor->seen.clear();
        Bytes data(512);
        const TransferResult r =
            backend.Transfer(writers[0], cdb.data(), TransferDirection::In, data.data(), 512, 3);
        if (executor->seen.empty()) {
            EXPECT_EQ(r.kind, TransferResult::Kind::TransportError);
            return "nowhere";
        }
        EXPECT_EQ(r.kind, TransferResult::Kind::Good);
        return executor->seen[0].node;
    };
    EXPECT_EQ(sentTo(), "/dev/sg1");

    // Reset: back at sg3 while QV2 takes sg1; then once more: a disk takes sg3 and QV1 comes back
    // at sg2.
    sys.RemoveNode("sg1");
    plug("5", "QV2", "sg1");
    plug("4", "QV1", "sg3");
    EXPECT_EQ(sentTo(), "/dev/sg3");
    // Nothing has changed since the line above, so this send is served by the node already found.
    EXPECT_EQ(sentTo(), "/dev/sg3");
    sys.RemoveNode("sg3");
    plug("7", "DISK1", "sg3", "ATA", "Samsung SSD 860");
    plug("8", "QV1", "sg2");
    EXPECT_EQ(sentTo(), "/dev/sg2");
    // Presence is tied to the path in the record, while a transfer follows the serial number. The
    // record from the first enumeration still says sg1, so it counts as absent although commands
    // sent with it reach sg2.
    EXPECT_TRUE(backend.IsPresent(
        {.serial = "QV1", .vendor = "QUORVAN", .product = "USB-MSDC_DISK_A", .path = "/dev/sg2"}));
    EXPECT_FALSE(backend.IsPresent(writers[0])) << "no longer at the node it was listed at";

    // A change the count does not show is not looked for (the kernel counts every one); the next
    // counted change is.
    const std::filesystem::path link = std::filesystem::path(sys.Root()) / "class" / "scsi_generic" / "sg2";
    // Removed behind the tree's back, without an event. That sg2 is still used shows that the
    // backend did not look again.
    std::filesystem::remove(link);
    EXPECT_EQ(sentTo(), "/dev/sg2");
    sys.CountEvent();
    // The count has moved, the search finds no QV1, and the kept node must not serve as a
    // fallback.
    EXPECT_EQ(sentTo(), "nowhere");

    // Without the count every command looks again.
    plug("8", "QV1", "sg4");
    // From here no count can be read, so the backend cannot tell whether anything changed and may
    // not rely on the node it kept.
    std::filesystem::remove(std::filesystem::path(sys.Root()) / "kernel" / "uevent_seqnum");
    EXPECT_EQ(sentTo(), "/dev/sg4");
    // The same silent removal as that of sg2 above, but now it is noticed at once, because each
    // command searches anew.
    std::filesystem::remove(std::filesystem::path(sys.Root()) / "class" / "scsi_generic" / "sg4");
    EXPECT_EQ(sentTo(), "nowhere");
}

}  // namespace
