// Settings for values the suite would otherwise have built in (passwords, keys). Each has its
// default compiled in and can be overridden in /etc/Quorvane/settings.ini, section [Settings]
// (FUSEWRIGHT_SETTINGS_FILE moves the file). Values read here are never logged.
#pragma once

#include <string>

namespace platform {

std::string GetSetting(const std::string& name, const std::string& builtInDefault);

// The file consulted (after the environment override).
std::string SettingsFile();

}  // namespace platform
