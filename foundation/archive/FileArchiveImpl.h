// The file archive: one file read or written through a 4,096-byte buffer, text
// through the encoder of the file's encoding, values in its byte order. An
// archive opened through the decrypt-on-read hook reads a plain temporary copy
// and discards it when closed.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/archive/QVFileArchive.h"
#include "foundation/runtime/UnknownRefImpl.h"

namespace foundation {

class CFileReadWriter;

inline constexpr unsigned kArchiveRead = 0;
inline constexpr unsigned kArchiveWrite = 1;
inline constexpr unsigned kArchiveFlagRaw = 2;
inline constexpr unsigned kArchiveBufferSize = 4096;

class CFileArchiveImpl : public CUnknownRefImpl, public IQVFileArchive {
public:
    CFileArchiveImpl(int fd, unsigned mode, unsigned raw, CFileReadWriter* readWriter, std::string tempPath);
    ~CFileArchiveImpl() override;

    uint32_t QueryInterface(const GUID& riid, void** out) override;
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }

    uint32_t GetFileSize(uint64_t* size) override;
    uint32_t GetPosition(uint64_t* position) override;
    uint32_t GetMode(unsigned* mode) override;
    uint32_t GetEncoding(unsigned* code) override;
    uint32_t GetStreamIn(IStreamIn** out) override;
    uint32_t GetStreamOut(IStreamOut** out) override;
    uint32_t SetKeepTail(int keep) override;
    uint32_t GetKeepTail(int* keep) override;
    uint32_t Seek(int64_t offset, unsigned origin) override;
    uint32_t SetEndOfFile() override;
    uint32_t Flush() override;
    uint32_t IsEndOfFile(int* flag) override;
    uint32_t ReadString(char* buffer, unsigned* length) override;
    uint32_t Read(void* buffer, unsigned* length) override;
    uint32_t ReadInt8(int8_t* value) override;
    uint32_t ReadInt16(int16_t* value) override;
    uint32_t ReadInt32(int32_t* value) override;
    uint32_t ReadInt64(int64_t* value) override;
    uint32_t ReadUInt8(uint8_t* value) override;
    uint32_t ReadUInt16(uint16_t* value) override;
    uint32_t ReadUInt32(uint32_t* value) override;
    uint32_t ReadUInt64(uint64_t* value) override;
    uint32_t ReadFloat(float* value) override;
    uint32_t ReadDouble(double* value) override;
    uint32_t ReadAnsiChar(char* value) override;
    uint32_t ReadWideChar(char16_t* value) override;
    uint32_t WriteString(const char* text) override;
    uint32_t WriteText(const char* text, int length) override;
    uint32_t Write(const void* data, unsigned length) override;
    uint32_t WriteInt8(int8_t value) override;
    uint32_t WriteInt16(int16_t value) override;
    uint32_t WriteInt32(int32_t value) override;
    uint32_t WriteInt64(int64_t value) override;
    uint32_t WriteUInt8(uint8_t value) override;
    uint32_t WriteUInt16(uint16_t value) override;
    uint32_t WriteUInt32(uint32_t value) override;
    uint32_t WriteUInt64(uint64_t value) override;
    uint32_t WriteFloat(float value) override;
    uint32_t WriteDouble(double value) override;
    uint32_t WriteAnsiChar(char value) override;
    uint32_t WriteWideChar(char16_t value) override;

private:
    uint32_t Done(uint32_t result) { return m_lastResult = result; }
    uint32_t BeginRead(bool validArguments = true);
    // Which character still being written in pieces a write may continue; any
    // other is dropped and the write reports the failure (Finish).
    enum class Continues { Nothing, AnsiChar, WideChar };
    uint32_t BeginWrite(Continues continues = Continues::Nothing);
    uint32_t Finish(uint32_t result);
    uint32_t ReadFailure();
    // count bytes into an unsigned value in the file's byte order.
    uint32_t ReadUnsigned(unsigned count, uint64_t* value);
    // An integer of up to 32 bits in the file's byte order, through ReadUnsigned.
    template <typename T>
    uint32_t ReadInteger(T* value) {
        if (value == nullptr) {
            return Done(kQVResultInvalidArg);
        }
        uint64_t v = 0;
        const uint32_t result = ReadUnsigned(sizeof(T), &v);
        *value = static_cast<T>(v);
        return result;
    }
    uint32_t WriteUnsigned(unsigned count, uint64_t value);
    uint32_t Read64(uint64_t* value);
    uint32_t Write64(uint64_t value);
    bool ReadAnsi(char* out);
    bool WriteAnsi(char c);
    uint32_t WriteTextBytes(const char* text, int length);
    bool LogicalSize(int64_t* size);

    int m_fd = -1;
    CFileReadWriter* m_readWriter = nullptr;
    unsigned m_mode = 0;
    unsigned m_raw = 0;
    int m_keepTail = 0;
    int m_endReached = 0;
    uint32_t m_lastResult = 0;
    bool m_partialDropped = false;
    std::string m_tempPath;
};

// mode 0 reads, 1 writes; flags bit 1 opens raw (no mark, no encoder). Null
// with the thread's last error set on failure.
IQVFileArchive* OpenFileArchive(const char* path, unsigned mode, unsigned flags, unsigned encoding);
uint32_t OpenArchiveForRead(const char* path, unsigned encoding, IQVFileArchive** out);
uint32_t OpenArchiveForWrite(const char* path, unsigned encoding, IQVFileArchive** out);
uint32_t OpenArchiveForRead(const char* path, IQVFileArchive** out);
uint32_t OpenArchiveForWrite(const char* path, IQVFileArchive** out);
uint32_t OpenArchiveRaw(const char* path, IQVFileArchive** out);

// kind: 2 when the file holds only TAB, CR, LF and printable characters, 1
// otherwise, 0 when it cannot be opened (the open result is returned).
uint32_t IsTextFile(const char* path, unsigned* kind);

}  // namespace foundation
