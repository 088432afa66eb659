#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/scsi/SgIoExecutor.h"
#include "platform/scsi/SysfsLister.h"
#include "platform/testing/FakeSysfs.h"

namespace {

namespace fs = std::filesystem;
using fwtest::FakeSysfs;
using platform::scsi::kWriterProduct;
using platform::scsi::kWriterVendor;
using platform::scsi::ListMatchingScsiGenericNodes;
using platform::scsi::ListScsiGenericNodes;
using platform::scsi::ScsiNode;

const ScsiNode* Find(const std::vector<ScsiNode>& nodes, const std::string& name) {
    for (const auto& n : nodes) {
        if (n.name == name) {
            return &n;
        }
    }
    return nullptr;
}

std::vector<std::string> Names(const std::vector<ScsiNode>& nodes) {
    std::vector<std::string> names;
    for (const auto& n : nodes) {
        names.push_back(n.name);
    }
    return names;
}

TEST(SysfsLister, FindsWritersWithTheirUsbPlace) {
    FakeSysfs sys;
    sys.AddHubs();
    // Writer on port 3 of the hub on bus 2, port 1.
    sys.AddUsbDevice("pci0000:00/0000:00:14.0/usb2/2-1/2-1.3", "2", "1.3", "QV00012345");
    const fs::path sg10 = sys.AddScsiDevice("pci0000:00/0000:00:14.0/usb2/2-1/2-1.3/2-1.3:1.0", "sg10", 6,
                                            "QUORVAN", "USB-MSDC_DISK_A");
    FakeSysfs::Write(sg10 / "device" / "type", "5\n");
    FakeSysfs::Write(sg10 / "device" / "rev", "1.00\n");
    // Writer straight on port 4 of bus 1.
    sys.AddUsbDevice("pci0000:00/0000:00:14.0/usb1/1-4", "1", "4", "QV00067890");
    sys.AddScsiDevice("pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0", "sg2", 7, "QUORVAN", "USB-MSDC_DISK_A");
    // A stick of the same maker whose model only starts like the writer's.
    sys.AddUsbDevice("pci0000:00/0000:00:14.0/usb2/2-1/2-1.2", "2", "1.2", "ST0001");
    sys.AddScsiDevice("pci0000:00/0000:00:14.0/usb2/2-1/2-1.2/2-1.2:1.0", "sg3", 8, "QUORVAN",
                      "USB-MSDC_DISK_AB");
    // A SATA disk.
    sys.AddScsiDevice("pci0000:00/0000:00:17.0/ata1", "sg0", 0, "ATA", "Samsung SSD 860");

    const auto all = ListScsiGenericNodes(sys.Root());
    // In node-number order, not name order.
    EXPECT_EQ(Names(all), (std::vector<std::string>{"sg0", "sg2", "sg3", "sg10"}));
    const ScsiNode* disk = Find(all, "sg0");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->vendor, "ATA");
    EXPECT_EQ(disk->model, "Samsung SSD 860");
    EXPECT_EQ(disk->serial, "");
    // Without type and rev files the unit's kind and revision are unknown.
    EXPECT_EQ(disk->type, -1);
    EXPECT_EQ(disk->revision, "");

    const auto writers = ListMatchingScsiGenericNodes(kWriterVendor, kWriterProduct, sys.Root());
    ASSERT_EQ(Names(writers), (std::vector<std::string>{"sg2", "sg10"}));

    const ScsiNode& a = writers[1];
    EXPECT_EQ(a.node, "/dev/sg10");
    EXPECT_EQ(a.vendor, "QUORVAN");
    EXPECT_EQ(a.model, "USB-MSDC_DISK_A");
    EXPECT_EQ(a.serial, "QV00012345");
    EXPECT_EQ(a.hub, 2);
    EXPECT_EQ(a.port, 3);
    EXPECT_EQ(a.type, 5);
    EXPECT_EQ(a.revision, "1.00");
    EXPECT_EQ(a.sysfsPath, fs::canonical(sg10).string());
    // Its address on its host adapter, from the unit's name "6:0:0:0".
    EXPECT_EQ(std::vector<int>({a.host, a.channel, a.target, a.lun}), std::vector<int>({6, 0, 0, 0}));

    const ScsiNode& b = writers[0];
    EXPECT_EQ(b.node, "/dev/sg2");
    EXPECT_EQ(b.serial, "QV00067890");
    EXPECT_EQ(b.hub, 1);
    EXPECT_EQ(b.port, 4);

    // The executor accepts every node the lister names.
    for (const auto& n : writers) {
        EXPECT_TRUE(platform::scsi::SgIoExecutor::IsSgNodePath(n.node)) << n.node;
    }
    // Padding on the caller's side is ignored too; another node root is honoured.
    const auto padded = ListMatchingScsiGenericNodes("QUORVAN ", "USB-MSDC_DISK_A ", sys.Root(), "/run/dev/");
    ASSERT_EQ(padded.size(), 2u);
    EXPECT_EQ(padded[0].node, "/run/dev/sg2");
    EXPECT_TRUE(ListMatchingScsiGenericNodes("QUORVA", kWriterProduct, sys.Root()).empty());
}

TEST(SysfsLister, SkipsBrokenNodesAndKeepsTheRest) {
    FakeSysfs sys;
    sys.AddHubs();
    const std::string writerUsb = "pci0000:00/0000:00:14.0/usb2/2-1/2-1.3";
    sys.AddUsbDevice(writerUsb, "2", "1.3", "QV00012345");
    sys.AddScsiDevice(writerUsb + "/2-1.3:1.0", "sg3", 6, "QUORVAN", "USB-MSDC_DISK_A");

    // No model file.
    sys.AddUsbDevice("pci0000:00/0000:00:14.0/usb2/2-1/2-1.4", "2", "1.4", "QV1");
    sys.AddScsiDevice("pci0000:00/0000:00:14.0/usb2/2-1/2-1.4/2-1.4:1.0", "sg0", 9, "QUORVAN", std::nullopt);
    // A class link to a device that has gone.
    fs::create_directory_symlink("../../devices/pci0000:00/gone/scsi_generic/sg1",
                                 fs::path(sys.Root()) / "class" / "scsi_generic" / "sg1");
    // A device link that leaves the tree.
    const fs::path outside = sys.Base() / "elsewhere";
    FakeSysfs::Write(outside / "vendor", "QUORVAN \n");
    FakeSysfs::Write(outside / "model", "USB-MSDC_DISK_A \n");
    const fs::path escaping = sys.AddScsiDevice("pci0000:00/0000:00:14.0/usb2/2-1/2-1.3/2-1.3:1.1", "sg6", 10,
                                                "QUORVAN", "USB-MSDC_DISK_A");
    fs::remove(escaping / "device");
    fs::create_directory_symlink(outside, escaping / "device");
    // A writer-looking device with no USB ancestor.
    sys.AddScsiDevice("pci0000:00/0000:00:17.0/ata1", "sg4", 0, "QUORVAN", "USB-MSDC_DISK_A");
    // A USB device without a serial number, under a root hub that has one.
    sys.AddUsbDevice("pci0000:00/0000:00:14.0/usb1/1-2", "1", "2", std::nullopt);
    sys.AddScsiDevice("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "sg5", 11, "QUORVAN", "USB-MSDC_DISK_A");
    // Unreadable USB numbers.
    sys.AddUsbDevice("pci0000:00/0000:00:14.0/usb1/1-3", "1", "x.y", "QV2");
    sys.AddScsiDevice("pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0", "sg7", 12, "QUORVAN", "USB-MSDC_DISK_A");
    // Something that is not an sg node.
    fs::create_directory(fs::path(sys.Root()) / "class" / "scsi_generic" / "notsg");

    const auto all = ListScsiGenericNodes(sys.Root());
    EXPECT_EQ(Names(all), (std::vector<std::string>{"sg3", "sg4", "sg5"}));
    const ScsiNode* noUsb = Find(all, "sg4");
    ASSERT_NE(noUsb, nullptr);
    EXPECT_EQ(noUsb->serial, "");
    EXPECT_EQ(noUsb->hub, 0);
    EXPECT_EQ(noUsb->port, 0);
    const ScsiNode* noSerial = Find(all, "sg5");
    ASSERT_NE(noSerial, nullptr);
    EXPECT_EQ(noSerial->serial, "");  // not the root hub's
    EXPECT_EQ(noSerial->hub, 1);
    EXPECT_EQ(noSerial->port, 2);

    EXPECT_EQ(Names(ListMatchingScsiGenericNodes(kWriterVendor, kWriterProduct, sys.Root())),
              std::vector<std::string>{"sg3"});

    // One node read alone is what the listing has of it, and nothing for a name that is no node's.
    for (const std::string name : {"sg0", "sg1", "sg2", "sg3", "sg4", "sg5", "sg6", "sg7", "notsg"}) {
        SCOPED_TRACE(name);
        const auto one = platform::scsi::ReadScsiGenericNode(name, sys.Root(), "/dev");
        const ScsiNode* listed = Find(all, name);
        ASSERT_EQ(one.has_value(), listed != nullptr);
        if (listed) {
            EXPECT_EQ(one->node, listed->node);
            EXPECT_EQ(one->serial, listed->serial);
            EXPECT_EQ(one->vendor, listed->vendor);
            EXPECT_EQ(one->model, listed->model);
            EXPECT_EQ(one->sysfsPath, listed->sysfsPath);
        }
    }
    for (const std::string name : {"", "sg", "../scsi_generic/sg3", "sg3/..", "sda"}) {
        EXPECT_FALSE(platform::scsi::ReadScsiGenericNode(name, sys.Root(), "/dev")) << name;
    }
}

// A node read before is checked again from the folders it was read from; whatever now sits there
// decides, even behind the same link (another device on the same port and SCSI host number).
TEST(SysfsLister, ANodeReadBeforeStillCarriesItsDeviceOnlyWhileNothingAboutItChanged) {
    const std::string usb = "pci0000:00/0000:00:14.0/usb1/1-4";
    struct Case {
        const char* name;
        std::function<void(FakeSysfs&, const ScsiNode&)> change;
        bool carries;
    };
    const Case cases[] = {
        {"unchanged", [](FakeSysfs&, const ScsiNode&) {}, true},
        {"another serial number behind the same link",
         [](FakeSysfs&, const ScsiNode& n) { FakeSysfs::Write(n.usbDevicePath + "/serial", "QV2\n"); },
         false},
        {"no serial number any more",
         [](FakeSysfs&, const ScsiNode& n) { fs::remove(n.usbDevicePath + "/serial"); }, false},
        {"another model behind the same link",
         [](FakeSysfs&, const ScsiNode& n) {
             FakeSysfs::Write(n.scsiDevicePath + "/model", "USB-ALL-WRITER  \n");
         },
         false},
        {"the node is gone", [](FakeSysfs& sys, const ScsiNode&) { sys.RemoveNode("sg1"); }, false},
        {"the node now leads to another device",
         [&usb](FakeSysfs& sys, const ScsiNode&) {
             sys.RemoveNode("sg1");
             sys.AddScsiDevice(usb + "/1-4:1.0", "sg1", 7, "QUORVAN", "USB-MSDC_DISK_A");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSysfs sys;
        sys.AddUsbDevice(usb, "1", "4", "QV1");
        sys.AddScsiDevice(usb + "/1-4:1.0", "sg1", 6, "QUORVAN", "USB-MSDC_DISK_A");
        const auto node = platform::scsi::ReadScsiGenericNode("sg1", sys.Root());
        ASSERT_TRUE(node);
        c.change(sys, *node);
        EXPECT_EQ(platform::scsi::StillCarries(*node, "QV1", kWriterVendor, kWriterProduct), c.carries);
    }
}

TEST(SysfsLister, DeviceEventCountIsReadAsTheKernelWritesIt) {
    FakeSysfs sys;
    const fs::path count = fs::path(sys.Root()) / "kernel" / "uevent_seqnum";
    const std::pair<const char*, std::optional<uint64_t>> cases[] = {
        {"883\n", 883},
        {"18446744073709551615\n", UINT64_MAX},
        {"", std::nullopt},
        {"12x\n", std::nullopt},
        {"-1\n", std::nullopt},
        {"18446744073709551616\n", std::nullopt},
        {"1234567890123456789012345678901234567890\n", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        FakeSysfs::Write(count, text);
        EXPECT_EQ(platform::scsi::ReadDeviceEventCount(sys.Root()), expected) << text;
    }
    fs::remove(count);
    EXPECT_EQ(platform::scsi::ReadDeviceEventCount(sys.Root()), std::nullopt);
    EXPECT_EQ(platform::scsi::ReadDeviceEventCount((sys.Base() / "absent").string()), std::nullopt);
}

TEST(SysfsLister, MissingTreesGiveEmptyLists) {
    FakeSysfs sys;
    EXPECT_TRUE(ListScsiGenericNodes(sys.Root()).empty());
    EXPECT_TRUE(ListScsiGenericNodes((sys.Base() / "absent").string()).empty());
    fs::remove_all(fs::path(sys.Root()) / "class");
    EXPECT_TRUE(ListScsiGenericNodes(sys.Root()).empty());
}

TEST(SysfsLister, RealSysfsListsOnlyWriters) {
    std::vector<ScsiNode> all;
    ASSERT_NO_THROW(all = ListScsiGenericNodes());
    for (const auto& n : all) {
        EXPECT_TRUE(platform::scsi::SgIoExecutor::IsSgNodePath(n.node)) << n.node;
    }
    // Empty on machines without a writer; where one is plugged in, only writers come back.
    std::vector<ScsiNode> writers;
    ASSERT_NO_THROW(writers = ListMatchingScsiGenericNodes(kWriterVendor, kWriterProduct));
    for (const auto& n : writers) {
        EXPECT_EQ(n.vendor, kWriterVendor);
        EXPECT_EQ(n.model, kWriterProduct);
        EXPECT_FALSE(n.serial.empty());
    }
}

}  // namespace
