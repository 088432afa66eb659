/*
 * Keeps the records of an XML tree in owning pointers and compares two trees by recursion.
 */
#include "foundation/xml/XmlTag.h"

namespace foundation {

CXmlTag::~CXmlTag() {
    while (!m_children.empty()) {
        m_children.pop_back();
    }
}

CXmlTag* CXmlTag::Append(std::unique_ptr<CXmlTag> child) {
    m_children.push_back(std::move(child));
    // The record lives on the heap, so this pointer survives later growth of the list.
    return m_children.back().get();
}

std::unique_ptr<CXmlTag> CXmlTag::Detach(size_t index) {
    std::unique_ptr<CXmlTag> child = std::move(m_children.at(index));
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    return child;
}

bool SameXmlTree(const CXmlTag& a, const CXmlTag& b) {
    // The child counts must match before the loop, which indexes both lists with one i.
    if (a.GetKind() != b.GetKind() || a.Name() != b.Name() || a.Text() != b.Text() ||
        a.Children().size() != b.Children().size()) {
        return false;
    }
    for (size_t i = 0; i < a.Children().size(); ++i) {
        if (!SameXmlTree(*a.Children()[i], *b.Children()[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace foundation
