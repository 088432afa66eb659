// The file archive's buffered reader and writer over a file descriptor it does
// not own. Reading keeps the unread bytes between current and end; writing
// keeps the pending bytes between start and current. 16-bit units and values
// follow the value byte order taken from the file's encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/runtime/ResultCodes.h"

namespace foundation {

class CCharEncoder;

class CFileReadWriter {
public:
    enum : unsigned { kModeRead = 1, kModeRaw = 2, kModeNoFlush = 4, kModeLittleEndian = 8 };
    static constexpr unsigned kMinBufferSize = 128;

    // A null buffer or a size below 128 gives an own buffer of at least 128
    // bytes.
    CFileReadWriter(int fd, unsigned modeBits, unsigned bufferSize, uint8_t* callerBuffer = nullptr);
    CFileReadWriter(const CFileReadWriter&) = delete;
    CFileReadWriter& operator=(const CFileReadWriter&) = delete;
    virtual ~CFileReadWriter();

    // Detects or takes the encoding, skips or writes its byte-order mark and
    // takes the value byte order from the encoder. False (last error set) on
    // failure.
    bool SetupEncoding(unsigned code, bool writing);

    // Up to count bytes; *got receives the number read. False with last error
    // 38 when the file ended first, another error on failure.
    bool ReadBytes(void* out, unsigned count, unsigned* got);
    // Exactly count bytes (count <= the buffer size) or nothing consumed.
    bool ReadExact(void* out, unsigned count);
    bool WriteBytes(const void* data, unsigned count);
    // 16-bit units in the value byte order.
    bool ReadUnit(uint16_t* out);
    bool WriteUnit(uint16_t unit);

    // Writes pending bytes; when reading, moves the file pointer back over the
    // unread bytes and empties the buffer.
    bool Flush();
    // The logical position (file pointer less unread, or plus pending, bytes).
    bool GetPosition(int64_t* out) const;
    // Moves to an absolute position: flushes, empties the buffer and keeps the
    // position out of the byte-order mark.
    bool SeekTo(int64_t position);

    // Bytes a character read produced in excess, returned by the next ANSI
    // character reads.
    void PushBack(const char* bytes, unsigned count);
    bool TakePushedBack(char* out);
    void ClearPushedBack() { m_pushedCount = 0; }
    // The lead bytes of an ANSI character written byte by byte, kept until the
    // character is whole.
    uint8_t* PendingAnsi() { return m_pendingAnsi; }
    unsigned& PendingAnsiCount() { return m_pendingAnsiCount; }
    // The first half of a surrogate pair written as a wide character, kept
    // until its second half comes; 0 for none.
    char16_t& PendingHighSurrogate() { return m_pendingHigh; }
    // Drops a character that is still being written in pieces (ANSI lead bytes
    // and / or a first surrogate half, as asked); true when one was dropped.
    bool DropPartialCharacter(bool ansiBytes, bool highSurrogate);

    bool IsLittleEndian() const { return (m_mode & kModeLittleEndian) != 0; }
    bool IsReading() const { return (m_mode & kModeRead) != 0; }
    unsigned GetEncodingCode() const { return m_encodingCode; }
    CCharEncoder* GetEncoder() const { return m_encoder; }
    unsigned GetBufferSize() const { return m_bufferSize; }
    int GetFileHandle() const { return m_fd; }

private:
    bool Refill(unsigned needed);
    bool WriteOut(const uint8_t* data, unsigned count);
    unsigned MarkLength() const;

    unsigned m_mode = 0;
    unsigned m_callerBuffer = 0;
    unsigned m_bufferSize = 0;
    int m_fd = -1;
    std::vector<uint8_t> m_own;
    uint8_t* m_buffer = nullptr;
    unsigned m_current = 0;
    unsigned m_end = 0;
    unsigned m_start = 0;
    unsigned m_encodingCode = 0;
    CCharEncoder* m_encoder = nullptr;
    // Up to three bytes: the rest of one UTF-8 character.
    char m_pushed[4] = {};
    unsigned m_pushedCount = 0;
    unsigned m_pushedFirst = 0;
    uint8_t m_pendingAnsi[4] = {};
    unsigned m_pendingAnsiCount = 0;
    char16_t m_pendingHigh = 0;
};

}  // namespace foundation
