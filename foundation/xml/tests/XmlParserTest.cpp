/*
 * Checks that tag trees survive the way to text and back, and that bad trees, bad text and failing
 * files end in the expected error. Most expectations compare text: a parsed tree goes through the
 * writer again, and Lines turns each '|' into CR LF. Failures are read from the thread's last
 * error and error information, so these have to be checked before the next call. The file tests
 * also list their folder afterwards, to show that no extra file stays behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/archive/CryptwellLoader.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/xml/QVXmlFile.h"
#include "foundation/xml/XmlTagParser.h"
#include "foundation/xml/XmlTagWriter.h"
#include "foundation/xml/tests/XmlTestSupport.h"
#include "platform/TempDir.h"
#include "platform/testing/Files.h"
#include "platform/testing/SaveFaults.h"
#include "platform/testing/TestFolder.h"

namespace {

using namespace foundation;
using namespace xml_test;
namespace fs = std::filesystem;

constexpr uint32_t kBadText = 0xA00104B4;

// Parses a text and writes the tree back, so that the reader's result can be compared as one
// string. A null tree gives "(failed)", distinct from the "(not writable)" of Written.
std::string Parsed(const std::string& text) {
    std::unique_ptr<CXmlTag> top = ParseXmlString(text.c_str());
    return top != nullptr ? Written(*top) : "(failed)";
}

TEST(XmlWriterTest, WritesOneLinePerTagAndValueWithEscapes) {
    // The explicit length of 15 keeps the NUL, the sixth byte, inside the value; without it the
    // string would end after five characters.
    auto tree =
        E("root", V("a", std::string("q\"?\\'\0\a\b\t\n\v\f\r\xC3\xA9", 15)), E("in ner", V("b", "")));
    std::string out;
    ASSERT_EQ(WriteXmlTreeToString(*tree, out, 5, true), 0u);
    // The apostrophe and the two bytes of the accented letter come out unchanged, while the other
    // special characters each become a backslash pair. Each level adds one TAB, so the nested b
    // gets two.
    EXPECT_EQ(out, Lines("<?xml version=\"1.0\" encoding=\"UTF-8\"?>|<root>|"
                         "\ta=\"q\\\"\\?\\\\'\\0\\a\\b\\t\\n\\v\\f\\r\xC3\xA9\"|"
                         "\t<in ner>|\t\tb=\"\"|\t</in ner>|</root>|"));
    // And it reads back as the same tree.
    std::unique_ptr<CXmlTag> back = ParseXmlString(out.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(SameXmlTree(*back, *tree));

    const struct {
        uint32_t encoding;
        const char* name;
    } names[] = {{0, "ISO-8859-2"}, {1, "ISO-8859-2"}, {2, "UTF-16"},
                 {3, "UnicodeBig"}, {4, "UTF-7"},      {5, "UTF-8"}};
    for (const auto& n : names) {
        EXPECT_STREQ(XmlEncodingName(n.encoding), n.name);
    }
}

// Trees the reader could not take back are refused before anything is written.
TEST(XmlWriterTest, RefusesTreesThatCannotBeReadBack) {
    std::unique_ptr<CXmlTag> deep = V("v", "x");
    // The value ends up inside one element more than the limit, so depth is the only thing wrong
    // with this tree.
    for (unsigned i = 0; i < kMaxXmlDepth + 1; ++i) {
        deep = E("e", std::move(deep));
    }
    std::vector<std::unique_ptr<CXmlTag>> trees;
    trees.push_back(E(""));
    trees.push_back(E("a>b"));
    trees.push_back(E("trailing "));
    trees.push_back(E("a", V("b=c", "x")));
    trees.push_back(E("a", V("<b", "x")));
    trees.push_back(E("a", V("b", "\x01")));
    trees.push_back(E("a", V("b", std::string(kMaxXmlValueLength + 1, 'x'))));
    trees.push_back(std::move(deep));
    for (const auto& tree : trees) {
        // The text put in beforehand shows that a refusal leaves the caller's string untouched.
        std::string out = "kept";
        EXPECT_EQ(WriteXmlTreeToString(*tree, out, 0, true), 0x80070057u) << tree->Name();
        EXPECT_EQ(out, "kept");
    }
}

// A stream whose n-th write fails.
class FailingStream : public IStreamOut {
public:
    // failAt counts from 1, because the counter is raised before the comparison: 3 fails the third
    // WriteString.
    explicit FailingStream(int failAt) : failAt_(failAt) {}
    uint32_t QueryInterface(const GUID&, void**) override { return 0x80004002; }
    // The counts are fixed, since the stream is a local variable of the test and a release must
    // not delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    uint32_t WriteString(const char* text) override {
        // Only this one call fails. Later ones would add to written, so a writer that went on
        // after the error would show up in the text.
        if (++calls_ == failAt_) {
            return 0xA001051F;
        }
        written += text;
        return 0;
    }
    uint32_t Write(const void*, unsigned) override { return 0x80004001; }
    std::string written;

private:
    int failAt_;
    int calls_ = 0;
};

TEST(XmlWriterTest, TheFirstFailingLineEndsTheWriting) {
    auto tree = E("a", V("b", "1"), V("c", "2"));
    // The tree makes four lines: the opening tag, b, c and the closing tag. The third write is c,
    // so the text ends after b.
    FailingStream stream(3);
    EXPECT_EQ(WriteXmlTree(*tree, &stream, 0, false), 0xA001051Fu);
    EXPECT_EQ(stream.written, Lines("<a>|\tb=\"1\"|"));
    EXPECT_EQ(WriteXmlTree(*tree, nullptr, 0, false), 0x80070057u);
}

TEST(XmlParserTest, ReadsTheDialect) {
    // The expected trees show the writer's form, not the input's: the reader keeps the single
    // backslashes of C:\dir\q and the writer doubles them. A backslash before the closing quote
    // escapes it, so that value has no end and the parse fails.
    const struct {
        const char* name;
        std::string text;
        std::string tree;  // as the writer gives it back
    } cases[] = {
        {"declaration, comments and instructions are dropped",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- note -- here -->\n<!DOCTYPE x>\n<a>\n"
         "<?pi some content?>\n</a>",
         Lines("<a>|</a>|")},
        {"blanks inside a tag name stay, trailing ones go", "<a b  >\n</a b>", Lines("<a b>|</a b>|")},
        {"quotes of either kind", "<a>x='say \"hi\"' y = \"it's\"</a>",
         Lines("<a>|\tx=\"say \\\"hi\\\"\"|\ty=\"it's\"|</a>|")},
        {"separators after a value", "<a>x=\"1\", y=\"2\";\tz=\"3\"</a>",
         Lines("<a>|\tx=\"1\"|\ty=\"2\"|\tz=\"3\"|</a>|")},
        {"a value continued on the next line", "<a>x=\"one \" \\ \r\n   \"two\"\n</a>",
         Lines("<a>|\tx=\"one two\"|</a>|")},
        {"a value name with blanks", "<a>  long\tname  =\"v\"</a>", Lines("<a>|\tlong name=\"v\"|</a>|")},
        {"an unknown escape keeps its backslash", "<a>x=\"C:\\dir\\q\" y=\"\\\"\"</a>",
         Lines("<a>|\tx=\"C:\\\\dir\\\\q\"|\ty=\"\\\"\"|</a>|")},
        {"a backslash before the closing quote", "<a>x='a\\'</a>", "(failed)"},
        {"escapes", "<a>x=\"\\0\\?\\t\"</a>", Lines("<a>|\tx=\"\\0\\?\\t\"|</a>|")},
        {"values at the top and a second element are dropped", "v=\"1\"\n<a></a>\n<b></b>",
         Lines("<a>|</a>|")},
        {"bytes from 0x80 are characters", "<\xC3\xA9>n\xC3\xA9=\"\xE2\x82\xAC\"</\xC3\xA9>",
         Lines("<\xC3\xA9>|\tn\xC3\xA9=\"\xE2\x82\xAC\"|</\xC3\xA9>|")},
        {"nested elements", "<a><b><c>v=''</c></b><d></d></a>",
         Lines("<a>|\t<b>|\t\t<c>|\t\t\tv=\"\"|\t\t</c>|\t</b>|\t<d>|\t</d>|</a>|")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parsed(c.text), c.tree) << c.name;
    }
}

TEST(XmlParserTest, MalformedTextFailsWithTheReason) {
    std::string nested;
    // Far beyond the limit, so the reader has to stop at the 257th tag. At three characters a tag
    // that is column 771, as expected below.
    for (int i = 0; i < 100000; ++i) {
        nested += "<a>";
    }
    // The description quotes the text from its second byte and cuts it after 32 bytes; for the
    // long value these are 5 bytes up to the quote and 27 of x. In the raw TAB case the TAB is the
    // eighth byte and the column is 9, one past it.
    const struct {
        const char* name;
        std::string text;
        std::string description;
        // "(unset)" is what Field returns when the getter fails. The "values only" case expects it
        // right after a case with a source, so an earlier failure's source must not linger.
        const char* source;
    } cases[] = {
        {"unclosed element", "<a>\n<b>\nx=\"1\"\n", "A tag is not closed: b", "XML Parser"},
        {"values only", "x=\"1\"\ny=\"2\"", "The XML document must has a top element!", "(unset)"},
        {"empty text after a comment", "<!-- only -->", "The XML document must has a top element!",
         "(unset)"},
        {"wrong closing tag", "<a>\n</b> x",
         "An error be issued when parse the XML string 'a>\n</b> x', line :2, column: 5.", "XML Parser"},
        {"raw TAB in a value", "<a>x=\"1\t2\"</a>",
         "An error be issued when parse the XML string 'a>x=\"1\t2\"</a>', line :1, column: 9.",
         "XML Parser"},
        {"value without quotes", "<a>x=1</a>",
         "An error be issued when parse the XML string 'a>x=1</a>', line :1, column: 7.", "XML Parser"},
        {"three dashes in a comment", "<a><!-- x ---></a>",
         "An error be issued when parse the XML string 'a><!-- x ---></a>', line :1, column: 14.",
         "XML Parser"},
        {"empty tag name", "< >", "An error be issued when parse the XML string ' >', line :1, column: 4.",
         "XML Parser"},
        {"control character", "<a>\x01</a>",
         "An error be issued when parse the XML string 'a>\x01</a>', line :1, column: 5.", "XML Parser"},
        {"line end inside a value name", "<a>x\n=\"1\"</a>",
         "An error be issued when parse the XML string 'a>x\n=\"1\"</a>', line :2, column: 1.", "XML Parser"},
        {"depth of 100,000", nested,
         "An error be issued when parse the XML string '" + nested.substr(1, 32) +
             "...', line :1, column: 771. Elements are nested deeper than 256 levels.",
         "XML Parser"},
        {"long name", std::string("<").append(kMaxXmlNameLength + 1, 'n').append(">"),
         "An error be issued when parse the XML string '" + std::string(32, 'n') +
             "...', line :1, column: 1027. A name is longer than 1024 bytes.",
         "XML Parser"},
        {"long value", "<a>v=\"" + std::string(kMaxXmlValueLength + 1, 'x') + "\"</a>",
         "An error be issued when parse the XML string 'a>v=\"" + std::string(27, 'x') +
             "...', line :1, column: 4194312. A value is longer than 4194304 bytes.",
         "XML Parser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's code, which could otherwise hide a failure that sets none.
        SetThreadLastError(0);
        EXPECT_EQ(ParseXmlString(c.text.c_str()), nullptr);
        EXPECT_EQ(GetThreadLastError(), kBadText);
        EXPECT_EQ(Description(), c.description);
        EXPECT_EQ(Source(), c.source);
    }
    // Empty text counts as a bad argument, not as bad XML, so its code differs from kBadText.
    EXPECT_EQ(ParseXmlString(""), nullptr);
    EXPECT_EQ(GetThreadLastError(), 0x80070057u);
    EXPECT_EQ(ParseXmlString(nullptr), nullptr);
}

class XmlFileParseTest : public ::testing::Test {
protected:
    std::string At(const std::string& name) const { return folder_ / name; }
    static void Store(const std::string& path, const std::string& bytes) { fwtest::WriteFile(path, bytes); }
    static std::string Load(const std::string& path) { return fwtest::ReadFile(path).value_or("(missing)"); }
    std::vector<std::string> Names() const { return fwtest::FolderEntries(folder_.Path()); }

    fwtest::TestFolder folder_{"xml-parse"};
};

TEST_F(XmlFileParseTest, FilesAreReadThroughTheArchiveInTheirEncoding) {
    // UTF-16 little-endian with its mark: <a>x="é"</a>
    std::string utf16 = "\xFF\xFE";
    // Each character is split low byte first, as the mark FF FE announces. U+00E9 becomes E9 00
    // and comes back from the reader as the UTF-8 bytes C3 A9.
    for (const char16_t c : std::u16string(u"<a>x=\"\u00E9\"</a>")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    Store(At("wide.xml"), utf16);
    std::unique_ptr<CXmlTag> top = ParseXmlFile(At("wide.xml").c_str());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Written(*top), Lines("<a>|\tx=\"\xC3\xA9\"|</a>|"));

    Store(At("bad.xml"), "<a>\n  x=\"1\" y\n</a>");
    EXPECT_EQ(ParseXmlFile(At("bad.xml").c_str()), nullptr);
    EXPECT_EQ(Description(),
              "An error be issued when parse the XML file '" + At("bad.xml") + "', line :3, column: 1.");

    EXPECT_EQ(ParseXmlFile(At("missing.xml").c_str()), nullptr);
    EXPECT_EQ(GetThreadLastError(), 0xA0010520u);
}

// Ignores the file's content, writes a readable copy next to it and hands the copy's path back
// through tempPath. The test below expects the copy to be removed once it has been read.
int ServePlainCopy(const char* path, unsigned, char* tempPath) {
    const std::string copy = std::string(path) + ".plain";
    fwtest::WriteFile(copy, "<deciphered>v=\"1\"</deciphered>");
    std::strcpy(tempPath, copy.c_str());
    return 0;
}

TEST_F(XmlFileParseTest, EncipheredFilesAreDecipheredOnTheWay) {
    Store(At("sealed.xml"), "QVEN not readable as it is");
    SetDecryptHandler(kDecryptFlagOnRead, ServePlainCopy);
    std::unique_ptr<CXmlTag> top = ParseXmlFile(At("sealed.xml").c_str());
    // Taken off before the first assertion, because a failing ASSERT leaves the test at once and
    // the handler would stay set.
    SetDecryptHandler(kDecryptFlagOnRead, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Name(), "deciphered");
    EXPECT_EQ(Names(), std::vector<std::string>{"sealed.xml"}) << "the plain copy is gone";
}

TEST_F(XmlFileParseTest, SafeReplaceSave) {
    auto tree = E("doc", V("v", "new"));
    // The steps below share this path and build on what the step before left there, so their order
    // matters.
    const std::string target = At("doc.xml");
    Store(target, "old");
    chmod(target.c_str(), 0640);
    ASSERT_EQ(SaveXmlTree(*tree, target.c_str(), 5, true), 0u);
    EXPECT_EQ(Load(target),
              "\xEF\xBB\xBF" + Lines("<?xml version=\"1.0\" encoding=\"UTF-8\"?>|<doc>|\tv=\"new\"|</doc>|"));
    EXPECT_EQ(fwtest::ModeOf(target), 0640u) << "the replacement keeps the target's permissions";
    EXPECT_EQ(Names(), std::vector<std::string>{"doc.xml"});

    // '\' separates folders; UTF-16 carries its mark.
    std::string windows = target;
    windows[windows.rfind('/')] = '\\';
    ASSERT_EQ(SaveXmlTree(*tree, windows.c_str(), 2, false), 0u);
    // The length of 4 is needed because the first UTF-16 character ends in a NUL byte.
    EXPECT_EQ(Load(target).substr(0, 4), std::string("\xFF\xFE<\0", 4));

    // A link is written through: the file it names is replaced, the link stays.
    fs::create_symlink(target, At("link.xml"));
    ASSERT_EQ(SaveXmlTree(*E("linked"), At("link.xml").c_str(), 1, false), 0u);
    EXPECT_TRUE(fs::is_symlink(At("link.xml")));
    EXPECT_EQ(Load(target), Lines("<linked>|</linked>|"));
    fs::remove(At("link.xml"));

    // A read-only target is left as it was, and so is the folder.
    Store(target, "old");
    chmod(target.c_str(), 0444);
    // A bare rename would succeed here, since POSIX asks for write permission on the folder and
    // not on the file replaced. The save itself therefore has to refuse a read-only target.
    EXPECT_EQ(SaveXmlTree(*tree, target.c_str(), 0, true), 0xA001051Fu);
    EXPECT_EQ(Source(), "XML Parser");
    // Only the start and the end of the message are compared, which leaves the temporary file's
    // own name open. rfind with position 0 tests for a prefix.
    EXPECT_EQ(Description().rfind("Failed to rename file from '" + platform::PrivateTempDir() + "{", 0), 0u)
        << Description();
    EXPECT_NE(Description().find(".temp' to '" + target + "'! Permission denied"), std::string::npos);
    EXPECT_EQ(Load(target), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"doc.xml"});

    // A tree that cannot be written leaves the target alone.
    chmod(target.c_str(), 0644);
    // The target is writable again, so this refusal comes from the control character in the tree.
    EXPECT_EQ(SaveXmlTree(*E("doc", V("v", "\x02")), target.c_str(), 0, true), 0x80070057u);
    EXPECT_EQ(SaveXmlTree(*tree, "", 0, true), 0x80070057u);
    EXPECT_EQ(Load(target), "old");
    EXPECT_NE(SaveXmlTree(*tree, At("no/such/folder.xml").c_str(), 0, true), 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{"doc.xml"});
}

TEST_F(XmlFileParseTest, SaveSurvivesKillsAndAFullDisk) {
    auto tree = E("doc", V("v", std::string(20000, 'x')));
    // The helper supplies the path, and only a result of 0 counts as saved.
    fwtest::ExpectSaveSurvivesFaults(
        [&](const std::string& path) { return SaveXmlTree(*tree, path.c_str(), 5, true) == 0u; }, "doc.xml");
}

}  // namespace
