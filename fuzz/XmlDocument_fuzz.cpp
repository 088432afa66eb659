// Fuzz harness of the XML reader. Every input either fails cleanly or gives a tree that the writer
// writes and the reader reads back as the same tree; the node objects built from the text write the
// same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/xml/QVXmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "foundation/xml/XmlTag.h"
#include "foundation/xml/XmlTagParser.h"
#include "foundation/xml/XmlTagWriter.h"
#include "fuzz/FuzzSupport.h"

std::vector<std::string> fwfuzz::Seeds() {
    return {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- settings -->\n<root>\n\tname=\"Fusewright\"\n"
        "\tcount=\"3\"\n\t<child>\n\t\tx='say \"hi\"' y = \"it's\"\n\t</child>\n</root>\n",
        "<a>x=\"one \" \\ \r\n   \"two\"\n</a>",
        "<a>  long\tname  =\"v\", z=\"C:\\dir\\q\";\t<b>\n</b>\n<c/>\n</a>",
        "<a><b><c>v=\"1\"</c></b></a>",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace foundation;
    // The reader takes a NUL-terminated text: what follows a NUL is not read.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<CXmlTag> first = ParseXmlString(text.c_str());
    if (first == nullptr) {
        return 0;
    }
    std::string written;
    if (WriteXmlTreeToString(*first, written, 5, true) != kQVResultOk) {
        std::abort();  // every tree the reader makes can be written
    }
    const std::unique_ptr<CXmlTag> second = ParseXmlString(written.c_str());
    if (second == nullptr || !SameXmlTree(*first, *second)) {
        std::abort();
    }

    IQVXmlNode* node = nullptr;
    if (CreateXmlNodeFromString(text.c_str(), &node) != kQVResultOk) {
        std::abort();
    }
    uint32_t length = 0;
    std::string again;
    if (node->GetXmlString(nullptr, &length) == kQVResultOk && length != 0) {
        again.resize(length);
        node->GetXmlString(again.data(), &length);
        again.resize(length);
    }
    node->Release();
    std::string plain;
    WriteXmlTreeToString(*first, plain, 0, false);
    if (plain != again) {
        std::abort();
    }
    return 0;
}
