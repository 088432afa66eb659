#include "cryptwell/HeaderKey.h"

#include "platform/Settings.h"

namespace cryptwell {

std::string HeaderKey() {
    return platform::GetSetting(kHeaderKeySetting, "Tw9pLxe");
}

}  // namespace cryptwell
