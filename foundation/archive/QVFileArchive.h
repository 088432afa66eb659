// The buffered, typed file archive and the two small streams it hands out to
// the XML reader and writer.
#pragma once

#include <cstdint>

#include "foundation/runtime/Guid.h"
#include "foundation/runtime/ResultCodes.h"
#include "foundation/runtime/Unknown.h"

namespace foundation {

// {9008519E-D520-44D4-812C-8D854764DB34}
inline constexpr GUID IID_IQVFileArchive{
    0x9008519E, 0xD520, 0x44D4, {0x81, 0x2C, 0x8D, 0x85, 0x47, 0x64, 0xDB, 0x34}};
// {99837F20-02E4-4F8D-9956-2198F754D76C}
inline constexpr GUID IID_IStreamIn{
    0x99837F20, 0x02E4, 0x4F8D, {0x99, 0x56, 0x21, 0x98, 0xF7, 0x54, 0xD7, 0x6C}};
// {E0EEA58C-0131-4A44-B391-32F5CF12A880}
inline constexpr GUID IID_IStreamOut{
    0xE0EEA58C, 0x0131, 0x4A44, {0xB3, 0x91, 0x32, 0xF5, 0xCF, 0x12, 0xA8, 0x80}};

// The reading half of an archive, with the same two signatures as the archive's own ReadString and
// Read, so that CFileSteamImpl can forward calls unchanged.
class IStreamIn : public IUnknown {
public:
    virtual uint32_t ReadString(char* buffer, unsigned* length) = 0;
    // The length goes by pointer, unlike in Write, so an implementation can change the caller's
    // variable. CFileSteamImpl refuses a null one.
    virtual uint32_t Read(void* buffer, unsigned* length) = 0;

protected:
    // Protected and not virtual: code holding an interface pointer cannot delete through it and
    // has to call Release.
    ~IStreamIn() = default;
};

// The writing half, kept apart from IStreamIn so that a consumer can be given one direction only.
// One object may implement both, as CFileSteamImpl does.
class IStreamOut : public IUnknown {
public:
    virtual uint32_t WriteString(const char* text) = 0;
    virtual uint32_t Write(const void* data, unsigned length) = 0;

protected:
    ~IStreamOut() = default;
};

// Methods return a result code and deliver values through pointers, so a value should be used only
// after its code was checked. The order of declaration fixes the virtual table layout: inserting
// or moving a method requires rebuilding implementers and callers together.
class IQVFileArchive : public IUnknown {
public:
    virtual uint32_t GetFileSize(uint64_t* size) = 0;
    virtual uint32_t GetPosition(uint64_t* position) = 0;
    virtual uint32_t GetMode(unsigned* mode) = 0;
    virtual uint32_t GetEncoding(unsigned* code) = 0;
    virtual uint32_t GetStreamIn(IStreamIn** out) = 0;
    virtual uint32_t GetStreamOut(IStreamOut** out) = 0;
    virtual uint32_t SetKeepTail(int keep) = 0;
    virtual uint32_t GetKeepTail(int* keep) = 0;
    // The offset is signed, so it can express a move backwards.
    virtual uint32_t Seek(int64_t offset, unsigned origin) = 0;
    virtual uint32_t SetEndOfFile() = 0;
    virtual uint32_t Flush() = 0;
    // The answer is in the flag; the return value tells only whether the question could be
    // answered.
    virtual uint32_t IsEndOfFile(int* flag) = 0;
    virtual uint32_t ReadString(char* buffer, unsigned* length) = 0;
    virtual uint32_t Read(void* buffer, unsigned* length) = 0;
    virtual uint32_t ReadInt8(int8_t* value) = 0;
    virtual uint32_t ReadInt16(int16_t* value) = 0;
    virtual uint32_t ReadInt32(int32_t* value) = 0;
    virtual uint32_t ReadInt64(int64_t* value) = 0;
    virtual uint32_t ReadUInt8(uint8_t* value) = 0;
    virtual uint32_t ReadUInt16(uint16_t* value) = 0;
    virtual uint32_t ReadUInt32(uint32_t* value) = 0;
    virtual uint32_t ReadUInt64(uint64_t* value) = 0;
    virtual uint32_t ReadFloat(float* value) = 0;
    virtual uint32_t ReadDouble(double* value) = 0;
    virtual uint32_t ReadAnsiChar(char* value) = 0;
    virtual uint32_t ReadWideChar(char16_t* value) = 0;
    virtual uint32_t WriteString(const char* text) = 0;
    // Takes an explicit length, where WriteString has only the pointer to go by.
    virtual uint32_t WriteText(const char* text, int length) = 0;
    virtual uint32_t Write(const void* data, unsigned length) = 0;
    virtual uint32_t WriteInt8(int8_t value) = 0;
    virtual uint32_t WriteInt16(int16_t value) = 0;
    virtual uint32_t WriteInt32(int32_t value) = 0;
    virtual uint32_t WriteInt64(int64_t value) = 0;
    virtual uint32_t WriteUInt8(uint8_t value) = 0;
    virtual uint32_t WriteUInt16(uint16_t value) = 0;
    virtual uint32_t WriteUInt32(uint32_t value) = 0;
    virtual uint32_t WriteUInt64(uint64_t value) = 0;
    virtual uint32_t WriteFloat(float value) = 0;
    virtual uint32_t WriteDouble(double value) = 0;
    virtual uint32_t WriteAnsiChar(char value) = 0;
    virtual uint32_t WriteWideChar(char16_t value) = 0;

protected:
    ~IQVFileArchive() = default;
};

}  // namespace foundation
