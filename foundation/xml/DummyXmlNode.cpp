/*
 * Makes the shared null node on first use and gives it out as an IQVXmlNode; the failing
 * operations themselves are answered inline in the class.
 */
#include "foundation/xml/DummyXmlNode.h"

#include "foundation/runtime/ErrorInfo.h"

namespace foundation {

CDummyXmlNode* CDummyXmlNode::Instance() {
    static CDummyXmlNode* const instance = new CDummyXmlNode;  // kept until exit
    return instance;
}

uint32_t CDummyXmlNode::QueryInterface(const GUID& riid, void** out) {
    return QueryDefaultInterface(static_cast<IQVXmlNode*>(this), IID_IQVXmlNode, riid, out);
}

IQVXmlNode* GetDummyXmlNode() {
    return CDummyXmlNode::Instance();
}

}  // namespace foundation
