// Reads one value out of the manager's tagged device list: each backslash-separated element of the
// tag path selects the next opening tag inside the current one, and the text between the last
// element's tags is the value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace device {

// Copies the value, cut to size - 1 characters and NUL-terminated, into the buffer. False (the
// buffer emptied) when a tag of the path or its closing tag is missing.
bool GetDeviceListValue(const char* pszListText, const char* pszTagPath, char* pszOut, size_t size);

}  // namespace device
