// A SCSI executor whose device nodes are emulated writers: each command for a node that is
// attached to a writer's serial number is carried out by that writer, with SCSI status, sense and
// residual as SG_IO would report them; a node with no writer behind it does not answer. With a
// fake sysfs tree beside it, this puts the emulator behind the SG_IO road. Not for use from
// several threads.
#pragma once

#include <map>
#include <string>

#include "emulator/Emulator.h"
#include "platform/scsi/ScsiExecutor.h"

namespace quorvusb_test {

class EmulatedNodes final : public platform::scsi::ScsiExecutor {
public:
    explicit EmulatedNodes(emulator::Emulator& emulator) : emulator_(emulator) {}

    // node is the full path the request names ("/dev/sg3").
    void Attach(const std::string& node, const std::string& serial) { nodes_[node] = serial; }
    void Detach(const std::string& node) { nodes_.erase(node); }

    platform::scsi::ScsiResult Execute(const platform::scsi::ScsiRequest& request) override;

private:
    emulator::Emulator& emulator_;
    std::map<std::string, std::string> nodes_;
};

}  // namespace quorvusb_test
