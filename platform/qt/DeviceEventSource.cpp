#include "platform/qt/DeviceEventSource.h"

#include <fcntl.h>
#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/base/HappensBefore.h"
#include "platform/qt/DeviceEventCoalescer.h"

namespace platform::qt {
namespace {

namespace fs = std::filesystem;

// The subsystems a writer shows up in: its USB device, its disk, its HID interface, its network
// interface.
constexpr const char* kSubsystems[] = {"usb", "block", "hidraw", "net"};
// Where those devices are listed when sysfs is polled.
constexpr const char* kSysfsFolders[] = {"bus/usb/devices", "class/block", "class/hidraw", "class/net"};

// The emulator keeps its legacy boards below this folder of the root; every other folder of the
// root whose name does not start with '.' is a current writer.
constexpr char kLegacyFolder[] = "legacy";
// The file an emulated writer's folder holds once the writer is set up; the emulator writes it
// last, so it can come well after the folder.
constexpr char kStateFile[] = "state";
// The file an emulated writer's folder holds while the writer is away after a restart: its coming
// is the writer's removal, its going the writer's return.
constexpr char kRestartingMark[] = "restarting";

std::set<std::string> FolderNames(const fs::path& folder, const char* skip) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A name that starts with '.' is the emulator's own: a folder being built or removed.
        if (!name.starts_with('.') && (skip == nullptr || name != skip) && it->is_directory(ec)) {
            names.insert(name);
        }
    }
    return names;
}

bool HasStateFile(const fs::path& writerFolder) {
    std::error_code ec;
    return fs::exists(writerFolder / kStateFile, ec);
}

bool IsRestarting(const fs::path& writerFolder) {
    std::error_code ec;
    return fs::exists(writerFolder / kRestartingMark, ec);
}

// The folders of the emulated writers: the current writers' in the root, the legacy boards'.
std::vector<std::pair<std::string, fs::path>> WriterFolders(const std::string& root) {
    std::vector<std::pair<std::string, fs::path>> folders;
    const fs::path boards = fs::path(root) / kLegacyFolder / "boards";
    for (const std::string& name : FolderNames(root, kLegacyFolder)) {
        folders.emplace_back("writer:" + name, fs::path(root) / name);
    }
    for (const std::string& name : FolderNames(boards, nullptr)) {
        folders.emplace_back("board:" + name, boards / name);
    }
    return folders;
}

// udev is reachable when its daemon runs; without it the monitor would stay silent.
bool UdevRuns() {
    return ::access("/run/udev/control", F_OK) == 0;
}

}  // namespace

struct DeviceEventSource::Udev {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    ~Udev() {
        if (monitor != nullptr) {
            udev_monitor_unref(monitor);
        }
        if (context != nullptr) {
            udev_unref(context);
        }
    }
};

DeviceEventOptions DefaultDeviceEventOptions() {
    DeviceEventOptions options;
    if (const char* root = std::getenv("FUSEWRIGHT_EMULATOR")) {
        options.emulatorRoot = root;
    }
    return options;
}

DeviceEventSource::DeviceEventSource(const DeviceEventOptions& options, Handler handler, QObject* parent)
    : QObject(parent),
      options_(options),
      handler_(std::move(handler)),
      coalescer_(std::make_unique<DeviceEventCoalescer>(options.coalesceMs)) {
    if (options_.useUdev && !options_.assumeUdevRuns && UdevRuns()) {
        auto udev = std::make_unique<Udev>();
        udev->context = udev_new();
        if (udev->context != nullptr) {
            udev->monitor = udev_monitor_new_from_netlink(udev->context, "udev");
        }
        bool ready = udev->monitor != nullptr;
        for (const char* subsystem : kSubsystems) {
            ready = ready &&
                    udev_monitor_filter_add_match_subsystem_devtype(udev->monitor, subsystem, nullptr) >= 0;
        }
        if (ready && udev_monitor_enable_receiving(udev->monitor) >= 0) {
            udev_ = udev.release();
            udevNotifier_ =
                new QSocketNotifier(udev_monitor_get_fd(udev_->monitor), QSocketNotifier::Read, this);
            connect(udevNotifier_, &QSocketNotifier::activated, this, [this] { ReadUdev(); });
        }
    }
    if (!UsingUdev()) {
        devices_ = SysfsDevices();
    }
    if (!options_.emulatorRoot.empty()) {
        inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotifyFd_ >= 0) {
            inotifyNotifier_ = new QSocketNotifier(inotifyFd_, QSocketNotifier::Read, this);
            connect(inotifyNotifier_, &QSocketNotifier::activated, this, [this] { ReadInotify(); });
        }
        WatchEmulator();
        writers_ = EmulatedWriters(&restarting_);
    }

    deliveryTimer_ = new QTimer(this);
    deliveryTimer_->setSingleShot(true);
    connect(deliveryTimer_, &QTimer::timeout, this, [this] { DeliverDue(); });
    // Polling stands in for what cannot be watched: sysfs without udev, and an emulator root that
    // is not there yet (or cannot be watched).
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(static_cast<int>(options_.pollMs));
    connect(pollTimer_, &QTimer::timeout, this, [this] { CheckNow(); });
    UpdatePolling();

    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        SetPaused(app->property(kProgressOpenProperty).toBool());
    }
}

DeviceEventSource::~DeviceEventSource() {
    delete udev_;
    if (inotifyFd_ >= 0) {
        ::close(inotifyFd_);
    }
}

bool DeviceEventSource::eventFilter(QObject* watched, QEvent* event) {
    base::TakeOver(event);  // an application-wide filter also sees the events worker threads post
    if (event->type() == QEvent::DynamicPropertyChange && watched == QCoreApplication::instance() &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kProgressOpenProperty) {
        SetPaused(watched->property(kProgressOpenProperty).toBool());
    }
    return QObject::eventFilter(watched, event);
}

void DeviceEventSource::SetPaused(bool paused) {
    if (paused == paused_) {
        return;
    }
    paused_ = paused;
    for (QSocketNotifier* notifier : {udevNotifier_, inotifyNotifier_}) {
        if (notifier != nullptr) {
            notifier->setEnabled(!paused);
        }
    }
    if (paused) {
        pollTimer_->stop();
        deliveryTimer_->stop();
        return;
    }
    UpdatePolling();
    if (udev_ != nullptr) {
        ReadUdev();
    }
    if (inotifyFd_ >= 0) {
        ReadInotify();
    }
    CheckNow();
    coalescer_->Restart(platform::TickCount());
    ArmDelivery();
}

void DeviceEventSource::Raw(uint32_t event) {
    coalescer_->Add(event, platform::TickCount());
    ArmDelivery();
}

void DeviceEventSource::ArmDelivery() {
    if (paused_ || !coalescer_->Pending()) {
        return;
    }
    const uint32_t remaining = coalescer_->RemainingMs(platform::TickCount());
    deliveryTimer_->start(static_cast<int>(std::max<uint32_t>(remaining, 1)));
}

void DeviceEventSource::DeliverDue() {
    if (paused_) {
        return;
    }
    for (uint32_t event : coalescer_->TakeDue(platform::TickCount())) {
        if (handler_) {
            handler_(event);
        }
        if (paused_) {
            break;  // a handler opened a progress window: the rest waits for the resume
        }
    }
    ArmDelivery();
}

void DeviceEventSource::CheckNow() {
    if (paused_) {
        return;
    }
    if (!UsingUdev()) {
        CheckSysfs();
    }
    if (!options_.emulatorRoot.empty()) {
        WatchEmulator();
        CheckEmulator();
    }
}

void DeviceEventSource::ReadUdev() {
    while (udev_device* device = udev_monitor_receive_device(udev_->monitor)) {
        const char* action = udev_device_get_action(device);
        const std::string what = action != nullptr ? action : "";
        udev_device_unref(device);
        if (what == "add") {
            Raw(kDeviceArrival);
        } else if (what == "remove") {
            Raw(kDeviceRemoveComplete);
        }
    }
}

void DeviceEventSource::ReadInotify() {
    alignas(inotify_event) char buffer[4096];
    bool look = false;
    for (ssize_t got; (got = ::read(inotifyFd_, buffer, sizeof buffer)) > 0;) {
        // What changed is read from the folders themselves; the events only say when to look.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            look = look || Matters(*event);
            if ((event->mask & IN_IGNORED) != 0) {
                writerWatches_.erase(event->wd);  // the kernel dropped it, with its folder or at our word
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (look) {
        WatchEmulator();
        CheckEmulator();
    }
}

// A writer's folder changes with every command the writer runs (its state is saved beside and
// renamed over); only its state file's coming to an unfinished folder and the restarting mark
// say anything about the writer's presence. Every change of the folders above is looked at.
bool DeviceEventSource::Matters(const inotify_event& event) const {
    const auto writer = writerWatches_.find(event.wd);
    if (writer == writerWatches_.end() || (event.mask & IN_Q_OVERFLOW) != 0 || event.len == 0) {
        return true;
    }
    const std::string name = event.name;
    return name == kRestartingMark || (name == kStateFile && !writer->second.finished);
}

void DeviceEventSource::WatchEmulator() {
    if (inotifyFd_ < 0) {
        return;
    }
    constexpr uint32_t kMask =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;
    const fs::path root(options_.emulatorRoot);
    const std::pair<int*, fs::path> watches[] = {
        {&rootWatch_, root},
        {&legacyWatch_, root / kLegacyFolder},
        {&boardsWatch_, root / kLegacyFolder / "boards"},
    };
    for (const auto& [watch, path] : watches) {
        // Adding a watch again for the same folder gives the same descriptor; a folder that went
        // away and came back gets a new one.
        *watch = inotify_add_watch(inotifyFd_, path.c_str(), kMask);
    }
    UpdatePolling();
    WatchWriterFolders();
}

// Each writer folder is watched, so that the coming of its state file (a writer being set up) and
// the coming and going of its restarting mark are seen at once. The watch is asked for at every
// look: a folder that is still the one watched gives its descriptor again, one that replaced it
// (a writer unplugged and plugged again between two looks) a new one.
void DeviceEventSource::WatchWriterFolders() {
    std::map<int, WriterWatch> watches;
    for (const auto& [name, folder] : WriterFolders(options_.emulatorRoot)) {
        const int watch =
            inotify_add_watch(inotifyFd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_ONLYDIR);
        if (watch >= 0) {
            watches[watch] = WriterWatch{HasStateFile(folder)};
        }
    }
    // The rest watch folders that are gone (the kernel drops the watch of a removed folder itself).
    for (const auto& [watch, writer] : writerWatches_) {
        if (watches.count(watch) == 0) {
            inotify_rm_watch(inotifyFd_, watch);
        }
    }
    writerWatches_ = std::move(watches);
}

// Polling stands in for what cannot be watched: sysfs without udev, and an emulator root that is
// not there yet (or cannot be watched). While an emulated writer is away after a restart the
// source looks again at every poll: its absence lasts a number of enumerations, and each look
// raises an arrival that a waiting program answers with one, as the bus's events do while a real
// writer enumerates anew; the last one is its return.
void DeviceEventSource::UpdatePolling() {
    if (pollTimer_ == nullptr || paused_) {
        return;
    }
    const bool needed =
        !UsingUdev() || (!options_.emulatorRoot.empty() && !WatchingEmulator()) || !restarting_.empty();
    if (needed && !pollTimer_->isActive()) {
        pollTimer_->start();
    } else if (!needed) {
        pollTimer_->stop();
    }
}

// Each writer folder, and each one's state file as a second entry while the writer is not away
// after a restart: a writer arrives when its folder appears and again when its state file does,
// goes at a restart and comes back after it. restarting receives the writers that are away.
std::set<std::string> DeviceEventSource::EmulatedWriters(std::set<std::string>* restarting) const {
    std::set<std::string> writers;
    for (const auto& [name, folder] : WriterFolders(options_.emulatorRoot)) {
        writers.insert(name);
        if (!HasStateFile(folder)) {
            continue;
        }
        if (!IsRestarting(folder)) {
            writers.insert(name + "/" + kStateFile);
        } else if (restarting != nullptr) {
            restarting->insert(name);
        }
    }
    return writers;
}

void DeviceEventSource::CheckEmulator() {
    std::set<std::string> restarting;
    Compare(writers_, EmulatedWriters(&restarting));
    restarting_ = std::move(restarting);
    if (!restarting_.empty()) {
        Raw(kDeviceArrival);
    }
    UpdatePolling();
}

void DeviceEventSource::Compare(std::set<std::string>& seen, std::set<std::string> now) {
    const auto missingFrom = [](const std::set<std::string>& a, const std::set<std::string>& b) {
        return std::any_of(a.begin(), a.end(), [&](const std::string& name) { return b.count(name) == 0; });
    };
    const bool removed = missingFrom(seen, now);
    const bool arrived = missingFrom(now, seen);
    seen = std::move(now);
    if (removed) {
        Raw(kDeviceRemoveComplete);
    }
    if (arrived) {
        Raw(kDeviceArrival);
    }
}

std::set<std::string> DeviceEventSource::SysfsDevices() const {
    std::set<std::string> devices;
    std::error_code ec;
    for (const char* folder : kSysfsFolders) {
        const fs::path path = fs::path(options_.sysfsRoot) / folder;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            devices.insert(std::string(folder) + "/" + it->path().filename().string());
        }
        ec.clear();
    }
    return devices;
}

void DeviceEventSource::CheckSysfs() {
    Compare(devices_, SysfsDevices());
}

}  // namespace platform::qt
