// A node of an XML document: an element (a name and an ordered list of children) or a value node (a
// name and a text). A node holds one reference on each child; parent pointers are not counted, and
// a node that goes away clears the parent pointer of every node that names it, so a node never
// points at a parent that is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/UnknownRefImpl.h"
#include "foundation/xml/QVXmlFile.h"
#include "foundation/xml/XmlTag.h"

namespace foundation {

class CXmlNode : public CUnknownRefImpl, public IQVXmlNode {
public:
    // A new detached node with one reference (the caller's); null when no memory is left. A text
    // (even an empty one) makes a value node, none an element.
    static CXmlNode* Create(const char* name, const char* text);
    // The nodes of a record tree (elements and values).
    static CXmlNode* FromTag(const CXmlTag& tag);
    // The node object behind an interface of this library, with one added reference; null (and
    // the query's failure in *result) for anything else.
    static CXmlNode* FromInterface(IUnknown* node, uint32_t* result);

    // The records of this node's tree.
    std::unique_ptr<CXmlTag> ToTag() const;
    // The node the path selects from here, or null.
    CXmlNode* Select(const char* path);
    const std::string& Name() const { return m_name; }

    uint32_t QueryInterface(const GUID& riid, void** out) override;
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }

    uint32_t GetType(uint32_t* kind) override;
    uint32_t GetName(char* buffer, uint32_t* length) override;
    uint32_t SetName(const char* name) override;
    uint32_t GetPath(char* buffer, uint32_t* length) override;
    uint32_t GetParent(IQVXmlNode** out) override;
    uint32_t SetParent(IQVXmlNode* parent) override;
    uint32_t GetChildCount(uint32_t* count) override;
    uint32_t GetChild(uint32_t index, IQVXmlNode** out) override;
    uint32_t FindChild(uint32_t* index, const char* name, IQVXmlNode** out) override;
    uint32_t InsertChild(uint32_t index, const char* name, const char* text, IQVXmlNode** out) override;
    uint32_t InsertChildNode(uint32_t index, IQVXmlNode* node) override;
    uint32_t RemoveChildAt(uint32_t index) override;
    uint32_t RemoveChild(IQVXmlNode* node) override;
    uint32_t RemoveChildrenByName(const char* name, uint32_t* removed) override;
    uint32_t RemoveAllChildren() override;
    uint32_t SelectNode(const char* path, IQVXmlNode** out) override;
    uint32_t HasNode(const char* path, int* exists) override;
    uint32_t CreateNodePath(const char* path) override;
    uint32_t WriteToStream(IStreamOut* stream) override;
    uint32_t LoadXmlString(const char* text) override;
    uint32_t GetXmlString(char* buffer, uint32_t* length) override;
    uint32_t Clone(IQVXmlNode** out) override;
    const char* GetNamePtr() override { return m_name.c_str(); }
    const char* GetTextPtr() override { return m_text.c_str(); }
    uint32_t GetText(char* buffer, uint32_t* length) override;
    uint32_t SetText(const char* text) override;
    uint32_t GetBinary(uint8_t* bytes, uint32_t* count) override;
    uint32_t SetBinary(const uint8_t* bytes, uint32_t count) override;

    uint32_t GetInt8(int8_t* out, int8_t defaultValue) override;
    uint32_t GetInt16(int16_t* out, int16_t defaultValue) override;
    uint32_t GetInt32(int32_t* out, int32_t defaultValue) override;
    uint32_t GetInt64(int64_t* out, int64_t defaultValue) override;
    uint32_t GetUInt8(uint8_t* out, uint8_t defaultValue) override;
    uint32_t GetUInt16(uint16_t* out, uint16_t defaultValue) override;
    uint32_t GetUInt32(uint32_t* out, uint32_t defaultValue) override;
    uint32_t GetUInt64(uint64_t* out, uint64_t defaultValue) override;
    uint32_t GetULong(uint32_t* out, uint32_t defaultValue) override;
    uint32_t GetHex64(uint64_t* out, uint64_t defaultValue) override;
    uint32_t GetFloat(float* out, float defaultValue) override;
    uint32_t GetDouble(double* out, double defaultValue) override;
    uint32_t GetDateTime(int64_t* out, int64_t defaultValue) override;
    uint32_t GetGuid(GUID* out, const GUID& defaultValue) override;

    uint32_t GetInt8Array(int8_t* values, uint32_t* count, int8_t defaultValue) override;
    uint32_t GetInt16Array(int16_t* values, uint32_t* count, int16_t defaultValue) override;
    uint32_t GetInt32Array(int32_t* values, uint32_t* count, int32_t defaultValue) override;
    uint32_t GetInt64Array(int64_t* values, uint32_t* count, int64_t defaultValue) override;
    uint32_t GetUInt8Array(uint8_t* values, uint32_t* count, uint8_t defaultValue) override;
    uint32_t GetUInt16Array(uint16_t* values, uint32_t* count, uint16_t defaultValue) override;
    uint32_t GetUInt32Array(uint32_t* values, uint32_t* count, uint32_t defaultValue) override;
    uint32_t GetUInt64Array(uint64_t* values, uint32_t* count, uint64_t defaultValue) override;
    uint32_t GetULongArray(uint32_t* values, uint32_t* count, uint32_t defaultValue) override;
    uint32_t GetHex64Array(uint64_t* values, uint32_t* count, uint64_t defaultValue) override;
    uint32_t GetFloatArray(float* values, uint32_t* count, float defaultValue) override;
    uint32_t GetDoubleArray(double* values, uint32_t* count, double defaultValue) override;
    uint32_t GetGuidArray(GUID* values, uint32_t* count) override;

    uint32_t SetInt8(int8_t value, int hex) override;
    uint32_t SetInt16(int16_t value, int hex) override;
    uint32_t SetInt32(int32_t value, int hex) override;
    uint32_t SetInt64(int64_t value) override;
    uint32_t SetUInt8(uint8_t value, int hex) override;
    uint32_t SetUInt16(uint16_t value, int hex) override;
    uint32_t SetUInt32(uint32_t value, int hex) override;
    uint32_t SetUInt64(uint64_t value) override;
    uint32_t SetULong(uint32_t value, int hex) override;
    uint32_t SetHex64(uint64_t value) override;
    uint32_t SetFloat(float value) override;
    uint32_t SetDouble(double value) override;
    uint32_t SetDateTime(int64_t time, uint32_t mask) override;
    uint32_t SetGuid(const GUID& value) override;

    uint32_t SetInt8Array(const int8_t* values, uint32_t count, int hex) override;
    uint32_t SetInt16Array(const int16_t* values, uint32_t count, int hex) override;
    uint32_t SetInt32Array(const int32_t* values, uint32_t count, int hex) override;
    uint32_t SetInt64Array(const int64_t* values, uint32_t count) override;
    uint32_t SetUInt8Array(const uint8_t* values, uint32_t count, int hex) override;
    uint32_t SetUInt16Array(const uint16_t* values, uint32_t count, int hex) override;
    uint32_t SetUInt32Array(const uint32_t* values, uint32_t count, int hex) override;
    uint32_t SetUInt64Array(const uint64_t* values, uint32_t count) override;
    uint32_t SetULongArray(const uint32_t* values, uint32_t count, int hex) override;
    uint32_t SetHex64Array(const uint64_t* values, uint32_t count) override;
    uint32_t SetFloatArray(const float* values, uint32_t count) override;
    uint32_t SetDoubleArray(const double* values, uint32_t count) override;
    uint32_t SetGuidArray(const GUID* values, uint32_t count) override;

private:
    CXmlNode(std::string name, std::string text, uint32_t kind);
    ~CXmlNode() override;

    // Points this node at parent (or none), keeping the parents' lists of who names them.
    void LinkParent(CXmlNode* parent);
    bool IsAncestorOf(const CXmlNode* node) const;
    void AppendChildrenFrom(const CXmlTag& tag);
    CXmlNode* CopyTree() const;
    uint32_t NeedValue() const;
    uint32_t NeedElement() const;
    uint32_t ReplaceText(std::string text);

    template <typename Codec, typename T>
    uint32_t GetOne(T* out, T defaultValue);
    template <typename Codec, typename T>
    uint32_t GetMany(T* values, uint32_t* count, T defaultValue);
    template <typename Codec, typename T>
    uint32_t SetOne(T value, bool hex);
    template <typename Codec, typename T>
    uint32_t SetMany(const T* values, uint32_t count, bool hex);

    std::string m_name;
    std::string m_text;
    CXmlNode* m_parent = nullptr;
    uint32_t m_kind = kXmlElement;
    std::vector<CXmlNode*> m_children;  // counted
    std::vector<CXmlNode*> m_namedBy;   // every node whose parent pointer is this node
};

// A detached element named name (empty allowed).
uint32_t CreateXmlElement(const char* name, IQVXmlNode** out);
// A node holding the top element of the text.
uint32_t CreateXmlNodeFromString(const char* text, IQVXmlNode** out);

}  // namespace foundation
