// The sysfs attribute parsing of the SCSI generic lister: a tree of up to three nodes with their
// SCSI device and USB ancestor is made from the input, then listed. A node whose attributes were
// written as texts and numbers is listed with exactly those (less trailing blanks, at most a page
// each), in node-number order; any other content lists or leaves out the node without harm. Each
// listed node reads back the same alone, and checked again it still carries its own serial number,
// vendor and model when it has a serial number. The kernel's device-event count, written from the
// rest of the input, reads as its number exactly when it is a decimal number of 64 bits.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/scsi/SysfsLister.h"

namespace {

namespace fs = std::filesystem;

// A small sysfs tree is built under a scratch root, listed, and compared with the Node records
// that say what was written into it. TrimTrailing models how an attribute must read back: it cuts
// at 4096 bytes first and trims afterwards, so blanks that the cut leaves at the end go too. Input
// bytes are used node by node, then for the event count, and Seeds has to write them in that same
// order.
std::string TrimTrailing(std::string s) {
    s = s.substr(0, 4096);
    const size_t end = s.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// What was written for one node, kept as the expectation for the listing. The serial, busnum and
// devpath texts reach the tree only when usb is set, and serial only with hasSerial as well.
struct Node {
    unsigned number = 0;
    std::string vendor, model, serial, busnum, devpath;
    bool hasSerial = false;
    bool usb = false;
    bool numbersWritten = false;  // busnum and devpath are numbers written as decimal text
    // Set only with numbersWritten, so they are compared only then.
    uint16_t bus = 0, port = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    const fs::path root = fwfuzz::Scratch("sysfs");
    std::error_code ec;
    // Links left from an earlier input would make the symlink calls below throw, and old nodes
    // would be listed. remove_all deletes a symlink itself and not its target, which matters
    // because sg999 points at "/".
    fs::remove_all(root, ec);
    fs::create_directories(root / "class" / "scsi_generic");
    fs::create_directories(root / "kernel");

    std::vector<Node> nodes(1 + in.Byte() % 3);
    unsigned number = in.Byte() % 8;
    for (size_t i = 0; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        n.number = number;
        // The step is at least 1, so numbers rise strictly and names never collide. The first seed
        // starts at 0 with gap bytes 1 and 3, which gives sg0, sg2 and sg6. The highest possible
        // number is 7 + 50 + 50 = 107, well below the sg999 made later.
        number += 1 + in.Byte() % 50;
        const uint8_t flags = in.Byte();
        n.usb = (flags & 1) != 0;
        n.hasSerial = (flags & 2) != 0;
        n.numbersWritten = (flags & 4) != 0;
        // The limit of 5000 lets a vendor text run past the 4096-byte cut in TrimTrailing.
        n.vendor = in.Text((flags & 8) ? 5000 : 40);
        n.model = in.Text(40);
        n.serial = in.Text(40);
        if (n.numbersWritten) {
            n.bus = in.U16();
            n.port = in.U16();
            n.busnum = std::to_string(n.bus) + "\n";
            // The port is expected to be the number after the dot: bus 3 with devpath "2.4" must
            // be listed as hub 3, port 4.
            n.devpath = std::to_string(in.Byte()) + "." + std::to_string(n.port) + "\n";
        } else {
            n.busnum = in.Text(12);
            n.devpath = in.Text(16);
        }
        const std::string name = "sg" + std::to_string(n.number);
        const fs::path usb = root / "devices" / "pci0000:00" / "usb1" / ("1-" + std::to_string(i + 1));
        const fs::path parent = n.usb ? usb : root / "devices" / "platform" / ("host" + std::to_string(i));
        const fs::path scsi = parent / "host0" / "target0:0:0" / "0:0:0:0";
        const fs::path sg = scsi / "scsi_generic" / name;
        fs::create_directories(sg);
        // The target is resolved from inside sg, so two levels up is the 0:0:0:0 directory that
        // holds vendor and model.
        fs::create_directory_symlink("../..", sg / "device");
        fs::create_directory_symlink(fs::relative(sg, root / "class" / "scsi_generic"),
                                     root / "class" / "scsi_generic" / name);
        fwfuzz::WriteFile((scsi / "vendor").string(), n.vendor);
        fwfuzz::WriteFile((scsi / "model").string(), n.model);
        if (n.usb) {
            fwfuzz::WriteFile((usb / "busnum").string(), n.busnum);
            fwfuzz::WriteFile((usb / "devpath").string(), n.devpath);
            if (n.hasSerial) {
                fwfuzz::WriteFile((usb / "serial").string(), n.serial);
            }
        }
    }
    // Entries that are no nodes.
    fs::create_directories(root / "class" / "scsi_generic" / "sgx");
    // The name looks like a real node, but the link leads to no SCSI device. If sg999 or sgx were
    // listed beside all the made nodes, the size check below would fail.
    fs::create_directory_symlink("/", root / "class" / "scsi_generic" / "sg999");

    const std::vector<platform::scsi::ScsiNode> listed =
        platform::scsi::ListScsiGenericNodes(root.string(), "/dev/");
    FW_FUZZ_CHECK(listed.size() <= nodes.size(), "more nodes listed than made");
    for (size_t i = 1; i < listed.size(); ++i) {
        // Compared as numbers because text order would put sg10 before sg9; the strict comparison
        // also rules out duplicates.
        FW_FUZZ_CHECK(std::stoul(listed[i - 1].name.substr(2)) < std::stoul(listed[i].name.substr(2)),
                      "the nodes are not in number order");
    }
    for (const Node& n : nodes) {
        const std::string name = "sg" + std::to_string(n.number);
        const auto found = std::find_if(listed.begin(), listed.end(),
                                        [&](const platform::scsi::ScsiNode& s) { return s.name == name; });
        // Only a node with a USB ancestor whose busnum and devpath are arbitrary text may be left
        // out.
        if (!n.usb || n.numbersWritten) {
            FW_FUZZ_CHECK(found != listed.end(), "a readable node is left out: " + name);
        }
        if (found == listed.end()) {
            continue;
        }
        FW_FUZZ_CHECK(found->node == "/dev/" + name, "the node's path");
        FW_FUZZ_CHECK(found->vendor == TrimTrailing(n.vendor) && found->model == TrimTrailing(n.model),
                      "vendor or model do not read back: " + fwfuzz::Printable(found->vendor));
        FW_FUZZ_CHECK(found->serial == (n.usb && n.hasSerial ? TrimTrailing(n.serial) : std::string()),
                      "the serial number does not read back");
        if (n.numbersWritten) {
            FW_FUZZ_CHECK(!n.usb || (found->hub == n.bus && found->port == n.port),
                          "bus or port do not read back");
        }
        const auto alone = platform::scsi::ReadScsiGenericNode(name, root.string(), "/dev/");
        FW_FUZZ_CHECK(alone && alone->node == found->node && alone->vendor == found->vendor &&
                          alone->model == found->model && alone->serial == found->serial &&
                          alone->hub == found->hub && alone->port == found->port,
                      "the node read alone differs from the listing: " + name);
        // With its own values passed back, the answer hinges on the serial number alone. A serial
        // of nothing but blanks reads back empty, so false is expected there.
        FW_FUZZ_CHECK(platform::scsi::StillCarries(*found, found->serial, found->vendor, found->model) ==
                          !found->serial.empty(),
                      "an unchanged node does not carry its own device: " + name);
    }

    const std::string count = in.Text(40);
    fwfuzz::WriteFile((root / "kernel" / "uevent_seqnum").string(), count);
    std::optional<uint64_t> expected;
    const std::string digits = TrimTrailing(count);
    uint64_t value = 0;
    // The length limit applies to the raw text, trailing blanks included. The digit test is needed
    // because from_chars stops at the first other character and would accept "12x" as 12. "883\n"
    // gives 883, while 18446744073709551616 is one above the 64-bit maximum, so from_chars reports
    // an error and expected stays empty.
    if (count.size() < 32 && !digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc{}) {
        expected = value;
    }
    FW_FUZZ_CHECK(platform::scsi::ReadDeviceEventCount(root.string()) == expected,
                  "the device-event count reads wrong: " + fwfuzz::Printable(count));
    // The result is ignored: the call only has to get through the same tree, this time with a
    // device prefix that has no trailing slash.
    platform::scsi::ListMatchingScsiGenericNodes(platform::scsi::kWriterVendor,
                                                 platform::scsi::kWriterProduct, root.string(), "/dev");
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    // Mirrors the read order and text limits of the harness loop; a change in one needs the same
    // change in the other, or the seeds decode into different nodes.
    auto node = [](fwfuzz::SeedWriter& w, uint8_t gap, uint8_t flags, const char* vendor, const char* model,
                   const char* serial, uint16_t bus, uint16_t port) {
        w.Byte(gap).Byte(flags).Text(vendor, (flags & 8) ? 5000 : 40).Text(model, 40).Text(serial, 40);
        if (flags & 4) {
            w.U16(bus).U16(port).Byte(2);
        } else {
            w.Text(std::to_string(bus) + "\n", 12).Text("2." + std::to_string(port) + "\n", 16);
        }
    };
    std::vector<std::string> seeds;
    {
        fwfuzz::SeedWriter w;
        w.Byte(2).Byte(0);
        node(w, 1, 1 | 2 | 4, "QUORVAN ", "USB-MSDC_DISK_A ", "QV0001\n", 3, 4);
        node(w, 3, 0, "ATA     ", "Samsung SSD     ", "", 0, 0);
        node(w, 1, 1, "QUORVAN ", "USB-MSDC_DISK_A ", "", 1, 2);
        w.Text("883\n", 40);
        seeds.push_back(w.str());
    }
    {
        // One node, sg5, whose 4200-byte vendor must come back as its first 4096 bytes. Flag 4 is
        // off, so bus and port travel as plain text, and the count is 2^64, which must read as no
        // number.
        fwfuzz::SeedWriter w;
        w.Byte(0).Byte(5);
        node(w, 1, 1 | 2 | 8, std::string(4200, 'V').c_str(), "model\t\r\n", "serial  ", 65535, 65535);
        w.Text("18446744073709551616\n", 40);
        seeds.push_back(w.str());
    }
    return seeds;
}
