// The manager's drive monitor, driver installer and decrypting copier.
#include <sys/stat.h>

#include <array>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "device/LegacySectorCipher.h"
#include "platform/ModuleResources.h"
#include "platform/testing/Files.h"
#include "tests/legacy_road/LegacyBoardTest.h"

namespace legacy_road {
namespace {

constexpr uint32_t kMessage = 0x8001;

// Holds the monitor at each of its waits until the test lets it through, so a test moves it one
// wait at a time and looks at what it did in between. A wait of the test's own thread (the stop's
// polling) lets the monitor run freely and returns once the given condition holds; with
// HoldMonitor() such waits return at once and the monitor stays held.
class StepSleeper final : public platform::Sleeper {
public:
    explicit StepSleeper(std::function<bool()> ended) : ended_(std::move(ended)) {}

    void Sleep(uint32_t milliseconds) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (std::this_thread::get_id() == owner_) {
            ownerWaits_.push_back(milliseconds);
            if (hold_)
                return;
            free_ = true;
            changed_.notify_all();
            lock.unlock();
            while (!ended_())
                std::this_thread::yield();
            return;
        }
        waits_.push_back(milliseconds);
        ++parked_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return free_ || permits_ > 0; });
        if (!free_)
            --permits_;
    }

    // Returns when the monitor has reached its first wait.
    void WaitParked() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return parked_ > 0; });
    }
    // Lets the monitor through one wait and returns when it waits again.
    void Step() {
        std::unique_lock<std::mutex> lock(mutex_);
        const size_t next = parked_ + 1;
        ++permits_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return parked_ >= next; });
    }
    void HoldMonitor(bool hold) {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = hold;
    }
    std::vector<uint32_t> MonitorWaits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waits_;
    }
    std::vector<uint32_t> OwnerWaits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ownerWaits_;
    }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::function<bool()> ended_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t parked_ = 0;
    size_t permits_ = 0;
    bool free_ = false;
    bool hold_ = false;
    std::vector<uint32_t> waits_, ownerWaits_;
};

// The notify target: records each queued call.
class Posts {
public:
    device::NotifyTarget Target() {
        return [this](uint32_t message, uint32_t wParam, uint32_t lParam) {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back({message, wParam, lParam});
        };
    }
    std::vector<std::array<uint32_t, 3>> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<std::array<uint32_t, 3>> calls_;
};

using Calls = std::vector<std::array<uint32_t, 3>>;
const std::array<uint32_t, 3> kAdded = {kMessage, device::kNotifyBoardsAdded, 0};
const std::array<uint32_t, 3> kRemoved = {kMessage, device::kNotifyBoardsRemoved, 0};

class DriveMonitor : public LegacyBoardTest {
protected:
    void TearDown() override {
        steps_.HoldMonitor(false);
        TheSCSICPApp().StopThread();  // the monitor leaves the step sleeper before it goes
        LegacyBoardTest::TearDown();
    }

    StepSleeper steps_{[] { return TheSCSICPApp().ThreadEnded(); }};
    platform::ScopedSleeper useSteps_{steps_};
    Posts posts_;
};

TEST_F(DriveMonitor, ABoardArrivingAndLeavingIsToldOnceEachAndTheStopEndsTheMonitor) {
    Unlock();
    device::RegisterNotifyWindow(posts_.Target(), kMessage);
    steps_.WaitParked();  // first scan and first look done: nothing there
    EXPECT_TRUE(posts_.Calls().empty());

    Plug(Board("QV00000000000001"));
    steps_.Step();  // the look sees a new unit and waits for the board to settle
    EXPECT_TRUE(posts_.Calls().empty());
    steps_.Step();  // the rescan finds it
    EXPECT_EQ(posts_.Calls(), (Calls{kAdded}));
    steps_.Step();  // nothing changed
    EXPECT_EQ(posts_.Calls(), (Calls{kAdded}));

    ASSERT_TRUE(boards_->Unplug("QV00000000000001"));
    steps_.Step();
    steps_.Step();
    EXPECT_EQ(posts_.Calls(), (Calls{kAdded, kRemoved}));
    EXPECT_EQ(steps_.MonitorWaits(), (std::vector<uint32_t>{100, 500, 100, 100, 500, 100}));

    EXPECT_TRUE(TheSCSICPApp().StopThread());
    EXPECT_TRUE(TheSCSICPApp().ThreadEnded());
    EXPECT_EQ(posts_.Calls(), (Calls{kAdded, kRemoved}));
}

TEST_F(DriveMonitor, BoardsListedBeforeRegistrationAreToldAtOnceAndAgainAfterAnOptionChange) {
    Plug(Board("QV00000000000001"));
    Unlock();
    uint32_t result = 0;
    ListText(&result);
    ASSERT_EQ(result, 0u);
    device::RegisterNotifyWindow(posts_.Target(), kMessage);
    EXPECT_EQ(posts_.Calls(), (Calls{kAdded}));
    steps_.WaitParked();  // the monitor's first scan finds what was listed: nothing new
    EXPECT_EQ(posts_.Calls(), (Calls{kAdded}));

    ASSERT_EQ(device::SetAuthorizeType(0), 0u);
    steps_.Step();
    EXPECT_EQ(posts_.Calls(), (Calls{kAdded, kAdded}));
    steps_.Step();  // told once per change
    EXPECT_EQ(posts_.Calls(), (Calls{kAdded, kAdded}));
    // A start while the monitor runs starts no second one.
    EXPECT_TRUE(TheSCSICPApp().StartThread());
    steps_.Step();
    EXPECT_EQ(steps_.MonitorWaits(), (std::vector<uint32_t>{100, 100, 100, 100}));
}

TEST_F(DriveMonitor, TheStopGivesUpOnAMonitorThatDoesNotEndAndALaterStopJoinsIt) {
    device::RegisterNotifyWindow(posts_.Target(), kMessage);
    steps_.WaitParked();
    steps_.HoldMonitor(true);
    EXPECT_FALSE(TheSCSICPApp().StopThread());
    EXPECT_EQ(steps_.OwnerWaits(), std::vector<uint32_t>(1000, 10));
    EXPECT_FALSE(TheSCSICPApp().ThreadEnded());
    steps_.HoldMonitor(false);
    EXPECT_TRUE(TheSCSICPApp().StopThread());
    EXPECT_TRUE(TheSCSICPApp().ThreadEnded());
}

class DriverFiles : public LegacyBoardTest {
protected:
    static constexpr uint32_t kResourceId = 131;
    void SetUp() override {
        LegacyBoardTest::SetUp();
        platform::RegisterModuleResource(kResourceId, "BIN", resource_);
    }
    void TearDown() override {
        platform::UnregisterModuleResource(kResourceId, "BIN");
        LegacyBoardTest::TearDown();
    }
    std::string Path(const std::string& name) const { return root_ + "/" + name; }

    const std::vector<uint8_t> resource_ = {'d', 'r', 'v', 0, 0xFF, 0x10};
};

TEST_F(DriverFiles, InstallWritesTheResourceIntoItsFolderAndTheStopDeletesIt) {
    // Stored paths may use '\'; the type is found without regard to case.
    const std::string target = root_ + "\\drivers\\legacy.sys";
    EXPECT_EQ(device::InstallDriver(target.c_str(), kResourceId, "bin"), 1u);
    const std::string written = Path("drivers/legacy.sys");
    EXPECT_EQ(fwtest::ReadBytes(written), resource_);
    EXPECT_EQ(TheSCSICPApp().DriverFilePath(), written);
    // Installing again over it (the folder exists now) replaces it.
    EXPECT_EQ(device::InstallDriver(written.c_str(), kResourceId, "BIN"), 1u);
    EXPECT_TRUE(ui_.Messages().empty());

    EXPECT_TRUE(TheSCSICPApp().StopThread());
    EXPECT_FALSE(std::filesystem::exists(written));
    EXPECT_EQ(TheSCSICPApp().DriverFilePath(), "");
}

TEST_F(DriverFiles, InstallFailures) {
    fwtest::WriteFile(Path("plain"), "a file, not a folder");
    std::filesystem::create_directories(Path("folder"));
    struct Case {
        const char* what;
        std::string target;
        uint32_t id;
        bool message;
    };
    const Case cases[] = {
        {"no such resource", Path("drivers/a.sys"), kResourceId + 1, false},
        {"a file where the folder should be", Path("plain/a.sys"), kResourceId, false},
        {"parent folder missing", Path("missing/deeper/a.sys"), kResourceId, true},
        {"file cannot be made", Path("folder"), kResourceId, false},
        {"no path", "", kResourceId, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.Clear();
        EXPECT_EQ(device::InstallDriver(c.target.c_str(), c.id, "BIN"), 0u);
        EXPECT_FALSE(std::filesystem::is_regular_file(c.target));
        EXPECT_EQ(TheSCSICPApp().DriverFilePath(), "");
        const auto messages = ui_.Messages();
        ASSERT_EQ(messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(messages[0].caption, "Install driver");
            EXPECT_FALSE(messages[0].text.empty());
        }
    }
}

// No temporary of the copier is left beside the destination.
void ExpectNoTemporary(const std::string& folder) {
    for (const std::string& name : fwtest::FolderEntries(folder))
        EXPECT_NE(name.rfind("legacy.sys.", 0), 0u) << name;
}

// Two whole sectors and a tail of 100 bytes, as the copier finds them (encrypted) and leaves them.
std::vector<uint8_t> Plain() {
    std::vector<uint8_t> data(2 * 512 + 100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    return data;
}
std::vector<uint8_t> Encrypted() {
    std::vector<uint8_t> data = Plain();
    device::EncryptSector(data.data());
    device::EncryptSector(data.data() + 512);
    return data;
}

TEST_F(DriverFiles, CopyDecryptsWholeSectorsKeepsTheTailAndDeletesTheSource) {
    const std::string destination = Path("legacy.sys");
    ASSERT_EQ(device::InstallDriver(destination.c_str(), kResourceId, "BIN"), 1u);
    const std::string source = Path("legacy.enc");
    const std::vector<uint8_t> encrypted = Encrypted();
    fwtest::WriteFile(source, std::string(encrypted.begin(), encrypted.end()));

    EXPECT_TRUE(device::CopyFileDecrypted(source.c_str()));
    EXPECT_EQ(fwtest::ReadBytes(destination), Plain());
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_TRUE(ui_.Messages().empty());
    ExpectNoTemporary(root_);
}

TEST_F(DriverFiles, AFailedCopyKeepsTheSourceAndTheOldDestination) {
    const std::string source = Path("legacy.enc");
    const std::vector<uint8_t> encrypted = Encrypted();
    struct Case {
        const char* what;
        std::string destination;  // installed first; empty: none
        std::string copied;       // the source given to the copier
        const char* message;
    };
    std::filesystem::create_directories(Path("folder"));
    const Case cases[] = {
        {"no source", Path("legacy.sys"), Path("missing.enc"), "Can't open source file."},
        {"no destination", "", source, "Can't write destination file."},
        // A folder (or a fifo) in the source's place is refused when it is opened, never waited for.
        {"source is a folder", Path("legacy.sys"), Path("folder"), "Can't open source file."},
        {"source is the destination", source, source, "Can't write destination file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheSCSICPApp().ResetForTesting();
        ui_.Clear();
        if (!c.destination.empty()) {
            ASSERT_EQ(device::InstallDriver(c.destination.c_str(), kResourceId, "BIN"), 1u);
        }
        fwtest::WriteFile(source, std::string(encrypted.begin(), encrypted.end()));

        EXPECT_FALSE(device::CopyFileDecrypted(c.copied.c_str()));
        EXPECT_EQ(fwtest::ReadBytes(source), encrypted);
        if (!c.destination.empty() && c.destination != source) {
            EXPECT_EQ(fwtest::ReadBytes(c.destination), resource_);
        }
        const auto messages = ui_.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.message);
        ExpectNoTemporary(root_);
    }
}

}  // namespace
}  // namespace legacy_road
