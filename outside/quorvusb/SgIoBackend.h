// Real writers: SCSI generic nodes found through sysfs, reached with SG_IO. The roots and the
// executor are parameters so tests run over a tree and an executor of their own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "outside/quorvusb/WriterBackend.h"
#include "platform/scsi/ScsiExecutor.h"
#include "platform/scsi/SysfsLister.h"

namespace quorvusb {

class SgIoBackend final : public WriterBackend {
public:
    // The executor must allow calls from several threads at once, as SgIoExecutor does.
    SgIoBackend(std::string sysfsRoot = "/sys", std::string devRoot = "/dev",
                std::unique_ptr<platform::scsi::ScsiExecutor> executor = nullptr);
    ~SgIoBackend() override;

    // Nodes whose vendor and model are the filter's texts; without valid texts, those of the
    // writer itself, so that no other SCSI device (a disk) is ever listed as a writer. Only nodes
    // of USB devices with a serial number count.
    std::vector<BackendWriter> Enumerate(const WriterFilter& filter) override;
    // The node is still there with the same serial number.
    bool IsPresent(const BackendWriter& writer) override;
    // GOOD gives the bytes moved, CHECK CONDITION its sense in fixed format; a command that did not
    // complete (no transport, or another SCSI status such as BUSY) is a transport error. The command
    // goes to the node that carries the writer's serial number, vendor and model now, not to the one
    // it was listed at: after a reset or a replug that node can belong to another writer or a disk.
    // When no node carries them, nothing is sent and the command is a transport error.
    TransferResult Transfer(const BackendWriter& writer, const uint8_t cdb[16], TransferDirection direction,
                            uint8_t* data, uint32_t size, uint32_t timeoutSeconds) override;

private:
    // The node of the writer now; empty when it is not there. Reuses the node found last while the
    // kernel's device-event count says that nothing was added or removed since (see the .cpp).
    std::string CurrentNode(const BackendWriter& writer);
    // The node of the writer read from sysfs: the one found last or listed while it still carries
    // the writer, else the first node that does.
    std::optional<platform::scsi::ScsiNode> LookUpNode(
        const BackendWriter& writer, const std::optional<platform::scsi::ScsiNode>& last) const;
    // The node at path (devRoot/sgN) read from sysfs.
    std::optional<platform::scsi::ScsiNode> NodeAt(const std::string& path) const;

    std::string sysfsRoot_;
    std::string devRoot_;
    std::unique_ptr<platform::scsi::ScsiExecutor> executor_;

    // The node each writer was last found at, with the device-event count read before that look.
    struct Found {
        platform::scsi::ScsiNode node;
        std::optional<uint64_t> events;
    };
    using WriterKey = std::tuple<std::string, std::string, std::string, std::string>;
    std::mutex mutex_;
    std::map<WriterKey, Found> found_;
};

}  // namespace quorvusb
