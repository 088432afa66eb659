// An XML document of the foundation's dialect: loads a file (deciphered on the way when it is
// enciphered), owns one root node and saves it again through the safe-replace save.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/runtime/UnknownRefImpl.h"
#include "foundation/xml/QVXmlFile.h"

namespace foundation {

class CXmlNode;

class CXmlFile : public CUnknownRefImpl, public IQVXmlFile {
public:
    // A new empty document with one reference (the caller's); null when no memory is left.
    static CXmlFile* Create();

    uint32_t QueryInterface(const GUID& riid, void** out) override;
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }

    uint32_t Load(const char* path) override;
    uint32_t Save() override;
    uint32_t SaveAs(const char* path) override;
    uint32_t SaveTo(const char* path, uint32_t encoding) override;
    uint32_t Close() override;
    uint32_t GetRoot(IQVXmlNode** out) override;
    uint32_t SelectNode(const char* path, IQVXmlNode** out) override;
    uint32_t WriteToStream(IStreamOut* stream) override;

    // Makes root (one reference taken over) the document's root.
    void SetRoot(CXmlNode* root);

private:
    CXmlFile() = default;
    ~CXmlFile() override;

    std::string m_path;
    CXmlNode* m_root = nullptr;
};

// A document loaded from path; on failure nothing is handed out and the load's result returned.
uint32_t OpenXmlFile(const char* path, IQVXmlFile** out);
// A document whose root is a new element named rootName (0x8007000E also for an empty name).
uint32_t CreateXmlFile(const char* rootName, IQVXmlFile** out);

}  // namespace foundation
