#include "platform/qt/FileDialogFilter.h"

#include "platform/base/AsciiCase.h"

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

// One filter of a Windows list: what Qt's own dialog shows, and the patterns it filters by.
struct Filter {
    std::string shown;
    std::vector<std::string> patterns;
};

std::string Joined(const std::vector<std::string>& patterns) {
    std::string joined;
    for (const std::string& pattern : patterns) {
        joined.append(joined.empty() ? "" : " ").append(pattern);
    }
    return joined;
}

std::vector<Filter> FiltersFromWindows(const std::string& filter) {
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
    std::vector<Filter> filters;
    // A description without its patterns (an odd last piece) has nothing to filter by.
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        std::vector<std::string> patterns;
        size_t from = 0;
        const std::string& list = pieces[i + 1];
        while (from <= list.size()) {
            size_t to = list.find(';', from);
            to = to == std::string::npos ? list.size() : to;
            if (to > from) {
                // "*.*" is every file under Windows; as a Qt pattern it would need a dot in the name.
                patterns.push_back(list.compare(from, to - from, "*.*") == 0 ? "*"
                                                                             : list.substr(from, to - from));
            }
            from = to + 1;
        }
        if (!patterns.empty()) {
            filters.push_back({WithoutShownPatterns(pieces[i]) + " (" + Joined(patterns) + ")", patterns});
        }
    }
    return filters;
}

// The pattern with each ASCII letter as a bracket of its two cases ("*.Bin": "*.[Bb][Ii][Nn]"); one
// that holds a bracket already stays as it is, its brackets being none of ours.
std::string InEitherCase(const std::string& pattern) {
    if (pattern.find_first_of("[]") != std::string::npos) {
        return pattern;
    }
    std::string either;
    for (const char c : pattern) {
        const char upper = base::AsciiUpper(c);
        const char lower = base::AsciiLower(c);
        if (upper == lower) {
            either += c;
        } else {
            either.append({'[', upper, lower, ']'});
        }
    }
    return either;
}

}  // namespace

std::vector<std::string> NameFiltersFromWindows(const std::string& filter) {
    std::vector<std::string> shown;
    for (const Filter& f : FiltersFromWindows(filter)) {
        shown.push_back(f.shown);
    }
    return shown;
}

std::vector<std::string> DialogNameFiltersFromWindows(const std::string& filter) {
    std::vector<std::string> given;
    for (const Filter& f : FiltersFromWindows(filter)) {
        std::vector<std::string> patterns = f.patterns;
        for (const std::string& pattern : f.patterns) {
            const std::string either = InEitherCase(pattern);
            if (either != pattern) {
                patterns.push_back(either);
            }
        }
        given.push_back(f.shown + " (" + Joined(patterns) + ")");
    }
    return given;
}

}  // namespace platform::qt
