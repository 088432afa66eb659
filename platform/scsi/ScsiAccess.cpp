#include "platform/scsi/ScsiAccess.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/DynLib.h"
#include "platform/base/NeverDestroyed.h"
#include "platform/scsi/SgIoExecutor.h"

namespace platform::scsi {
namespace {

class RefusingExecutor final : public ScsiExecutor {
public:
    ScsiResult Execute(const ScsiRequest&) override {
        ScsiResult result;
        result.errnoValue = ENODEV;
        return result;
    }
};

// The emulator's library stays loaded to the end of the process: executors made by it may live
// in objects destroyed at exit.
EmulatedScsiFactory LoadFactory() {
    static std::mutex lock;
    static base::NeverDestroyed<DynLib> library;
    std::lock_guard<std::mutex> hold(lock);
    // A failed open is not remembered, so the next call tries again; the lock keeps two threads
    // from opening the library at once.
    if (!library->IsOpen() && !library->OpenInProgramFolder(kEmulatedScsiLibrary)) {
        return nullptr;
    }
    return library->Function<EmulatedScsiFactory>(kEmulatedScsiFactory);
}

}  // namespace

ScsiAccess ScsiAccessForEnvironment() {
    const char* root = std::getenv("FUSEWRIGHT_EMULATOR");
    ScsiAccess access;
    if (root == nullptr || *root == '\0') {
        access.executor = std::make_shared<SgIoExecutor>();
        access.sysfsRoot = "/sys";
        access.devRoot = "/dev";
        return access;
    }
    const std::string boards = std::string(root) + "/" + kEmulatedBoardsFolder;
    access.sysfsRoot = boards + "/" + kEmulatedSysfsFolder;
    access.devRoot = boards + "/" + kEmulatedDevFolder;
    ScsiExecutor* made = nullptr;
    if (const EmulatedScsiFactory factory = LoadFactory()) {
        made = factory(root);
    }
    // The shared pointer takes ownership of the raw pointer and later deletes it through the
    // virtual destructor.
    access.executor = made ? std::shared_ptr<ScsiExecutor>(made) : std::make_shared<RefusingExecutor>();
    return access;
}

}  // namespace platform::scsi
