// A launcher for tests: records every document and program request and reports it started.
// Installed for one scope with ScopedLauncher.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Launcher.h"

namespace platform {

// One mutex guards both lists, so the code under test may launch from another thread while the
// test reads. Documents and Starts return copies made under the lock, which later requests do not
// change.
class RecordingLauncher final : public Launcher {
public:
    struct Start {
        std::vector<std::string> argv;
        std::string workingFolder;
    };

    bool OpenDocument(const std::string& path) override {
        std::lock_guard<std::mutex> lock(mutex_);
        documents_.push_back(path);
        return true;
    }
    // No start is reported as failed, so error is left untouched.
    bool StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder,
                      std::string* /*error*/ = nullptr) override {
        std::lock_guard<std::mutex> lock(mutex_);
        starts_.push_back({argv, workingFolder});
        return true;
    }

    std::vector<std::string> Documents() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return documents_;
    }
    std::vector<Start> Starts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return starts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> documents_;
    std::vector<Start> starts_;
};

// Holds plain pointers, so the launcher must outlive the scope. Nested scopes must end in reverse
// order, as each puts back the launcher it found.
class ScopedLauncher {
public:
    explicit ScopedLauncher(Launcher& launcher) : previous_(SetLauncher(&launcher)) {}
    ~ScopedLauncher() { SetLauncher(previous_); }
    ScopedLauncher(const ScopedLauncher&) = delete;
    ScopedLauncher& operator=(const ScopedLauncher&) = delete;

private:
    Launcher* previous_;
};

}  // namespace platform
