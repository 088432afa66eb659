// Finds SCSI generic nodes and the USB devices behind them by reading sysfs. The roots are
// parameters so tests can point the lister at a tree of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::scsi {

// What a writer reports in its INQUIRY data (without the padding).
inline constexpr std::string_view kWriterVendor = "QUORVAN";
inline constexpr std::string_view kWriterProduct = "USB-MSDC_DISK_A";

struct ScsiNode {
    std::string node;    // devRoot + "/sgN"
    std::string name;    // "sgN"
    std::string vendor;  // INQUIRY vendor and model, trailing blanks removed
    std::string model;
    std::string revision;   // INQUIRY product revision; empty when sysfs has none
    int type = -1;          // SCSI peripheral type (0 disk, 5 CD-ROM); -1 when sysfs has none
    std::string serial;     // the USB device's serial number; empty without one
    uint16_t hub = 0;       // USB bus number
    uint16_t port = 0;      // last port number on the path to the device
    std::string sysfsPath;  // the resolved sysfs folder of the sgN device
    // The unit's address on its SCSI host adapter, from its sysfs name "host:channel:target:lun";
    // -1 each when the name has another form.
    int host = -1;
    int channel = -1;
    int target = -1;
    int lun = -1;
    // Where the node was read from, to check it again cheaply (StillCarries): the entry under
    // class/scsi_generic and the link text it held, the SCSI device's folder and the USB device's
    // (empty without one).
    std::string classLink;
    std::string classLinkTarget;
    std::string scsiDevicePath;
    std::string usbDevicePath;
};

// Every SCSI generic node under <sysfsRoot>/class/scsi_generic, in node-number order. Nodes whose
// attributes cannot be read, or whose links lead outside the root, are left out; nothing throws.
std::vector<ScsiNode> ListScsiGenericNodes(const std::string& sysfsRoot = "/sys",
                                           const std::string& devRoot = "/dev");

// The node's vendor and model are exactly the given texts (trailing blanks ignored on both sides) and
// it sits on a USB device with a serial number.
bool IsNodeOfProduct(const ScsiNode& node, std::string_view vendor, std::string_view product);

// The nodes whose vendor and model are exactly the given texts (trailing blanks ignored on both
// sides) and that sit on a USB device with a serial number.
std::vector<ScsiNode> ListMatchingScsiGenericNodes(std::string_view vendor, std::string_view product,
                                                   const std::string& sysfsRoot = "/sys",
                                                   const std::string& devRoot = "/dev");

// The one node <sysfsRoot>/class/scsi_generic/<name> as ListScsiGenericNodes reads it; nullopt
// when name is no "sgN" name or the node is not there or cannot be read.
std::optional<ScsiNode> ReadScsiGenericNode(std::string_view name, const std::string& sysfsRoot = "/sys",
                                            const std::string& devRoot = "/dev");

// Whether a node read before is still the device of that serial number, vendor and model (compared
// as IsNodeOfProduct does): its class entry still holds the same link, and the serial number,
// vendor and model read again from the same folders are those. A handful of small reads instead of
// the walk of ReadScsiGenericNode; false also when the link changed, though the node may still be
// the device's (read it afresh then).
bool StillCarries(const ScsiNode& known, std::string_view serial, std::string_view vendor,
                  std::string_view product);

// The kernel's count of device events (<sysfsRoot>/kernel/uevent_seqnum); nullopt when it cannot be
// read. The kernel counts every device it adds or removes, synchronously and before a removed
// device's numbers can be given to another, so while the count stays the same no node has gone or
// changed hands.
std::optional<uint64_t> ReadDeviceEventCount(const std::string& sysfsRoot = "/sys");

}  // namespace platform::scsi
