/*
 * Builds the tree from plain files and relative symlinks, so its links resolve wherever the test
 * folder lies. Device folders are filled through Write, which makes missing parents, so a child
 * may be added before its parent. AddScsiDevice then links the node into the class folder.
 * Additions raise the event count last, once their files exist; RemoveNode raises it first.
 */
#include "platform/testing/FakeSysfs.h"

#include <fstream>

namespace fwtest {

namespace fs = std::filesystem;

namespace {

// Text longer than width stays uncut; "ABC" at width 8 gains five spaces.
std::string Pad(std::string text, size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

}  // namespace

FakeSysfs::FakeSysfs() {
    fs::create_directories(Base() / "sys" / "class" / "scsi_generic");
    CountEvent();
}

void FakeSysfs::CountEvent() {
    // events_ is raised before it is written, so the constructor's call leaves 1001.
    Write(Base() / "sys" / "kernel" / "uevent_seqnum", std::to_string(++events_) + "\n");
}

void FakeSysfs::Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

fs::path FakeSysfs::AddUsbDevice(const std::string& path, const std::string& busnum,
                                 const std::string& devpath, std::optional<std::string> serial) {
    const fs::path dir = Devices() / path;
    Write(dir / "busnum", busnum + "\n");
    Write(dir / "devpath", devpath + "\n");
    if (serial) {
        Write(dir / "serial", *serial + "\n");
    }
    CountEvent();
    return dir;
}

void FakeSysfs::AddHubs() {
    AddUsbDevice("pci0000:00/0000:00:14.0/usb2", "2", "0", "0000:00:14.0");
    AddUsbDevice("pci0000:00/0000:00:14.0/usb2/2-1", "2", "1", std::nullopt);
    AddUsbDevice("pci0000:00/0000:00:14.0/usb1", "1", "0", "0000:00:14.0");
}

fs::path FakeSysfs::AddScsiDevice(const std::string& parent, const std::string& sg, int host,
                                  const std::string& vendor, std::optional<std::string> model, int lun) {
    const std::string h = std::to_string(host);
    const fs::path rel =
        fs::path(parent) / ("host" + h) / ("target" + h + ":0:0") / (h + ":0:0:" + std::to_string(lun));
    const fs::path dev = Devices() / rel;
    Write(dev / "vendor", Pad(vendor, 8) + "\n");
    if (model) {
        Write(dev / "model", Pad(*model, 16) + "\n");
    }
    const fs::path sgDir = dev / "scsi_generic" / sg;
    // sg3 gives 21:3; a name shorter than two characters makes substr throw.
    Write(sgDir / "dev", "21:" + sg.substr(2) + "\n");
    // Three steps up from sgDir is dev's parent, so dev's own name must follow.
    fs::create_directory_symlink("../../../" + dev.filename().string(), sgDir / "device");
    // Throws if the class link exists, so sg must be free; RemoveNode frees it for another device.
    fs::create_directory_symlink(fs::path("../../devices") / rel / "scsi_generic" / sg,
                                 Base() / "sys" / "class" / "scsi_generic" / sg);
    CountEvent();
    return sgDir;
}

void FakeSysfs::AddUsbStorage(const std::string& usbPath, const std::string& busnum,
                              const std::string& devpath, std::optional<std::string> serial,
                              const std::string& sg, const std::string& vendor, const std::string& model) {
    AddUsbDevice(usbPath, busnum, devpath, std::move(serial));
    const std::string name = fs::path(usbPath).filename().string();
    // A usbPath ending in 2-1 gives the interface folder 2-1/2-1:1.0, on host 100 for the first
    // call.
    AddScsiDevice(usbPath + "/" + name + ":1.0", sg, nextHost_++, vendor, model);
}

void FakeSysfs::RemoveNode(const std::string& sg) {
    CountEvent();  // the kernel counts a removal before the node goes
    // Takes away the link itself, not its target.
    fs::remove(Base() / "sys" / "class" / "scsi_generic" / sg);
}

}  // namespace fwtest
