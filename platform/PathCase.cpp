/*
 * Rebuilds a path from its root or the current folder, one component at a time, listing a folder
 * only where the exact name is absent.
 */
#include "platform/PathCase.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/base/AsciiCase.h"

namespace platform {

std::string ResolvePathNoCase(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (path.empty() || fs::exists(path, error)) {
        return path;
    }
    fs::path resolved = fs::path(path).is_absolute() ? fs::path("/") : fs::path(".");
    for (const fs::path& part : fs::path(path).relative_path()) {
        const fs::path exact = resolved / part;
        if (fs::exists(exact, error)) {
            resolved = exact;
            continue;
        }
        // Directory order is unspecified; the set sorts by bytes, so "A.txt" wins over "a.txt".
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(resolved, error)) {
            names.insert(entry.path().filename().string());
        }
        const auto match = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return base::EqualNoCase(name, part.string());
        });
        if (match == names.end()) {
            return path;
        }
        resolved /= *match;
    }
    // Normalising drops the "." the walk began with: "./Data/x.ini" becomes "Data/x.ini".
    return fs::path(path).is_absolute() ? resolved.string() : resolved.lexically_normal().string();
}

}  // namespace platform
