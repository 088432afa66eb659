/*
 * Walks a tagged text down a backslash-separated path by narrowing a view onto it, so nothing is
 * copied out until the last element is reached. With the path A\B the view shrinks first to what
 * stands between A's tags, then to what stands between B's.
 */
#include "device/DeviceListValue.h"

#include <cstring>
#include <string>
#include <string_view>

namespace device {

bool GetDeviceListValue(const char* pszListText, const char* pszTagPath, char* pszOut, size_t size) {
    if (pszOut != nullptr && size > 0) {
        pszOut[0] = '\0';
    }
    if (pszListText == nullptr || pszTagPath == nullptr || pszOut == nullptr || size == 0) {
        return false;
    }
    std::string_view scope(pszListText);
    std::string_view path(pszTagPath);
    while (true) {
        const size_t cut = path.find('\\');
        const std::string_view name = path.substr(0, cut);
        // An empty element, as from an empty path or a leading, doubled or trailing backslash,
        // fails the call instead of selecting the current text.
        if (name.empty()) {
            return false;
        }
        const std::string open = std::string("<").append(name).append(">");
        const std::string close = std::string("</").append(name).append(">");
        const size_t begin = scope.find(open);
        if (begin == std::string_view::npos) {
            return false;
        }
        const size_t inner = begin + open.size();
        const size_t end = scope.find(close, inner);
        if (end == std::string_view::npos) {
            return false;
        }
        scope = scope.substr(inner, end - inner);
        if (cut == std::string_view::npos) {
            break;
        }
        path.remove_prefix(cut + 1);
    }
    // One byte is kept for the terminator: a size of 4 turns the value 12345 into 123, still with
    // a true result.
    const size_t n = std::min(scope.size(), size - 1);
    std::memcpy(pszOut, scope.data(), n);
    pszOut[n] = '\0';
    return true;
}

}  // namespace device
