/*
 * Keeps an XML tree in memory between a file and its callers: loading parses the file to tags and
 * converts them to nodes, and saving turns the nodes back to tags and writes them. The document
 * holds one counted reference to the root and the path it was loaded from, and reading or saving
 * the tree needs a root. Two free functions make a document, one by loading a file and the other
 * around a new, named root.
 */
#include "foundation/xml/XmlFile.h"

#include <cstring>
#include <memory>
#include <new>

#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/runtime/RuntimePaths.h"
#include "foundation/xml/XmlNode.h"
#include "foundation/xml/XmlTagParser.h"
#include "foundation/xml/XmlTagWriter.h"

namespace foundation {

namespace {

uint32_t InvalidArg() {
    SetThreadLastError(kQVResultInvalidArg);
    return kQVResultInvalidArg;
}

}  // namespace

CXmlFile* CXmlFile::Create() {
    return new (std::nothrow) CXmlFile;
}

CXmlFile::~CXmlFile() {
    Close();
}

// Takes over the caller's reference to root without adding one; a caller that goes on using the
// node needs a reference of its own. Null only drops the old root.
void CXmlFile::SetRoot(CXmlNode* root) {
    if (m_root != nullptr) {
        m_root->Release();
    }
    m_root = root;
}

uint32_t CXmlFile::QueryInterface(const GUID& riid, void** out) {
    return QueryDefaultInterface(static_cast<IQVXmlFile*>(this), IID_IQVXmlFile, riid, out);
}

uint32_t CXmlFile::Load(const char* path) {
    if (path == nullptr || *path == '\0') {
        return InvalidArg();
    }
    if (!rt::PathExists(path)) {
        SetErrorInfoFormat(nullptr, "The XML file '%s' is not exist!", path);
        return kQVResultXmlFileMissing;
    }
    // Comes after the path checks, so a missing file leaves the current document as it was. From
    // here on a failure leaves the object with no root and no path.
    Close();
    std::unique_ptr<CXmlTag> top = ParseXmlFile(path);
    if (top == nullptr) {
        // The parser signals failure by null and leaves the cause in the thread's last error. If
        // that is 0, a general failure code takes its place, so the caller does not get 0 for a
        // failed load.
        const uint32_t error = GetThreadLastError();
        return error != 0 ? error : kQVResultUnspecified;
    }
    CXmlNode* root = nullptr;
    try {
        root = CXmlNode::FromTag(*top);
        if (root != nullptr) {
            m_path = path;
        }
    } catch (const std::bad_alloc&) {
        root = nullptr;
    }
    if (root == nullptr) {
        m_path.clear();
        return kQVResultOutOfMemory;
    }
    SetRoot(root);
    return kQVResultOk;
}

uint32_t CXmlFile::Save() {
    if (m_path.empty()) {
        return InvalidArg();
    }
    if (m_root == nullptr) {
        return kQVResultXmlNoRoot;
    }
    return SaveTo(m_path.c_str(), 0);
}

uint32_t CXmlFile::SaveAs(const char* path) {
    return SaveTo(path, 0);
}

uint32_t CXmlFile::SaveTo(const char* path, uint32_t encoding) {
    if (path == nullptr || *path == '\0') {
        return InvalidArg();
    }
    if (m_root == nullptr) {
        return kQVResultXmlNoRoot;
    }
    try {
        return SaveXmlTree(*m_root->ToTag(), path, encoding, true);
    } catch (const std::bad_alloc&) {
        return kQVResultOutOfMemory;
    }
}

uint32_t CXmlFile::Close() {
    SetRoot(nullptr);
    m_path.clear();
    return kQVResultOk;
}

uint32_t CXmlFile::GetRoot(IQVXmlNode** out) {
    if (out == nullptr) {
        return InvalidArg();
    }
    *out = m_root;
    if (m_root == nullptr) {
        return kQVResultXmlNoRoot;
    }
    m_root->AddRef();
    return kQVResultOk;
}

// "$\a\b", ":\a", ".\a" or "<root name>\a": the first component names the root, the rest is
// selected from it.
uint32_t CXmlFile::SelectNode(const char* path, IQVXmlNode** out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (path == nullptr) {
        return InvalidArg();
    }
    if (m_root == nullptr) {
        return kQVResultXmlNoRoot;
    }
    // A backslash anywhere wins over a slash: "a/b\c" is split at the backslash and gives "a/b" as
    // the first component, which does not match a root named "a". A slash separates only in paths
    // without a backslash.
    const char* separator = std::strchr(path, '\\');
    if (separator == nullptr) {
        separator = std::strchr(path, '/');
    }
    // "$" alone does not select the root, and a path that starts with its separator has no root
    // component; both count as not found.
    if (separator == nullptr || separator == path) {
        return kQVResultXmlPathNotFound;
    }
    const std::string first(path, separator);
    if (first != "$" && first != ":" && first != "." && first != m_root->Name()) {
        return kQVResultXmlPathNotFound;
    }
    return m_root->SelectNode(separator + 1, out);
}

uint32_t CXmlFile::WriteToStream(IStreamOut* stream) {
    if (stream == nullptr) {
        return InvalidArg();
    }
    if (m_root == nullptr) {
        return kQVResultXmlNoRoot;
    }
    return m_root->WriteToStream(stream);
}

uint32_t OpenXmlFile(const char* path, IQVXmlFile** out) {
    if (path == nullptr || *path == '\0' || out == nullptr) {
        return InvalidArg();
    }
    *out = nullptr;
    CXmlFile* file = CXmlFile::Create();
    if (file == nullptr) {
        return kQVResultOutOfMemory;
    }
    const uint32_t result = file->Load(path);
    if (result != kQVResultOk) {
        file->Release();
        return result;
    }
    *out = file;
    return kQVResultOk;
}

uint32_t CreateXmlFile(const char* rootName, IQVXmlFile** out) {
    if (out == nullptr) {
        return InvalidArg();
    }
    *out = nullptr;
    if (rootName == nullptr || *rootName == '\0') {
        return kQVResultOutOfMemory;
    }
    CXmlFile* file = CXmlFile::Create();
    CXmlNode* root = CXmlNode::Create(rootName, nullptr);
    // Both objects are made before either is checked, so one may exist without the other and has
    // to be released here.
    if (file == nullptr || root == nullptr) {
        if (file != nullptr) {
            file->Release();
        }
        if (root != nullptr) {
            root->Release();
        }
        return kQVResultOutOfMemory;
    }
    // The document now owns the root's reference, so no Release follows.
    file->SetRoot(root);
    *out = file;
    return kQVResultOk;
}

}  // namespace foundation
