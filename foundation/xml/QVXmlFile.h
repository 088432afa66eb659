// The XML document and node interfaces of the foundation: a document loads a file of the
// foundation's XML dialect, owns one root node and saves it again; a node has a name, a text (value
// nodes) or children (elements), and typed accessors that read and write its text.
#pragma once

#include <cstdint>

#include "foundation/archive/QVFileArchive.h"
#include "foundation/runtime/Guid.h"
#include "foundation/runtime/ResultCodes.h"
#include "foundation/runtime/Unknown.h"

namespace foundation {

// {0B031DF0-AD75-409D-97B6-C25439561D64}
inline constexpr GUID IID_IQVXmlFile{
    0x0B031DF0, 0xAD75, 0x409D, {0x97, 0xB6, 0xC2, 0x54, 0x39, 0x56, 0x1D, 0x64}};
// {C4988C5B-BFF6-4083-B5B2-EA0F3AEBF999}
inline constexpr GUID IID_IQVXmlNode{
    0xC4988C5B, 0xBFF6, 0x4083, {0xB5, 0xB2, 0xEA, 0x0F, 0x3A, 0xEB, 0xF9, 0x99}};
// {4EE0F3C2-1671-4280-8524-9EA719683EA6}: a node object of this library itself.
inline constexpr GUID IID_CXmlNodeIdentity{
    0x4EE0F3C2, 0x1671, 0x4280, {0x85, 0x24, 0x9E, 0xA7, 0x19, 0x68, 0x3E, 0xA6}};

inline constexpr uint32_t kXmlElement = 0;
inline constexpr uint32_t kXmlValue = 1;

// Fields of the date-time setter's mask.
inline constexpr uint32_t kXmlDateYear = 1;
// Each field is one bit, so fields combine with OR: 1 | 2 | 4 = 7 selects the date and 16 | 32 |
// 64 = 112 the time. The value 8 between day and hour has no name here.
inline constexpr uint32_t kXmlDateMonth = 2;
inline constexpr uint32_t kXmlDateDay = 4;
inline constexpr uint32_t kXmlTimeHour = 16;
inline constexpr uint32_t kXmlTimeMinute = 32;
inline constexpr uint32_t kXmlTimeSecond = 64;

// Texts come out by the text-out convention (CopyTextOut). Invalid arguments give 0x80070057, an
// operation on the wrong kind of node 0xA00104B3, a path that selects nothing 0xA00104B1.
class IQVXmlNode : public IUnknown {
public:
    // The number behind each method is its position in the virtual table; 0 to 2 belong to
    // IUnknown. Code compiled against this interface calls by position, so adding, removing or
    // moving a method shifts those after it and breaks such callers until they are rebuilt.
    virtual uint32_t GetType(uint32_t* kind) = 0;                                         // 3
    virtual uint32_t GetName(char* buffer, uint32_t* length) = 0;                         // 4
    virtual uint32_t SetName(const char* name) = 0;                                       // 5
    virtual uint32_t GetPath(char* buffer, uint32_t* length) = 0;                         // 6
    virtual uint32_t GetParent(IQVXmlNode** out) = 0;                                     // 7
    virtual uint32_t SetParent(IQVXmlNode* parent) = 0;                                   // 8
    virtual uint32_t GetChildCount(uint32_t* count) = 0;                                  // 9
    virtual uint32_t GetChild(uint32_t index, IQVXmlNode** out) = 0;                      // 10
    virtual uint32_t FindChild(uint32_t* index, const char* name, IQVXmlNode** out) = 0;  // 11
    virtual uint32_t InsertChild(uint32_t index, const char* name, const char* text,
                                 IQVXmlNode** out) = 0;                              // 12
    virtual uint32_t InsertChildNode(uint32_t index, IQVXmlNode* node) = 0;          // 13
    virtual uint32_t RemoveChildAt(uint32_t index) = 0;                              // 14
    virtual uint32_t RemoveChild(IQVXmlNode* node) = 0;                              // 15
    virtual uint32_t RemoveChildrenByName(const char* name, uint32_t* removed) = 0;  // 16
    virtual uint32_t RemoveAllChildren() = 0;                                        // 17
    // The path is relative to this node. CXmlFile::SelectNode takes off the root component before
    // calling it, so "$\a\b" given to the document arrives here as "a\b".
    virtual uint32_t SelectNode(const char* path, IQVXmlNode** out) = 0;             // 18
    virtual uint32_t HasNode(const char* path, int* exists) = 0;                     // 19
    virtual uint32_t CreateNodePath(const char* path) = 0;                           // 20
    virtual uint32_t WriteToStream(IStreamOut* stream) = 0;                          // 21
    virtual uint32_t LoadXmlString(const char* text) = 0;                            // 22
    virtual uint32_t GetXmlString(char* buffer, uint32_t* length) = 0;               // 23
    virtual uint32_t Clone(IQVXmlNode** out) = 0;                                    // 24
    // This and GetTextPtr return a bare pointer, with no result code and no length, so a failure
    // cannot be reported through them as it can through GetName and GetText.
    virtual const char* GetNamePtr() = 0;                                            // 25
    virtual const char* GetTextPtr() = 0;                                            // 26
    virtual uint32_t GetText(char* buffer, uint32_t* length) = 0;                    // 27
    virtual uint32_t SetText(const char* text) = 0;                                  // 28
    virtual uint32_t GetBinary(uint8_t* bytes, uint32_t* count) = 0;                 // 29
    virtual uint32_t SetBinary(const uint8_t* bytes, uint32_t count) = 0;            // 30

    // Single getters: an empty text gives the default.
    virtual uint32_t GetInt8(int8_t* out, int8_t defaultValue) = 0;        // 31
    // The pointer type fixes the width written, so use the getter that matches the variable:
    // GetInt32 on the cast address of a 16-bit variable would write two bytes too many.
    virtual uint32_t GetInt16(int16_t* out, int16_t defaultValue) = 0;     // 32
    virtual uint32_t GetInt32(int32_t* out, int32_t defaultValue) = 0;     // 33
    virtual uint32_t GetInt64(int64_t* out, int64_t defaultValue) = 0;     // 34
    virtual uint32_t GetUInt8(uint8_t* out, uint8_t defaultValue) = 0;     // 35
    virtual uint32_t GetUInt16(uint16_t* out, uint16_t defaultValue) = 0;  // 36
    virtual uint32_t GetUInt32(uint32_t* out, uint32_t defaultValue) = 0;  // 37
    virtual uint32_t GetUInt64(uint64_t* out, uint64_t defaultValue) = 0;  // 38
    // Fixed at 32 bits through uint32_t. An unsigned long is 64 bits wide on 64-bit Linux, so the
    // address of such a variable cannot be passed there.
    virtual uint32_t GetULong(uint32_t* out, uint32_t defaultValue) = 0;   // 39
    // Shares its parameter types with GetUInt64, so the compiler does not notice when one is
    // called for the other.
    virtual uint32_t GetHex64(uint64_t* out, uint64_t defaultValue) = 0;   // 40
    virtual uint32_t GetFloat(float* out, float defaultValue) = 0;         // 41
    virtual uint32_t GetDouble(double* out, double defaultValue) = 0;      // 42
    // The result is one int64_t with no mask, so unlike the setter it has no way to tell which
    // date or time fields were present.
    virtual uint32_t GetDateTime(int64_t* out, int64_t defaultValue) = 0;  // 43
    virtual uint32_t GetGuid(GUID* out, const GUID& defaultValue) = 0;     // 44

    // Array getters: *count holds the room on entry and the number read on exit; the entries
    // behind those read receive the default.
    virtual uint32_t GetInt8Array(int8_t* values, uint32_t* count, int8_t defaultValue) = 0;        // 45
    // With room for 8, a default of -1 and a text of 3 values, *count comes back as 3 and entries
    // 3 to 7 hold -1. Since the call overwrites the room, set *count again before using the same
    // buffer for another read.
    virtual uint32_t GetInt16Array(int16_t* values, uint32_t* count, int16_t defaultValue) = 0;     // 46
    virtual uint32_t GetInt32Array(int32_t* values, uint32_t* count, int32_t defaultValue) = 0;     // 47
    virtual uint32_t GetInt64Array(int64_t* values, uint32_t* count, int64_t defaultValue) = 0;     // 48
    virtual uint32_t GetUInt8Array(uint8_t* values, uint32_t* count, uint8_t defaultValue) = 0;     // 49
    virtual uint32_t GetUInt16Array(uint16_t* values, uint32_t* count, uint16_t defaultValue) = 0;  // 50
    virtual uint32_t GetUInt32Array(uint32_t* values, uint32_t* count, uint32_t defaultValue) = 0;  // 51
    virtual uint32_t GetUInt64Array(uint64_t* values, uint32_t* count, uint64_t defaultValue) = 0;  // 52
    virtual uint32_t GetULongArray(uint32_t* values, uint32_t* count, uint32_t defaultValue) = 0;   // 53
    virtual uint32_t GetHex64Array(uint64_t* values, uint32_t* count, uint64_t defaultValue) = 0;   // 54
    virtual uint32_t GetFloatArray(float* values, uint32_t* count, float defaultValue) = 0;         // 55
    virtual uint32_t GetDoubleArray(double* values, uint32_t* count, double defaultValue) = 0;      // 56
    // There is no default argument, so the caller cannot choose what the entries behind those read
    // hold. Use only the first *count entries.
    virtual uint32_t GetGuidArray(GUID* values, uint32_t* count) = 0;                               // 57

    // Single setters replace the whole text.
    virtual uint32_t SetInt8(int8_t value, int hex) = 0;            // 58
    virtual uint32_t SetInt16(int16_t value, int hex) = 0;          // 59
    virtual uint32_t SetInt32(int32_t value, int hex) = 0;          // 60
    virtual uint32_t SetInt64(int64_t value) = 0;                   // 61
    virtual uint32_t SetUInt8(uint8_t value, int hex) = 0;          // 62
    virtual uint32_t SetUInt16(uint16_t value, int hex) = 0;        // 63
    virtual uint32_t SetUInt32(uint32_t value, int hex) = 0;        // 64
    virtual uint32_t SetUInt64(uint64_t value) = 0;                 // 65
    virtual uint32_t SetULong(uint32_t value, int hex) = 0;         // 66
    virtual uint32_t SetHex64(uint64_t value) = 0;                  // 67
    virtual uint32_t SetFloat(float value) = 0;                     // 68
    virtual uint32_t SetDouble(double value) = 0;                   // 69
    // mask is an OR of the kXmlDate and kXmlTime bits: year, month, day, hour and minute without
    // seconds is 1 + 2 + 4 + 16 + 32 = 55.
    virtual uint32_t SetDateTime(int64_t time, uint32_t mask) = 0;  // 70
    virtual uint32_t SetGuid(const GUID& value) = 0;                // 71

    // Array setters.
    virtual uint32_t SetInt8Array(const int8_t* values, uint32_t count, int hex) = 0;      // 72
    // count goes by value here and by pointer in the getters, so a setter reports only its result
    // code and not how many values it took.
    virtual uint32_t SetInt16Array(const int16_t* values, uint32_t count, int hex) = 0;    // 73
    virtual uint32_t SetInt32Array(const int32_t* values, uint32_t count, int hex) = 0;    // 74
    virtual uint32_t SetInt64Array(const int64_t* values, uint32_t count) = 0;             // 75
    virtual uint32_t SetUInt8Array(const uint8_t* values, uint32_t count, int hex) = 0;    // 76
    virtual uint32_t SetUInt16Array(const uint16_t* values, uint32_t count, int hex) = 0;  // 77
    virtual uint32_t SetUInt32Array(const uint32_t* values, uint32_t count, int hex) = 0;  // 78
    virtual uint32_t SetUInt64Array(const uint64_t* values, uint32_t count) = 0;           // 79
    virtual uint32_t SetULongArray(const uint32_t* values, uint32_t count, int hex) = 0;   // 80
    virtual uint32_t SetHex64Array(const uint64_t* values, uint32_t count) = 0;            // 81
    virtual uint32_t SetFloatArray(const float* values, uint32_t count) = 0;               // 82
    virtual uint32_t SetDoubleArray(const double* values, uint32_t count) = 0;             // 83
    virtual uint32_t SetGuidArray(const GUID* values, uint32_t count) = 0;                 // 84

protected:
    // Protected, so outside code cannot delete a node through an interface pointer; it gives up
    // its reference with Release.
    ~IQVXmlNode() = default;
};

// A document can be saved and searched once it has a root, which comes from Load or from
// CreateXmlFile. CXmlFile answers kQVResultXmlNoRoot in the state without one, for example when
// GetRoot follows Close.
class IQVXmlFile : public IUnknown {
public:
    virtual uint32_t Load(const char* path) = 0;                          // 3
    // CXmlFile writes to the path of the last successful Load. A document from CreateXmlFile has
    // no such path, so Save fails there as an invalid argument and SaveAs has to be used.
    virtual uint32_t Save() = 0;                                          // 4
    // The path given here does not become the document's own: after Load of a.xml and SaveAs to
    // b.xml, Save still writes a.xml.
    virtual uint32_t SaveAs(const char* path) = 0;                        // 5
    virtual uint32_t SaveTo(const char* path, uint32_t encoding) = 0;     // 6
    // Writes nothing, so changes since the last save are lost with the root unless someone else
    // still holds a reference to it.
    virtual uint32_t Close() = 0;                                         // 7
    // On success the caller owns a reference and must release it; a document without a root sets
    // *out to null.
    virtual uint32_t GetRoot(IQVXmlNode** out) = 0;                       // 8
    virtual uint32_t SelectNode(const char* path, IQVXmlNode** out) = 0;  // 9
    virtual uint32_t WriteToStream(IStreamOut* stream) = 0;               // 10

protected:
    ~IQVXmlFile() = default;
};

}  // namespace foundation
