#include "platform/qt/FileDialogFilter.h"

namespace platform::qt {
namespace {

// A Windows description usually shows its patterns itself ("HDB Files (*.hdb)"); Qt shows the
// patterns it filters by after the description, so a trailing group of patterns is dropped from
// the description, and the patterns of the filter are shown once.
std::string WithoutShownPatterns(const std::string& description) {
    if (description.empty() || description.back() != ')') {
        return description;
    }
    const size_t open = description.rfind('(');
    if (open == std::string::npos || description.find('*', open) == std::string::npos) {
        return description;
    }
    const size_t end = description.find_last_not_of(' ', open == 0 ? 0 : open - 1);
    return open == 0 || end == std::string::npos ? std::string() : description.substr(0, end + 1);
}

}  // namespace

std::vector<std::string> NameFiltersFromWindows(const std::string& filter) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < filter.size()) {
        size_t end = filter.find('|', start);
        if (end == std::string::npos) {
            end = filter.size();
        }
        if (end == start) {
            break;  // "||" ends the list
        }
        pieces.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> filters;
    // A description without its patterns (an odd last piece) has nothing to filter by.
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        std::string patterns;
        size_t from = 0;
        const std::string& list = pieces[i + 1];
        while (from <= list.size()) {
            size_t to = list.find(';', from);
            to = to == std::string::npos ? list.size() : to;
            if (to > from) {
                // "*.*" is every file under Windows; as a Qt pattern it would need a dot in the name.
                const std::string pattern =
                    list.compare(from, to - from, "*.*") == 0 ? "*" : list.substr(from, to - from);
                patterns.append(patterns.empty() ? "" : " ").append(pattern);
            }
            from = to + 1;
        }
        if (!patterns.empty()) {
            filters.push_back(WithoutShownPatterns(pieces[i]) + " (" + patterns + ")");
        }
    }
    return filters;
}

}  // namespace platform::qt
