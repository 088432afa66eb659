/*
 * Checks the document object over real files in a test folder: opening, selecting nodes, changing
 * a value, saving in several encodings, and the state after failures. The first test follows one
 * document from disk to disk and compares the saved bytes, then reads each encoded copy back. The
 * second uses one object step by step, so its order matters: the failed load in the middle is what
 * makes the later calls report a closed document.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/xml/QVXmlFile.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/tests/XmlTestSupport.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

using namespace foundation;
using namespace xml_test;

constexpr uint32_t kInvalid = 0x80070057;

class XmlFileTest : public ::testing::Test {
protected:
    std::string At(const std::string& name) const { return folder_ / name; }
    static void Store(const std::string& path, const std::string& bytes) { fwtest::WriteFile(path, bytes); }
    // A file that cannot be read becomes a marker text, so a comparison fails with a readable
    // difference.
    static std::string Load(const std::string& path) { return fwtest::ReadFile(path).value_or("(missing)"); }

    fwtest::TestFolder folder_{"xml-file"};
};

TEST_F(XmlFileTest, LoadsSelectsAndSavesADocument) {
    Store(At("doc.xml"),
          "<?xml version=\"1.0\"?>\r\n<Series>\r\n\t<Body>\r\n\t\tName=\"ZT100\"\r\n\t\tPins=\"0x14\"\r\n"
          "\t</Body>\r\n</Series>\r\n");
    Held<IQVXmlFile> doc;
    ASSERT_EQ(OpenXmlFile(At("doc.xml").c_str(), doc.out()), 0u);
    // A path starts at the top element, given by its name or by ".", "$" or ":", with either slash
    // as separator. The top name alone finds nothing, and neither does a path with a leading
    // separator.
    const struct {
        const char* path;
        uint32_t result;
    } cases[] = {
        {"Series", 0xA00104B1}, {".\\Body", 0},
        {"$/Body/Name", 0},     {":\\Body\\Pins", 0},
        {"Series\\Body", 0},    {"Other\\Body", 0xA00104B1},
        {"\\Body", 0xA00104B1}, {".\\Nothing", 0xA00104B1},
    };
    for (const auto& c : cases) {
        Held<IQVXmlNode> node;
        EXPECT_EQ(doc->SelectNode(c.path, node.out()), c.result) << c.path;
        // A failed selection must leave the out pointer null as well as return the code.
        EXPECT_EQ(node.get() != nullptr, c.result == 0) << c.path;
    }
    Held<IQVXmlNode> pins;
    ASSERT_EQ(doc->SelectNode(".\\Body\\Pins", pins.out()), 0u);
    uint8_t count = 0;
    EXPECT_EQ(pins->GetUInt8(&count, 0), 0u);
    // The stored text is 0x14, and its prefix makes it hexadecimal: 1 * 16 + 4 = 20.
    EXPECT_EQ(count, 20);

    // Saved in place with the default declaration, the changed value included.
    EXPECT_EQ(pins->SetUInt8(21, 0), 0u);
    EXPECT_EQ(doc->Save(), 0u);
    EXPECT_EQ(Load(At("doc.xml")), Lines("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>|<Series>|\t<Body>|"
                                         "\t\tName=\"ZT100\"|\t\tPins=\"21\"|\t</Body>|</Series>|"));
    // In every encoding with a text encoder the document reads back the same.
    for (const uint32_t encoding : {1u, 2u, 3u, 5u}) {
        const std::string copy = At("copy" + std::to_string(encoding) + ".xml");
        ASSERT_EQ(doc->SaveTo(copy.c_str(), encoding), 0u);
        // A fresh object for each copy, so the text compared below comes from the file and not
        // from the tree in memory.
        Held<IQVXmlFile> again;
        ASSERT_EQ(OpenXmlFile(copy.c_str(), again.out()), 0u) << encoding;
        Held<IQVXmlNode> root;
        ASSERT_EQ(again->GetRoot(root.out()), 0u);
        char text[256];
        uint32_t length = sizeof(text);
        ASSERT_EQ(root->GetXmlString(text, &length), 0u);
        EXPECT_EQ(std::string(text),
                  Lines("<Series>|\t<Body>|\t\tName=\"ZT100\"|\t\tPins=\"21\"|\t</Body>|</Series>|"));
    }
    EXPECT_EQ(doc->SaveAs(At("as.xml").c_str()), 0u);
    EXPECT_TRUE(std::filesystem::exists(At("as.xml")));
    EXPECT_EQ(doc->Save(), 0u) << "SaveAs keeps the remembered path";
}

TEST_F(XmlFileTest, FailuresLeaveTheDocumentClosed) {
    Held<IQVXmlFile> doc;
    // A document made in memory has a top element but no path, so Save has nowhere to write.
    ASSERT_EQ(CreateXmlFile("root", doc.out()), 0u);
    EXPECT_EQ(doc->Save(), kInvalid) << "no path yet";
    EXPECT_EQ(doc->Load(At("missing.xml").c_str()), 0xA0010516u);
    EXPECT_EQ(Description(), "The XML file '" + At("missing.xml") + "' is not exist!");
    EXPECT_EQ(Source(), "(unset)");

    // A value line with no element around it is no document. The failed load also drops the top
    // element made at the start, so the calls that need one now give 0xA00104B5 and GetRoot hands
    // out null.
    Store(At("values.xml"), "a=\"1\"\r\n");
    EXPECT_EQ(doc->Load(At("values.xml").c_str()), 0xA00104B4u);
    Held<IQVXmlNode> root;
    EXPECT_EQ(doc->GetRoot(root.out()), 0xA00104B5u);
    EXPECT_EQ(root.get(), nullptr);
    EXPECT_EQ(doc->SelectNode(".\\a", nullptr), 0xA00104B5u);
    EXPECT_EQ(doc->SaveTo(At("x.xml").c_str(), 0), 0xA00104B5u);
    EXPECT_EQ(doc->Load(""), kInvalid);

    Held<IQVXmlFile> none;
    EXPECT_EQ(OpenXmlFile(At("values.xml").c_str(), none.out()), 0xA00104B4u);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(OpenXmlFile("", none.out()), kInvalid);
    EXPECT_EQ(CreateXmlFile("", none.out()), 0x8007000Eu);

    void* out = nullptr;
    // A successful query hands out a reference that has to be released; the refused one after it
    // gives none.
    EXPECT_EQ(doc->QueryInterface(IID_IQVXmlFile, &out), 0u);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(doc->QueryInterface(IID_IQVXmlNode, &out), 0x80004002u);
}

}  // namespace
