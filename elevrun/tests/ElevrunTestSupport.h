// Fakes for the elevation tests: an identity with chosen ids, capabilities and groups, an exec
// that records the argument vectors instead of replacing the process, and a set-up that keeps the
// settings and remembered-settings files inside a test folder.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elevrun/Identity.h"
#include "elevrun/RememberedSettings.h"
#include "elevrun/Runas.h"
#include "platform/testing/Files.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace elevrun::testing {

struct FakeAccount {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

class FakeIdentity final : public Identity {
public:
    uid_t euid = 1000;
    bool rawIo = false;
    bool emulator = false;
    bool relaunched = false;
    std::string user = "alice";
    std::string host = "bench7";
    // alice is in sudo (27) after users (100); bob is in sudo; carol is not; root is root.
    std::map<std::string, FakeAccount> accounts{
        {"alice", {1000, 1000, {1000, 100, 27}}},
        {"bob", {1001, 1001, {1001, 27}}},
        {"carol", {1002, 1002, {1002, 100}}},
        {"root", {0, 0, {0}}},
    };
    std::map<std::string, gid_t> groups{{"sudo", 27}, {"users", 100}, {"wheel", 10}};

    uid_t EffectiveUid() const override { return euid; }
    bool HasEffectiveCapability(int capability) const override { return rawIo && capability == kRawIoCapability; }
    bool EmulatorSelected() const override { return emulator; }
    bool StartedByRelaunch() const override { return relaunched; }
    std::string ProcessUserName() const override { return user; }
    std::string HostName() const override { return host; }
    std::optional<Account> LookupAccount(const std::string& name) const override {
        auto it = accounts.find(name);
        if (it == accounts.end())
            return std::nullopt;
        return Account{it->second.uid, it->second.gid};
    }
    std::vector<gid_t> GroupsOf(const std::string& name, gid_t) const override {
        auto it = accounts.find(name);
        return it == accounts.end() ? std::vector<gid_t>{} : it->second.groups;
    }
    std::optional<gid_t> GroupId(const std::string& group) const override {
        auto it = groups.find(group);
        if (it == groups.end())
            return std::nullopt;
        return it->second;
    }
    std::string GroupName(gid_t gid) const override {
        for (const auto& [name, id] : groups) {
            if (id == gid)
                return name;
        }
        return std::to_string(gid);
    }
};

struct ExecCall {
    std::vector<std::string> argv;
    std::string workingFolder;
};

// A test folder holding a program file (bin/Fusewright, 0755), the settings file and the user's
// registry folder, where the remembered settings go.
class RunasSetup {
public:
    RunasSetup()
        : settingsEnv_("FUSEWRIGHT_SETTINGS_FILE", (folder_ / "settings.ini").c_str()),
          registryEnv_("FUSEWRIGHT_REGISTRY_DIR", (folder_ / "registry").c_str()),
          ui_(ui) {
        ::mkdir((folder_ / "bin").c_str(), 0755);
        fwtest::WriteFile(Program(), "#!/bin/true\n");
        ::chmod(Program().c_str(), 0755);
    }

    std::string Program() const { return folder_ / "bin/Fusewright"; }
    std::string Folder() const { return folder_.Path(); }
    std::string SettingsFile() const { return RememberedSettings::DefaultFile(); }
    // Settings of the installation ([Settings] ElevationPrompt=0 turns the run-as choices on).
    void SetSettings(const std::string& lines) { fwtest::WriteFile(folder_ / "settings.ini", "[Settings]\n" + lines); }

    std::unique_ptr<Runas> MakeRunas() {
        return std::make_unique<Runas>(
            identity,
            [this](const std::vector<std::string>& argv, const std::string& folder) {
                execs.push_back({argv, folder});
                return execError;
            },
            [this](Runas&) {
                ++dialogs;
                return dialogAnswer;
            },
            RememberedSettings(SettingsFile(), identity.user));
    }

    FakeIdentity identity;
    platform::RecordingUi ui;
    std::vector<ExecCall> execs;
    int execError = 0;
    int dialogs = 0;
    bool dialogAnswer = false;

private:
    fwtest::TestFolder folder_{"elevrun-test"};
    fwtest::ScopedEnv settingsEnv_;
    fwtest::ScopedEnv registryEnv_;
    platform::ScopedUiService ui_;
};

}  // namespace elevrun::testing
