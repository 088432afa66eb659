// Records every wait and every message box for the lifetime of the object: nothing sleeps and
// nothing is shown.
#pragma once

#include "platform/testing/FakeClock.h"
#include "platform/testing/RecordingUi.h"

namespace fwtest {

class ScopedRecorders {
public:
    platform::RecordingSleeper sleeper;
    platform::RecordingUi ui;

private:
    platform::ScopedSleeper useSleeper_{sleeper};
    platform::ScopedUiService useUi_{ui};
};

}  // namespace fwtest
