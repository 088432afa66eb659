// Reference files are found without regard to letter case: a path whose file does not exist as
// written is looked up component by component, each matched case-insensitively in its folder.
#pragma once

#include <string>

namespace platform {

// The existing path that matches path without regard to case (the path itself when it exists as
// written, or when nothing matches). The first match in name order wins.
std::string ResolvePathNoCase(const std::string& path);

}  // namespace platform
