// The key of every container's header image. It is a setting (default compiled in, overridable
// in the settings file) so that a site can change it; whatever writes containers must use the
// same value. Never logged.
#pragma once

#include <string>

namespace cryptwell {

inline constexpr char kHeaderKeySetting[] = "CryptwellHeaderKey";

std::string HeaderKey();

}  // namespace cryptwell
