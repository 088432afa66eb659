// Recorders for the platform services the device layer uses, and the process set-up shared by the
// device tests: a private folder holding the registry, the settings file and the program folder
// (so the debug log is on and writes there, and no library is found beside the program).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/FakeClock.h"
#include "platform/testing/RecordingUi.h"

namespace devtest {

// Installs both recorders for the lifetime of the object.
class ScopedRecorders {
public:
    platform::RecordingSleeper sleeper;
    platform::RecordingUi ui;

private:
    platform::ScopedSleeper useSleeper_{sleeper};
    platform::ScopedUiService useUi_{ui};
};

// The access code the test settings file holds.
inline constexpr char kTestAccessCode[] = "Tst-AccessCode-98765";

// The text of the debug log so far.
std::string LogText();

}  // namespace devtest
