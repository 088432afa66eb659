// The sandbox every test of the main program's pieces runs in.
#pragma once

#include <string>

namespace fwtests {

inline constexpr char kHeaderKey[] = "TestHdr";
inline constexpr char kDataPassword[] = "TestPass-11";

// The sandbox's program folder (ending with '/').
std::string ProgramFolder();
// The text as an encrypted data file under the test settings.
std::string Sealed(const std::string& text);
// The debug log written so far.
std::string LogText();

}  // namespace fwtests
