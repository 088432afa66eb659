// The process set-up shared by the device tests: a private folder holding the registry, the
// settings file and the program folder (so the debug log is on and writes there, and no library is
// found beside the program). The recorders they install come from platform/testing.
#pragma once

#include <string>

namespace devtest {

// The access code the test settings file holds.
inline constexpr char kTestAccessCode[] = "Tst-AccessCode-98765";

// The text of the debug log so far.
std::string LogText();

}  // namespace devtest
