// The line model under the profile and registry files.
#include <gtest/gtest.h>

#include <string>

#include "platform/IniText.h"

namespace {

using platform::IniText;

// Lines have to keep their own ends, blanks and marks, since a rewrite must not change bytes it
// was not asked to change; a last line without an end must not gain one.
TEST(IniText, GivesBackTheBytesItRead) {
    // The length 20 on the NUL case reaches its last line end; without it the string would stop
    // after "nul".
    const std::string inputs[] = {
        "",
        "no line end",
        "[a]\r\nk=v\r\n",
        "[a]\nk=v",
        "mixed\r\nends\nand\rcr only\r\r\n\n",
        std::string("nul\0inside\n[s]\nk=\0v\n", 20),
        "\xEF\xBB\xBF[bom]\nk=v\n",
        "   \t\n;comment\n[unclosed\n=novalue\n",
    };
    for (const auto& input : inputs) {
        EXPECT_EQ(IniText(input).Text(), input);
    }
}

// The mark and leading blanks do not hide a header, and the last bracket on the line closes it, so
// [a]b] is named a]b.
TEST(IniText, ClassifiesLines) {
    IniText ini("\xEF\xBB\xBF  [ Name ] trailing\n; c\n  ;c2\nk = v \nno equals\n\t\n[unclosed\n[a]b]\n");
    const auto& l = ini.Lines();
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0].kind, IniText::Kind::Section);
    EXPECT_EQ(l[0].name, "Name");
    EXPECT_EQ(l[1].kind, IniText::Kind::Comment);
    EXPECT_EQ(l[2].kind, IniText::Kind::Comment);
    EXPECT_EQ(l[3].kind, IniText::Kind::Key);
    EXPECT_EQ(l[3].name, "k");
    EXPECT_EQ(l[3].value, "v");
    // An offset into the raw line, where "k = v " has its v at index 4.
    EXPECT_EQ(l[3].valueStart, 4u);
    EXPECT_EQ(l[4].kind, IniText::Kind::Other);
    EXPECT_EQ(l[5].kind, IniText::Kind::Blank);
    EXPECT_EQ(l[6].kind, IniText::Kind::Other);
    EXPECT_EQ(l[7].kind, IniText::Kind::Section);
    EXPECT_EQ(l[7].name, "a]b");
}

// The first line end in the text wins; the argument counts only when there is none.
TEST(IniText, LineEndOfTheFile) {
    EXPECT_EQ(IniText("a\nb\r\n").LineEnd("\r\n"), "\n");
    EXPECT_EQ(IniText("a\r\nb\n").LineEnd("\n"), "\r\n");
    EXPECT_EQ(IniText("single").LineEnd("\r\n"), "\r\n");
    EXPECT_EQ(IniText("").LineEnd("\n"), "\n");
}

// Erasing many occurrences is one pass: the test is asked once per header (or key line), whatever
// the number of matches, and every line that stays keeps its bytes.
TEST(IniText, EraseSectionsAndKeysInOnePass) {
    std::string text = "top=1\n";
    std::string kept = text;
    for (int i = 0; i < 50; ++i) {
        text += "[s]\nk=v\n[other]\nk=v\n";
        kept += "[other]\nk=v\n";
    }
    IniText ini(text);
    size_t asked = 0;
    const size_t sections = ini.EraseSections([&asked](std::string_view name) {
        ++asked;
        return name == "s";
    });
    EXPECT_EQ(sections, 50u);
    // 50 headers [s] and 50 [other]; top=1 stands before them and is not asked about.
    EXPECT_EQ(asked, 100u);
    EXPECT_EQ(ini.Text(), kept);

    IniText keys("[k]\na=1\n;a=comment\nb=2\na=3\n\na=4\n[next]\na=5\n");
    asked = 0;
    // Four questions for a=1, b=2, a=3 and a=4; the comment and the blank line raise none, and the
    // pass ends before [next], so a=5 stays.
    const size_t lines = keys.EraseKeys(0, [&asked](const IniText::Line& line) {
        ++asked;
        return line.name == "a";
    });
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(asked, 4u);
    EXPECT_EQ(keys.Text(), "[k]\n;a=comment\nb=2\n\n[next]\na=5\n");
    // No section means nothing to erase, even with a test that accepts every line.
    EXPECT_EQ(keys.EraseKeys(IniText::npos, [](const IniText::Line&) { return true; }), 0u);
}

}  // namespace
