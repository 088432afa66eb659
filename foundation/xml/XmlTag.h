// One record of the tree between the text of the XML dialect and the nodes: an element with its
// children, a value with its text, or (written only) a processing instruction or a comment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace foundation {

class CXmlTag {
public:
    enum Kind : uint32_t { kElement = 0, kValue = 1, kInstruction = 2, kComment = 3 };

    CXmlTag() = default;
    CXmlTag(Kind kind, std::string name, std::string text = std::string())
        : m_name(std::move(name)), m_text(std::move(text)), m_kind(kind) {}
    CXmlTag(const CXmlTag&) = delete;
    CXmlTag& operator=(const CXmlTag&) = delete;
    // The children go from the last to the first.
    ~CXmlTag();

    const std::string& Name() const { return m_name; }
    const std::string& Text() const { return m_text; }
    Kind GetKind() const { return m_kind; }
    const std::vector<std::unique_ptr<CXmlTag>>& Children() const { return m_children; }

    std::string& MutableName() { return m_name; }
    std::string& MutableText() { return m_text; }
    // Appends a child (elements only hold children) and returns it.
    CXmlTag* Append(std::unique_ptr<CXmlTag> child);
    // Takes the child at index out of the list.
    std::unique_ptr<CXmlTag> Detach(size_t index);

private:
    std::string m_name;
    std::string m_text;
    Kind m_kind = kElement;
    std::vector<std::unique_ptr<CXmlTag>> m_children;
};

// Whether two trees hold the same names, kinds, texts and children in the same order.
bool SameXmlTree(const CXmlTag& a, const CXmlTag& b);

}  // namespace foundation
