// Recorders for the platform services the device layer uses, and the process set-up shared by the
// device tests: a private folder holding the registry, the settings file and the program folder
// (so the debug log is on and writes there, and no library is found beside the program).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/UiService.h"

namespace devtest {

struct RecordingSleeper : platform::Sleeper {
    std::vector<uint32_t> waits;
    void Sleep(uint32_t milliseconds) override { waits.push_back(milliseconds); }
};

struct Message {
    std::string text, caption;
    unsigned flags;
};

struct RecordingUi : platform::UiService {
    std::vector<Message> messages;
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        messages.push_back({text, caption, flags});
        return platform::IDOK;
    }
};

// Installs both recorders for the lifetime of the object.
class ScopedRecorders {
public:
    ScopedRecorders() {
        previousSleeper_ = platform::SetSleeper(&sleeper);
        previousUi_ = platform::SetUiService(&ui);
    }
    ~ScopedRecorders() {
        platform::SetSleeper(previousSleeper_);
        platform::SetUiService(previousUi_);
    }
    RecordingSleeper sleeper;
    RecordingUi ui;

private:
    platform::Sleeper* previousSleeper_ = nullptr;
    platform::UiService* previousUi_ = nullptr;
};

// The access code the test settings file holds.
inline constexpr char kTestAccessCode[] = "Tst-AccessCode-98765";

// The text of the debug log so far.
std::string LogText();

}  // namespace devtest
