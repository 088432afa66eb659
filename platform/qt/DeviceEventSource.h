// Device arrivals and removals for the program windows, delivered on the UI thread.
//
// Sources: a udev monitor on the usb, block, hidraw and net subsystems (on a socket notifier), and
// the emulator root, where each writer folder is one plugged writer (watched with inotify; a writer
// also arrives when its folder receives the state file the emulator writes last, and goes and comes
// back with the restarting mark of a restart, see UpdatePolling). Where
// udev cannot be reached (a container without udevd) the device folders of sysfs are polled
// instead, and an emulator root that cannot be watched is polled too; a missing source is never
// fatal. Raw events are gathered over a window (300 ms) and each kind is delivered once.
//
// While a progress window is open (the application's property kProgressOpenProperty is true) the
// whole source is paused: no notifier, no polling, no delivery. On resuming it looks again at
// what changed meanwhile and delivers that after a fresh window.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class QSocketNotifier;
class QTimer;
struct inotify_event;

namespace platform::qt {

// The application's dynamic property that the progress window sets while it is open.
inline constexpr char kProgressOpenProperty[] = "fusewrightProgressOpen";

// The events as the windows know them.
enum : uint32_t { kDeviceArrival = 0x8000, kDeviceRemoveComplete = 0x8004 };

struct DeviceEventOptions {
    std::string emulatorRoot{};      // empty: no emulated writers
    bool useUdev = true;             // false: poll sysfs as if udev could not be reached
    bool assumeUdevRuns = false;     // true (tests): act as where udev runs, without its daemon: sysfs
                                     // is not polled and no device of the system is heard of
    std::string sysfsRoot = "/sys";  // polled: bus/usb/devices, class/block, class/hidraw, class/net
    uint32_t coalesceMs = 300;
    uint32_t pollMs = 1000;
};

// The options of a program: the emulator root from FUSEWRIGHT_EMULATOR.
DeviceEventOptions DefaultDeviceEventOptions();

class DeviceEventSource final : public QObject {
public:
    using Handler = std::function<void(uint32_t event)>;

    explicit DeviceEventSource(const DeviceEventOptions& options, Handler handler, QObject* parent = nullptr);
    ~DeviceEventSource() override;

    // The system's devices are left to udev: sysfs is not polled.
    bool UsingUdev() const { return udev_ != nullptr || options_.assumeUdevRuns; }
    bool WatchingEmulator() const { return inotifyFd_ >= 0 && rootWatch_ >= 0; }
    bool Paused() const { return paused_; }

    // What the timers do, for tests that drive the source without an event loop: look at every
    // source now, and deliver what has come due by the platform clock.
    void CheckNow();
    void DeliverDue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Udev;

    void SetPaused(bool paused);
    void Raw(uint32_t event);
    void ArmDelivery();
    void ReadUdev();
    void ReadInotify();
    void WatchEmulator();
    void WatchWriterFolders();
    bool Matters(const inotify_event& event) const;
    void UpdatePolling();
    void CheckEmulator();
    void CheckSysfs();
    // Raw events for what appeared in or went from a listing since it was last seen.
    void Compare(std::set<std::string>& seen, std::set<std::string> now);
    std::set<std::string> EmulatedWriters(std::set<std::string>* restarting) const;
    std::set<std::string> SysfsDevices() const;

    DeviceEventOptions options_;
    Handler handler_;
    std::unique_ptr<class DeviceEventCoalescer> coalescer_;
    Udev* udev_ = nullptr;
    QSocketNotifier* udevNotifier_ = nullptr;
    int inotifyFd_ = -1;
    int rootWatch_ = -1, legacyWatch_ = -1, boardsWatch_ = -1;
    QSocketNotifier* inotifyNotifier_ = nullptr;
    QTimer* pollTimer_ = nullptr;
    QTimer* deliveryTimer_ = nullptr;
    struct WriterWatch {
        bool finished = false;  // the folder held its state file at the last look
    };
    std::map<int, WriterWatch> writerWatches_;          // each writer folder's watch, by descriptor
    std::set<std::string> restarting_;                  // the writers away after a restart
    std::set<std::string> writers_;
    std::set<std::string> devices_;
    bool paused_ = false;
};

}  // namespace platform::qt
