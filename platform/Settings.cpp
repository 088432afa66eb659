#include "platform/Settings.h"

#include <stdlib.h>

#include <optional>

#include "platform/Profile.h"

namespace platform {

std::string SettingsFile() {
    const char* file = getenv("FUSEWRIGHT_SETTINGS_FILE");
    return (file != nullptr && *file != '\0') ? std::string(file) : std::string("/etc/Quorvane/settings.ini");
}

// The value is read with the profile rules; a key that is present with an empty value overrides
// the default with an empty text. The built-in default comes back exactly as given.
std::string GetSetting(const std::string& name, const std::string& builtInDefault) {
    std::optional<std::string> value = FindProfileValue("Settings", name, SettingsFile());
    return value ? *value : builtInDefault;
}

}  // namespace platform
