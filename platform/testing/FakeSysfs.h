// A sysfs tree shaped like the kernel's, in a test folder: USB devices with busnum, devpath and
// serial, SCSI devices below them with vendor and model, and their sgN nodes with the class links
// under class/scsi_generic, and the kernel's device-event count (kernel/uevent_seqnum), which every
// change counts up as the kernel's does. The lister and the SG_IO backend read it through their
// root parameter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/testing/TestFolder.h"

namespace fwtest {

class FakeSysfs {
public:
    FakeSysfs();

    // The folder that holds the tree (for paths beside or outside it) and the tree's root.
    std::filesystem::path Base() const { return folder_.Path(); }
    std::string Root() const { return (Base() / "sys").string(); }
    std::filesystem::path Devices() const { return Base() / "sys" / "devices"; }

    // Writes a file, making its folders.
    static void Write(const std::filesystem::path& file, const std::string& text);

    // A USB device folder under devices/ with the attribute files a USB device has; no serial file
    // when it has none.
    std::filesystem::path AddUsbDevice(const std::string& path, const std::string& busnum,
                                       const std::string& devpath, std::optional<std::string> serial);
    // The root hubs of buses 1 and 2 and the hub on port 1 of bus 2, as on a machine with an xHCI
    // controller.
    void AddHubs();
    // A SCSI device under parent (relative to devices/) on SCSI host `host` with its sgN node and
    // class link. Vendor and model are written as sysfs shows them: padded to 8 and 16 characters.
    // Further units of one host differ in their lun.
    std::filesystem::path AddScsiDevice(const std::string& parent, const std::string& sg, int host,
                                        const std::string& vendor, std::optional<std::string> model,
                                        int lun = 0);
    // A USB mass-storage device in one step: the USB device at usbPath and, on its interface 1.0
    // behind a SCSI host of its own, the node sg.
    void AddUsbStorage(const std::string& usbPath, const std::string& busnum, const std::string& devpath,
                       std::optional<std::string> serial, const std::string& sg, const std::string& vendor,
                       const std::string& model);
    // The node leaves class/scsi_generic (its device folder stays, as a stale one would).
    void RemoveNode(const std::string& sg);
    // Counts one device event.
    void CountEvent();

private:
    uint64_t events_ = 1000;
    TestFolder folder_{"fw-sysfs"};
    int nextHost_ = 100;  // hosts of AddUsbStorage, above those tests number themselves
};

}  // namespace fwtest
