/*
 * Checks the string class both as a text of its own and through its interface. The tests set,
 * copy, join, format, cut and trim texts, and many compare the whole result. Particular weight
 * lies on sources that point into the string's own buffer, where the old text must not be lost
 * before it has been read. Null pointers, embedded zero characters and the length limit of Format
 * are covered as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/common/CLString.h"

// Readable failure output: the text, not a list of characters.
static void PrintTo(const C_CLString& s, std::ostream* os) {
    *os << '"' << static_cast<const std::string&>(s) << "\" (length " << s.size() << ')';
}

namespace {

TEST(CLStringTest, NullPointerGivesEmptyText) {
    C_CLString fromNull(nullptr);
    EXPECT_EQ(fromNull, "");

    C_CLString s("abc");
    // The cast selects the assignment from a character pointer; a plain nullptr does not state
    // which overload is meant.
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s, "");

    s = "abc";
    s.SetString(nullptr);
    EXPECT_EQ(s, "");
    EXPECT_STREQ(s.GetString(), "");
}

TEST(CLStringTest, SetStringFromPointerIntoOwnText) {
    C_CLString s("hello world");
    // Skips the six characters "hello ". The source lies inside the buffer being replaced, so it
    // must be read or moved before that buffer is overwritten or freed.
    s.SetString(s.GetString() + 6);
    EXPECT_EQ(s, "world");

    s = s.GetString() + 1;  // assignment follows the same rule
    EXPECT_EQ(s, "orld");

    s.SetString(s.GetString());
    EXPECT_EQ(s, "orld");

    s.SetString(s.GetString() + s.size());  // the terminator: the empty tail
    EXPECT_EQ(s, "");
}

TEST(CLStringTest, WorksThroughItsInterface) {
    C_CLString s("old");
    I_CLString& text = s;
    text.SetString("new text");
    EXPECT_STREQ(text.GetString(), "new text");
    text.Empty();
    EXPECT_TRUE(s.empty());
}

TEST(CLStringTest, AssignmentAndCopiesAreIndependent) {
    C_CLString a("first");
    C_CLString b(a);
    // Changing the copy must not reach the original, so the two may not share a buffer that is
    // written in place.
    b += "!";
    EXPECT_EQ(a, "first");
    EXPECT_EQ(b, "first!");

    a = b;
    EXPECT_EQ(a, "first!");
    const C_CLString& self = a;
    a = self;
    EXPECT_EQ(a, "first!");

    // The explicit length 3 carries the zero character into the string; read as a C string, the
    // same literal would end after "x".
    a = std::string("x\0y", 3);
    EXPECT_EQ(a.size(), 3u);
}

TEST(CLStringTest, ConcatenationMakesNewString) {
    const C_CLString base("ab");
    EXPECT_EQ(base + "cd", "abcd");
    EXPECT_EQ(base + C_CLString("ef"), "abef");
    // A null right-hand side counts as an empty text, as it does in construction and assignment.
    EXPECT_EQ(base + static_cast<const char*>(nullptr), "ab");
    EXPECT_EQ(base, "ab");
}

TEST(CLStringTest, FormatReplacesWholeText) {
    C_CLString s("previous text that is longer");
    C_CLString& result = s.Format("%d-%s-%04X", 12, "x", 0xBEEFu);
    EXPECT_EQ(&result, &s);
    EXPECT_EQ(s, "12-x-BEEF");

    s.Format("%s", "");
    EXPECT_EQ(s, "");
}

TEST(CLStringTest, FormatKeepsEmbeddedNulAndMayReadOwnText) {
    C_CLString s;
    // The zero given to %c lands in the middle of the result. The length must come from the
    // formatter's count, since strlen would give 1 instead of 3.
    s.Format("a%cb", 0);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(static_cast<const std::string&>(s), std::string("a\0b", 3));

    s = "in";
    // The argument points at the text being replaced, so the result has to be complete before the
    // old "in" is given up.
    s.Format("[%s]", s.GetString());
    EXPECT_EQ(s, "[in]");
}

// Each length across the try boundaries: complete up to 43,008 characters, cut there beyond.
TEST(CLStringTest, FormatGrowsUpToLimitThenCuts) {
    for (size_t length : {0u, 2048u, 2049u, 5000u, 6144u, 6145u, 43008u, 43009u, 50000u}) {
        std::string source(length, ' ');
        for (size_t i = 0; i < length; ++i) {
            // The letters repeat only after 26 positions, so a lost or shifted stretch shows in
            // the comparison even when the length is right.
            source[i] = static_cast<char>('a' + i % 26);
        }
        C_CLString s;
        s.Format("%s", source.c_str());
        const size_t expected = std::min<size_t>(length, 43008);
        EXPECT_EQ(s.size(), expected) << "length " << length;
        EXPECT_EQ(static_cast<const std::string&>(s), source.substr(0, expected)) << "length " << length;
    }
}

TEST(CLStringTest, LeftAndRightClampCount) {
    const C_CLString s("hello");
    struct Case {
        int n;
        const char* left;
        const char* right;
    };
    // Counts below zero act as zero and counts above the length act as the length; for "hello",
    // 100 gives the whole text on both sides.
    for (const Case& c : std::vector<Case>{
             {-3, "", ""}, {0, "", ""}, {2, "he", "lo"}, {5, "hello", "hello"}, {100, "hello", "hello"}}) {
        EXPECT_EQ(s.Left(c.n), c.left) << "n " << c.n;
        EXPECT_EQ(s.Right(c.n), c.right) << "n " << c.n;
    }
    EXPECT_EQ(C_CLString().Right(3), "");
}

TEST(CLStringTest, TrimDefaultSetIsBlankTabCrLf) {
    C_CLString s(" \t\r\n \n");
    s.TrimRight();
    EXPECT_EQ(s, "");

    s = " \t\r\n";
    s.TrimLeft();
    EXPECT_EQ(s, "");

    s = "\r\n a b \t";
    // Both trims return the string itself, so they can be chained. The blank between "a" and "b"
    // stays because trimming stops at the first character outside the set.
    s.TrimLeft().TrimRight();
    EXPECT_EQ(s, "a b");

    s = "\va\f";  // vertical tab and form feed are not in the set
    s.TrimLeft().TrimRight();
    EXPECT_EQ(s, "\va\f");
}

TEST(CLStringTest, TrimWithOwnSet) {
    C_CLString s("xyxabcxy");
    // The argument is a set of characters, not a prefix: "xyx" goes in full, and trimming stops at
    // "a".
    s.TrimLeft("xy");
    EXPECT_EQ(s, "abcxy");
    s.TrimRight("yx");
    EXPECT_EQ(s, "abc");

    s = "xxyy";
    s.TrimLeft("xy");
    EXPECT_EQ(s, "");

    s = "xabx";
    // A null set trims nothing; it does not fall back to the default set of blanks.
    s.TrimLeft(nullptr).TrimRight(nullptr);
    EXPECT_EQ(s, "xabx");
}

}  // namespace
