// The mass-production program's user-facing texts: 27 entries with built-in texts, made once when
// the window starts and reachable program-wide. A language file may replace entries (see
// LanguageFile.h).
//
// Several entries are used as printf formats ("Connected: %d", "&About %s" ...). A replacement is
// accepted only when its conversion specifiers are the built-in text's, in the same order, so a
// text from a package can never make a format read arguments that are not there; the same holds
// for the entries without any specifier (a replacement may hold "%%" but no conversion).
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace fusewright_mp {

class CMessageTable {
public:
    static constexpr int kCount = 27;

    // Every entry holds its built-in text.
    CMessageTable();

    // The entry's text; empty for an index outside 0 to 26.
    const std::string& Get(int index) const;
    // Replaces the entry when the index is inside the table and the text passes the specifier
    // rule; true when it was replaced.
    bool Set(int index, const std::string& text);

    static std::string_view BuiltIn(int index);

    // The program-wide table: the one the window made last, or null before it made one. The window
    // keeps the table to the end of the program.
    static CMessageTable* Current();
    static void SetCurrent(CMessageTable* table);

private:
    std::array<std::string, kCount> m_Texts;
};

// A table text used as a format with its one value: the table only holds texts whose conversion
// specifiers are the built-in text's.
template <typename T>
std::string FormatText(const std::string& format, T value) {
    char text[1024];
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}

}  // namespace fusewright_mp
