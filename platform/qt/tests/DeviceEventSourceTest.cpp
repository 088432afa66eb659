#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTimerEvent>
#include <QVariant>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/qt/DeviceEventCoalescer.h"
#include "platform/qt/DeviceEventSource.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/TestFolder.h"

namespace {

// How long a live test waits for the source's first delivery at the most.
constexpr int kDeliveryBoundMs = 30000;

using platform::qt::DeviceEventCoalescer;
using platform::qt::DeviceEventOptions;
using platform::qt::DeviceEventSource;
using platform::qt::kDeviceArrival;
using platform::qt::kDeviceRemoveComplete;
using Events = std::vector<uint32_t>;

// The emulator's own tool, as a user runs it on the writers below root.
void RunTool(const fwtest::TestFolder& root, const fwtest::TestFolder& scratch,
             const std::vector<std::string>& args) {
    std::vector<std::string> argv = {fwtest::BinDir() + "/writer-emulator", "--root", root.Path()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = fwtest::RunProgram(argv, scratch.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

TEST(DeviceEventCoalescer, OneDeliveryPerKindAndWindow) {
    struct Step {
        uint32_t at;
        int add;       // event to add, or 0
        Events taken;  // what TakeDue gives at that time
    };
    struct Case {
        const char* what;
        uint32_t start;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a burst of arrivals is one arrival, 300 ms after the first",
         0,
         {{0, kDeviceArrival, {}},
          {50, kDeviceArrival, {}},
          {299, kDeviceArrival, {}},
          {300, 0, {kDeviceArrival}},
          {900, 0, {}}}},
        {"a removal and an arrival in one window, in the order first seen",
         1000,
         {{1000, kDeviceRemoveComplete, {}},
          {1100, kDeviceArrival, {}},
          {1150, kDeviceRemoveComplete, {}},
          {1300, 0, {kDeviceRemoveComplete, kDeviceArrival}}}},
        {"a later event opens a window of its own",
         0,
         {{0, kDeviceArrival, {}},
          {300, 0, {kDeviceArrival}},
          {350, kDeviceArrival, {}},
          {600, 0, {}},
          {650, 0, {kDeviceArrival}}}},
        {"across the tick count's wrap",
         0xFFFFFF00u,
         {{0xFFFFFF00u, kDeviceArrival, {}}, {0x00000010u, 0, {}}, {0x0000002Cu, 0, {kDeviceArrival}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceEventCoalescer coalescer(300);
        for (const Step& step : c.steps) {
            if (step.add != 0) {
                coalescer.Add(static_cast<uint32_t>(step.add), step.at);
            }
            EXPECT_EQ(coalescer.TakeDue(step.at), step.taken) << "at " << step.at;
        }
        EXPECT_FALSE(coalescer.Pending());
    }
}

// The source driven by hand on a fake clock: CheckNow and DeliverDue are what its timers run.
class DeviceEventSourceTest : public testing::Test {
protected:
    DeviceEventSourceTest() : useClock_(clock_) {}

    std::unique_ptr<DeviceEventSource> MakeSource(DeviceEventOptions options) {
        return std::make_unique<DeviceEventSource>(options,
                                                   [this](uint32_t event) { delivered_.push_back(event); });
    }
    Events After(DeviceEventSource& source, uint32_t ms) {
        clock_.Advance(ms);
        source.DeliverDue();
        Events events;
        events.swap(delivered_);
        return events;
    }

    // The source's poll timer: its one timer that repeats (the other delivers once).
    static QTimer* PollTimer(DeviceEventSource& source) {
        const auto timers = source.findChildren<QTimer*>();
        const auto repeating = [](const QTimer* timer) { return !timer->isSingleShot(); };
        return std::count_if(timers.begin(), timers.end(), repeating) == 1
                   ? *std::find_if(timers.begin(), timers.end(), repeating)
                   : nullptr;
    }
    // Runs what the poll timer runs at the end of each interval, as its own timer event, while no
    // event loop runs (so no watch delivers anything). False when the source is not polling.
    static bool Poll(QTimer& poll) {
        if (!poll.isActive()) {
            return false;
        }
        QTimerEvent tick(poll.timerId());
        QCoreApplication::sendEvent(&poll, &tick);
        return true;
    }

    // The emulator's own tool plugs and unplugs, as a user would.
    void Tool(const std::vector<std::string>& args) { RunTool(root_, scratch_, args); }

    platform::FakeClock clock_;
    platform::ScopedClock useClock_;
    Events delivered_;
    fwtest::TestFolder root_{"device-events"};
    fwtest::TestFolder scratch_{"device-events-scratch"};
};

TEST_F(DeviceEventSourceTest, EmulatedWritersPluggingInABurstArriveOnce) {
    Tool({"plug", "OLD1"});
    auto source =
        MakeSource({.emulatorRoot = root_.Path(), .useUdev = false, .sysfsRoot = root_ / "no-sysfs"});
    EXPECT_TRUE(source->WatchingEmulator());

    Tool({"plug", "QV0001"});
    Tool({"legacy", "plug", "LB0001"});
    source->CheckNow();
    Tool({"plug", "QV0002"});
    source->CheckNow();
    EXPECT_EQ(After(*source, 299), Events{});
    EXPECT_EQ(After(*source, 1), Events{kDeviceArrival});
    EXPECT_EQ(After(*source, 1000), Events{});

    Tool({"unplug", "QV0002"});
    source->CheckNow();
    EXPECT_EQ(After(*source, 300), Events{kDeviceRemoveComplete});
}

// The emulator builds a writer under a hidden name and moves an unplugged one to a hidden name
// before it removes it: such folders, and the root's lock file, are no writers coming or going.
TEST_F(DeviceEventSourceTest, TheEmulatorsHiddenFoldersAreNoWriters) {
    namespace fs = std::filesystem;
    Tool({"plug", "QV0001"});
    auto source =
        MakeSource({.emulatorRoot = root_.Path(), .useUdev = false, .sysfsRoot = root_ / "no-sysfs"});
    for (const char* hidden : {".plug-QV0002-12-0123456789ABCDEF", ".unplugged-QV0001-12-0123456789ABCDEF"}) {
        SCOPED_TRACE(hidden);
        const fs::path folder = fs::path(root_.Path()) / hidden;
        fs::create_directories(folder);
        std::ofstream(folder / "state") << "serial=QV0002\n";
        source->CheckNow();
        EXPECT_EQ(After(*source, 1000), Events{});
        fs::remove_all(folder);
        source->CheckNow();
        EXPECT_EQ(After(*source, 1000), Events{});
    }
}

// A reset keeps an emulated writer away for some enumerations: the source sees it go, raises an
// arrival at every look while it is away (a waiting program answers each with an enumeration, which
// counts the absence down), and sees it come back; a source started during the absence asks too.
TEST_F(DeviceEventSourceTest, AWriterAwayAfterItsRestartGoesIsAskedForAndComesBack) {
    Tool({"plug", "QV0001"});
    auto source =
        MakeSource({.emulatorRoot = root_.Path(), .useUdev = false, .sysfsRoot = root_ / "no-sysfs"});
    Tool({"set", "QV0001", "absent-count", "2"});
    source->CheckNow();
    EXPECT_EQ(After(*source, 300), (Events{kDeviceRemoveComplete, kDeviceArrival}));
    source->CheckNow();
    EXPECT_EQ(After(*source, 300), Events{kDeviceArrival}) << "still away: asked for again";

    auto late = MakeSource({.emulatorRoot = root_.Path(), .useUdev = false, .sysfsRoot = root_ / "no-sysfs"});
    late->CheckNow();
    EXPECT_EQ(After(*late, 300), Events{kDeviceArrival});

    Tool({"set", "QV0001", "absent-count", "0"});
    source->CheckNow();
    EXPECT_EQ(After(*source, 300), Events{kDeviceArrival}) << "back";
    source->CheckNow();
    EXPECT_EQ(After(*source, 1000), Events{});
}

// Where udev runs and the emulator root is watched, only a writer away after its restart makes the
// source poll: each poll asks for the writer, one brings its return, and then the polling stops.
TEST_F(DeviceEventSourceTest, WhileAWriterIsAwayThePollingAloneBringsItsReturn) {
    Tool({"plug", "QV0001"});
    Tool({"set", "QV0001", "absent-count", "2"});
    auto source = MakeSource({.emulatorRoot = root_.Path(), .assumeUdevRuns = true});
    ASSERT_TRUE(source->UsingUdev());
    ASSERT_TRUE(source->WatchingEmulator());
    QTimer* const poll = PollTimer(*source);
    ASSERT_NE(poll, nullptr);
    for (const char* what : {"asked for while away", "asked for again"}) {
        ASSERT_TRUE(Poll(*poll)) << "no polling while the writer is away";
        EXPECT_EQ(After(*source, 300), Events{kDeviceArrival}) << what;
    }

    Tool({"set", "QV0001", "absent-count", "0"});
    ASSERT_TRUE(Poll(*poll));
    EXPECT_EQ(After(*source, 300), Events{kDeviceArrival}) << "back";
    EXPECT_FALSE(poll->isActive()) << "still polling after the return";
}

TEST_F(DeviceEventSourceTest, WithoutUdevSysfsIsPolled) {
    namespace fs = std::filesystem;
    fs::create_directories(root_ / "sys/class/net/eth0");
    auto source = MakeSource({.useUdev = false, .sysfsRoot = root_ / "sys"});
    EXPECT_FALSE(source->UsingUdev());

    fs::create_directories(root_ / "sys/class/hidraw/hidraw0");
    source->CheckNow();
    EXPECT_EQ(After(*source, 300), Events{kDeviceArrival});
    fs::remove(root_ / "sys/class/net/eth0");
    source->CheckNow();
    EXPECT_EQ(After(*source, 300), Events{kDeviceRemoveComplete});

    // Nothing to poll is no failure either.
    auto bare = MakeSource({.useUdev = false, .sysfsRoot = root_ / "missing"});
    bare->CheckNow();
    EXPECT_EQ(After(*bare, 300), Events{});
}

TEST_F(DeviceEventSourceTest, PausedWhileTheProgressWindowIsOpen) {
    auto source =
        MakeSource({.emulatorRoot = root_.Path(), .useUdev = false, .sysfsRoot = root_ / "no-sysfs"});
    Tool({"plug", "QV0001"});
    source->CheckNow();
    clock_.Advance(100);

    qApp->setProperty(platform::qt::kProgressOpenProperty, true);
    EXPECT_TRUE(source->Paused());
    Tool({"plug", "QV0002"});
    source->CheckNow();
    EXPECT_EQ(After(*source, 5000), Events{}) << "delivered during the run";

    qApp->setProperty(platform::qt::kProgressOpenProperty, false);
    EXPECT_FALSE(source->Paused());
    EXPECT_EQ(After(*source, 299), Events{}) << "the window starts again at the resume";
    EXPECT_EQ(After(*source, 1), Events{kDeviceArrival});
}

// The source on the real clock, with its watch and its own timers: the one real-time check. A wait
// ends with the first delivery; its bound only keeps a source that delivers nothing from hanging
// the test, and is wide enough that a loaded machine never reaches it.
class DeviceEventSourceLive : public testing::Test {
protected:
    DeviceEventSource& Start(const DeviceEventOptions& options) {
        source_ = std::make_unique<DeviceEventSource>(
            options, [this](uint32_t event) { delivered_.push_back(event); });
        return *source_;
    }
    // What the source's own timers deliver first.
    Events WaitForEvent() {
        QElapsedTimer timer;
        timer.start();
        while (delivered_.empty() && timer.elapsed() < kDeliveryBoundMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        Events events;
        events.swap(delivered_);
        return events;
    }
    void Tool(const std::vector<std::string>& args) { RunTool(root_, scratch_, args); }

    fwtest::TestFolder root_{"device-events"};
    fwtest::TestFolder scratch_{"device-events-scratch"};
    Events delivered_;
    std::unique_ptr<DeviceEventSource> source_;
};

TEST_F(DeviceEventSourceLive, WriterPluggedWithTheToolArrives) {
    ASSERT_TRUE(Start({.emulatorRoot = root_.Path(), .useUdev = false, .sysfsRoot = root_ / "no-sysfs"})
                    .WatchingEmulator());
    Tool({"plug", "QV0042"});
    EXPECT_EQ(WaitForEvent(), Events{kDeviceArrival});
}

// A writer folder that appears well before its state file: the state file's coming is an arrival
// of its own, seen through the watch without polling.
TEST_F(DeviceEventSourceLive, AStateFileThatComesLateIsAnArrival) {
    ASSERT_TRUE(Start({.emulatorRoot = root_.Path(), .useUdev = false, .sysfsRoot = root_ / "no-sysfs"})
                    .WatchingEmulator());
    std::filesystem::create_directory(root_ / "QV0043");
    EXPECT_EQ(WaitForEvent(), Events{kDeviceArrival});  // the folder, a whole window before its state
    std::ofstream(root_ / "QV0043/state") << "serial=QV0043\n";
    EXPECT_EQ(WaitForEvent(), Events{kDeviceArrival});
}

// A writer's going at its restart and its return are seen through the watch of its folder, without
// a poll, while the changes of its state meanwhile raise nothing.
TEST_F(DeviceEventSourceLive, ARestartAndTheReturnAfterItAreSeenAtOnce) {
    Tool({"plug", "QV0044"});
    ASSERT_TRUE(Start({.emulatorRoot = root_.Path(),
                       .useUdev = false,
                       .sysfsRoot = root_ / "no-sysfs",
                       .pollMs = 600000})
                    .WatchingEmulator());
    // A change of the writer's state before the restart would show as an arrival of its own, first.
    Tool({"set", "QV0044", "model", "2"});
    Tool({"set", "QV0044", "absent-count", "2"});
    EXPECT_EQ(WaitForEvent(), (Events{kDeviceRemoveComplete, kDeviceArrival}));
    Tool({"set", "QV0044", "absent-count", "0"});
    EXPECT_EQ(WaitForEvent(), Events{kDeviceArrival});
}

// A writer unplugged and plugged again between two looks has a new folder: its restart after that
// is seen through the watch of that folder, also where udev runs and nothing is polled meanwhile.
TEST_F(DeviceEventSourceLive, ARestartAfterAReplugBetweenTwoLooksIsSeenWhereUdevRuns) {
    Tool({"plug", "QV0045"});
    DeviceEventSource& source =
        Start({.emulatorRoot = root_.Path(), .assumeUdevRuns = true, .pollMs = 600000});
    ASSERT_TRUE(source.UsingUdev());
    ASSERT_TRUE(source.WatchingEmulator());

    Tool({"unplug", "QV0045"});
    Tool({"plug", "QV0045"});
    // The next look, after the replug: it sees a second writer come.
    Tool({"plug", "QV0046"});
    EXPECT_EQ(WaitForEvent(), Events{kDeviceArrival});

    Tool({"set", "QV0045", "absent-count", "2"});
    EXPECT_EQ(WaitForEvent(), (Events{kDeviceRemoveComplete, kDeviceArrival})) << "the restart";
    Tool({"set", "QV0045", "absent-count", "0"});
    EXPECT_EQ(WaitForEvent(), Events{kDeviceArrival}) << "the return";
}

}  // namespace
