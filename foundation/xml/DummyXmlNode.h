// The process-wide null node: every operation fails with 0x80004005 (the two text pointers are
// empty texts), and counting references changes nothing. Callers that want a node to hold on to
// when there is none use it in place of a null pointer.
#pragma once

#include <cstdint>

#include "foundation/runtime/UnknownNoRefImpl.h"
#include "foundation/xml/QVXmlFile.h"

namespace foundation {

// None of the failing overrides names its parameters, so none can write through them. Output
// variables keep what the caller put there, which makes the result code the only sign of failure
// and leaves an uninitialised variable unreadable after the call. The class has no fields of its
// own, so one instance can stand in at many places without one user seeing another's calls.
class CDummyXmlNode : public CUnknownNoRefImpl, public IQVXmlNode {
public:
    // The one instance, made on first request and kept until exit.
    static CDummyXmlNode* Instance();

    // Offers IID_IQVXmlNode as the default interface. IID_CXmlNodeIdentity, the id for node
    // objects of the library itself, is not handed to the helper.
    uint32_t QueryInterface(const GUID& riid, void** out) override;
    // Both counting calls go to the base, so code that holds an IQVXmlNode can pair AddRef and
    // Release here as on a counted node and needs no special case.
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }

    // The kind stays unset: a caller that starts with 0 and ignores the result would take this
    // node for an element, because kXmlElement is 0.
    uint32_t GetType(uint32_t*) override { return kQVResultUnspecified; }
    uint32_t GetName(char*, uint32_t*) override { return kQVResultUnspecified; }
    uint32_t SetName(const char*) override { return kQVResultUnspecified; }
    uint32_t GetPath(char*, uint32_t*) override { return kQVResultUnspecified; }
    // The out pointer is not cleared. A caller that tests the pointer and not the result must set
    // it to null before the call; the same holds for GetChild, FindChild, InsertChild, SelectNode
    // and Clone.
    uint32_t GetParent(IQVXmlNode**) override { return kQVResultUnspecified; }
    uint32_t SetParent(IQVXmlNode*) override { return kQVResultUnspecified; }
    // No zero is stored, so a loop over the children needs the result checked or its count preset
    // to 0.
    uint32_t GetChildCount(uint32_t*) override { return kQVResultUnspecified; }
    uint32_t GetChild(uint32_t, IQVXmlNode**) override { return kQVResultUnspecified; }
    uint32_t FindChild(uint32_t*, const char*, IQVXmlNode**) override { return kQVResultUnspecified; }
    uint32_t InsertChild(uint32_t, const char*, const char*, IQVXmlNode**) override {
        return kQVResultUnspecified;
    }
    uint32_t InsertChildNode(uint32_t, IQVXmlNode*) override { return kQVResultUnspecified; }
    uint32_t RemoveChildAt(uint32_t) override { return kQVResultUnspecified; }
    uint32_t RemoveChild(IQVXmlNode*) override { return kQVResultUnspecified; }
    // The removed count is not set to 0 either, although nothing is removed.
    uint32_t RemoveChildrenByName(const char*, uint32_t*) override { return kQVResultUnspecified; }
    uint32_t RemoveAllChildren() override { return kQVResultUnspecified; }
    uint32_t SelectNode(const char*, IQVXmlNode**) override { return kQVResultUnspecified; }
    // Absence shows as a failed call and not as a flag of 0, so code that reads only the flag sees
    // its own old value.
    uint32_t HasNode(const char*, int*) override { return kQVResultUnspecified; }
    uint32_t CreateNodePath(const char*) override { return kQVResultUnspecified; }
    uint32_t WriteToStream(IStreamOut*) override { return kQVResultUnspecified; }
    uint32_t LoadXmlString(const char*) override { return kQVResultUnspecified; }
    uint32_t GetXmlString(char*, uint32_t*) override { return kQVResultUnspecified; }
    uint32_t Clone(IQVXmlNode**) override { return kQVResultUnspecified; }
    // Returns a string literal, which is never null and lives as long as the program, so the
    // pointer can be kept and must not be freed. There is no result code to check here.
    const char* GetNamePtr() override { return ""; }
    const char* GetTextPtr() override { return ""; }
    // Fails where GetTextPtr succeeds, and leaves the length alone; a caller that asks for the
    // size first and then allocates must stop at the first result.
    uint32_t GetText(char*, uint32_t*) override { return kQVResultUnspecified; }
    uint32_t SetText(const char*) override { return kQVResultUnspecified; }
    uint32_t GetBinary(uint8_t*, uint32_t*) override { return kQVResultUnspecified; }
    uint32_t SetBinary(const uint8_t*, uint32_t) override { return kQVResultUnspecified; }
    // The default is not delivered. GetInt32(&v, 5) with v at 9 returns kQVResultUnspecified and
    // leaves v at 9, whereas a node with an empty text gives 5 by the interface's rule. The same
    // goes for the other typed getters.
    uint32_t GetInt8(int8_t*, int8_t) override { return kQVResultUnspecified; }
    uint32_t GetInt16(int16_t*, int16_t) override { return kQVResultUnspecified; }
    uint32_t GetInt32(int32_t*, int32_t) override { return kQVResultUnspecified; }
    uint32_t GetInt64(int64_t*, int64_t) override { return kQVResultUnspecified; }
    uint32_t GetUInt8(uint8_t*, uint8_t) override { return kQVResultUnspecified; }
    uint32_t GetUInt16(uint16_t*, uint16_t) override { return kQVResultUnspecified; }
    uint32_t GetUInt32(uint32_t*, uint32_t) override { return kQVResultUnspecified; }
    uint32_t GetUInt64(uint64_t*, uint64_t) override { return kQVResultUnspecified; }
    uint32_t GetULong(uint32_t*, uint32_t) override { return kQVResultUnspecified; }
    uint32_t GetHex64(uint64_t*, uint64_t) override { return kQVResultUnspecified; }
    uint32_t GetFloat(float*, float) override { return kQVResultUnspecified; }
    uint32_t GetDouble(double*, double) override { return kQVResultUnspecified; }
    uint32_t GetDateTime(int64_t*, int64_t) override { return kQVResultUnspecified; }
    uint32_t GetGuid(GUID*, const GUID&) override { return kQVResultUnspecified; }
    // Neither the count nor the entries change: a count of 8 on entry still reads 8 afterwards,
    // though no value was stored.
    uint32_t GetInt8Array(int8_t*, uint32_t*, int8_t) override { return kQVResultUnspecified; }
    uint32_t GetInt16Array(int16_t*, uint32_t*, int16_t) override { return kQVResultUnspecified; }
    uint32_t GetInt32Array(int32_t*, uint32_t*, int32_t) override { return kQVResultUnspecified; }
    uint32_t GetInt64Array(int64_t*, uint32_t*, int64_t) override { return kQVResultUnspecified; }
    uint32_t GetUInt8Array(uint8_t*, uint32_t*, uint8_t) override { return kQVResultUnspecified; }
    uint32_t GetUInt16Array(uint16_t*, uint32_t*, uint16_t) override { return kQVResultUnspecified; }
    uint32_t GetUInt32Array(uint32_t*, uint32_t*, uint32_t) override { return kQVResultUnspecified; }
    uint32_t GetUInt64Array(uint64_t*, uint32_t*, uint64_t) override { return kQVResultUnspecified; }
    uint32_t GetULongArray(uint32_t*, uint32_t*, uint32_t) override { return kQVResultUnspecified; }
    uint32_t GetHex64Array(uint64_t*, uint32_t*, uint64_t) override { return kQVResultUnspecified; }
    uint32_t GetFloatArray(float*, uint32_t*, float) override { return kQVResultUnspecified; }
    uint32_t GetDoubleArray(double*, uint32_t*, double) override { return kQVResultUnspecified; }
    uint32_t GetGuidArray(GUID*, uint32_t*) override { return kQVResultUnspecified; }
    // Setters drop the value and report failure, so a later getter cannot return it.
    uint32_t SetInt8(int8_t, int) override { return kQVResultUnspecified; }
    uint32_t SetInt16(int16_t, int) override { return kQVResultUnspecified; }
    uint32_t SetInt32(int32_t, int) override { return kQVResultUnspecified; }
    uint32_t SetInt64(int64_t) override { return kQVResultUnspecified; }
    uint32_t SetUInt8(uint8_t, int) override { return kQVResultUnspecified; }
    uint32_t SetUInt16(uint16_t, int) override { return kQVResultUnspecified; }
    uint32_t SetUInt32(uint32_t, int) override { return kQVResultUnspecified; }
    uint32_t SetUInt64(uint64_t) override { return kQVResultUnspecified; }
    uint32_t SetULong(uint32_t, int) override { return kQVResultUnspecified; }
    uint32_t SetHex64(uint64_t) override { return kQVResultUnspecified; }
    uint32_t SetFloat(float) override { return kQVResultUnspecified; }
    uint32_t SetDouble(double) override { return kQVResultUnspecified; }
    uint32_t SetDateTime(int64_t, uint32_t) override { return kQVResultUnspecified; }
    uint32_t SetGuid(const GUID&) override { return kQVResultUnspecified; }
    uint32_t SetInt8Array(const int8_t*, uint32_t, int) override { return kQVResultUnspecified; }
    uint32_t SetInt16Array(const int16_t*, uint32_t, int) override { return kQVResultUnspecified; }
    uint32_t SetInt32Array(const int32_t*, uint32_t, int) override { return kQVResultUnspecified; }
    uint32_t SetInt64Array(const int64_t*, uint32_t) override { return kQVResultUnspecified; }
    uint32_t SetUInt8Array(const uint8_t*, uint32_t, int) override { return kQVResultUnspecified; }
    uint32_t SetUInt16Array(const uint16_t*, uint32_t, int) override { return kQVResultUnspecified; }
    uint32_t SetUInt32Array(const uint32_t*, uint32_t, int) override { return kQVResultUnspecified; }
    uint32_t SetUInt64Array(const uint64_t*, uint32_t) override { return kQVResultUnspecified; }
    uint32_t SetULongArray(const uint32_t*, uint32_t, int) override { return kQVResultUnspecified; }
    uint32_t SetHex64Array(const uint64_t*, uint32_t) override { return kQVResultUnspecified; }
    uint32_t SetFloatArray(const float*, uint32_t) override { return kQVResultUnspecified; }
    uint32_t SetDoubleArray(const double*, uint32_t) override { return kQVResultUnspecified; }
    uint32_t SetGuidArray(const GUID*, uint32_t) override { return kQVResultUnspecified; }

private:
    // Private so that code outside the class cannot make a second one and has to go through
    // Instance.
    CDummyXmlNode() = default;
};

// The null node (no reference is added; none is needed).
IQVXmlNode* GetDummyXmlNode();

}  // namespace foundation
