/*
 * Reads and writes one open file through a buffered reader/writer, which may carry a character
 * encoder. OpenFileArchive passes the path to the decrypt hook, opens the file or its plain copy,
 * prepares the encoding unless raw, and hands the descriptor, the buffer object and the copy's
 * path to a CFileArchiveImpl. Read methods pass through BeginRead and write methods through
 * BeginWrite, so that mode, end flag and half-written characters are dealt with before bytes move.
 * Results recorded by Done or Finish stay in m_lastResult, which the destructor consults when it
 * decides whether to cut the file at its final position.
 */
#include "foundation/archive/FileArchiveImpl.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <new>

#include "foundation/archive/CharEncoder.h"
#include "foundation/archive/CryptwellLoader.h"
#include "foundation/archive/FileReadWriter.h"
#include "foundation/archive/FileSteamImpl.h"
#include "foundation/common/PathHelpers.h"
#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFd.h"

namespace foundation {

namespace {

// Only the top bit decides: 0x80070057 is a failure, 1 is not.
bool Failed(uint32_t result) {
    return (result & 0x80000000u) != 0;
}

// A plain copy handed out by the decrypt-on-read hook or a handler is the
// archive's to delete, wherever the handler put it.
void DeletePlainCopy(const std::string& path) {
    if (!path.empty()) {
        (void)unlink(ToNativePath(path).c_str());
    }
}

}  // namespace

// Takes over fd, readWriter and the plain copy named by tempPath; the destructor disposes of all
// three. The other methods use readWriter without a null check, so it must be a real object.
CFileArchiveImpl::CFileArchiveImpl(int fd, unsigned mode, unsigned raw, CFileReadWriter* readWriter,
                                   std::string tempPath)
    : m_fd(fd), m_readWriter(readWriter), m_mode(mode), m_raw(raw), m_tempPath(std::move(tempPath)) {}

// The order matters: buffered bytes go out first, then the tail is cut at the position they
// reached, then the descriptor is closed and the plain copy deleted.
CFileArchiveImpl::~CFileArchiveImpl() {
    // A failed flush on a write archive is recorded as the last result, which in turn keeps the
    // truncation below from running.
    if (m_readWriter != nullptr && !m_readWriter->Flush() && m_mode == kArchiveWrite) {
        m_lastResult = kQVResultReadWriteFailed;
    }
    // A character left unfinished cannot be written; the closing thread learns of it.
    if (m_readWriter != nullptr && m_readWriter->DropPartialCharacter(true, true)) {
        SetThreadLastError(kSystemErrorNoUnicodeTranslation);
    }
    delete m_readWriter;
    // The file is opened without truncation, so old bytes can remain behind the new ones. They are
    // cut off here unless the last recorded result is a failure or the caller asked to keep the
    // tail.
    if (m_mode == kArchiveWrite && !Failed(m_lastResult) && m_keepTail == 0) {
        int64_t pointer = 0;
        // This is the descriptor's own position, which covers buffered bytes only because Flush
        // ran above.
        if (GetFilePosition64(m_fd, &pointer)) {
            (void)ftruncate(m_fd, pointer);
        }
    }
    if (m_fd >= 0) {
        close(m_fd);
    }
    DeletePlainCopy(m_tempPath);
}

uint32_t CFileArchiveImpl::QueryInterface(const GUID& riid, void** out) {
    return QueryDefaultInterface(this, IID_IQVFileArchive, riid, out);
}

// Bytes still in the buffer count as part of the file.
bool CFileArchiveImpl::LogicalSize(int64_t* size) {
    int64_t position = 0;
    // With 100 bytes on disk and 20 more buffered behind them, the position is 120 and wins over
    // the 100 reported for the descriptor. After a seek back to 10, the size on disk wins.
    if (!GetFileSize64(m_fd, size) || !m_readWriter->GetPosition(&position)) {
        return false;
    }
    *size = position > *size ? position : *size;
    return true;
}

uint32_t CFileArchiveImpl::GetFileSize(uint64_t* size) {
    int64_t value = 0;
    if (size == nullptr) {
        return kQVResultInvalidArg;
    }
    if (!LogicalSize(&value)) {
        return kQVResultCannotOpenFile;
    }
    *size = static_cast<uint64_t>(value);
    return kQVResultOk;
}

uint32_t CFileArchiveImpl::GetPosition(uint64_t* position) {
    int64_t value = 0;
    if (position == nullptr) {
        return kQVResultInvalidArg;
    }
    // The position comes from the buffer object and not the descriptor, since the two differ while
    // bytes are buffered.
    if (!m_readWriter->GetPosition(&value)) {
        return kQVResultSeekFailed;
    }
    *position = static_cast<uint64_t>(value);
    return kQVResultOk;
}

// Reports 1 for a raw archive and 2 for one with encoding set up; it does not tell whether the
// archive reads or writes.
uint32_t CFileArchiveImpl::GetMode(unsigned* mode) {
    if (mode == nullptr) {
        return kQVResultInvalidArg;
    }
    *mode = m_raw != 0 ? 1 : 2;
    return kQVResultOk;
}

uint32_t CFileArchiveImpl::GetEncoding(unsigned* code) {
    if (code == nullptr) {
        return kQVResultInvalidArg;
    }
    *code = m_readWriter->GetEncodingCode();
    return kQVResultOk;
}

// The same stream class serves both directions, here and in GetStreamOut. If the allocation fails,
// out is set to null along with the error result.
uint32_t CFileArchiveImpl::GetStreamIn(IStreamIn** out) {
    if (out == nullptr) {
        return kQVResultInvalidArg;
    }
    auto* stream = new (std::nothrow) CFileSteamImpl(this);
    *out = stream;
    return stream != nullptr ? kQVResultOk : kQVResultOutOfMemory;
}

uint32_t CFileArchiveImpl::GetStreamOut(IStreamOut** out) {
    if (out == nullptr) {
        return kQVResultInvalidArg;
    }
    auto* stream = new (std::nothrow) CFileSteamImpl(this);
    *out = stream;
    return stream != nullptr ? kQVResultOk : kQVResultOutOfMemory;
}

// Takes effect only when a write archive is closed. If a raw archive writes 10 bytes over the
// start of a 100-byte file, the file ends up 10 bytes long with keep 0 and stays at 100 with any
// other value.
uint32_t CFileArchiveImpl::SetKeepTail(int keep) {
    m_keepTail = keep;
    return kQVResultOk;
}

uint32_t CFileArchiveImpl::GetKeepTail(int* keep) {
    ClearErrorInfo();
    if (keep == nullptr) {
        return Done(kQVResultInvalidArg);
    }
    *keep = m_keepTail;
    return Done(kQVResultOk);
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. The target must
// lie within 0 and the logical size, so a seek cannot extend the file.
uint32_t CFileArchiveImpl::Seek(int64_t offset, unsigned origin) {
    ClearErrorInfo();
    int64_t size = 0;
    int64_t current = 0;
    if (origin > 2) {
        return Done(kQVResultInvalidArg);
    }
    if (!LogicalSize(&size) || !m_readWriter->GetPosition(&current)) {
        return Done(kQVResultSeekFailed);
    }
    int64_t target = 0;
    bool valid = false;
    if (origin == 0) {
        target = offset;
        valid = offset >= 0 && offset <= size;
    } else if (origin == 1) {
        // Comparing offset with the room left avoids adding first, which could overflow for huge
        // offsets. At position 40 of 100 the accepted offsets run from -40 to 60.
        valid = (offset >= 0 ? offset <= size - current : offset >= -current);
        target = valid ? current + offset : 0;
    } else {
        // The end is reached with 0 or a negative offset: -10 in a 100-byte file leads to 90.
        valid = offset <= 0 && offset >= -size;
        target = valid ? size + offset : 0;
    }
    if (!valid) {
        SetThreadLastError(kQVResultInvalidArg);
        return Done(kQVResultSeekFailed);
    }
    // Without this, BeginRead would go on refusing reads after a seek back from the end.
    m_endReached = 0;
    return Done(m_readWriter->SeekTo(target) ? kQVResultOk : kQVResultSeekFailed);
}

// Cuts or extends nothing until buffered bytes are out, because the descriptor's position is the
// new end of the file.
uint32_t CFileArchiveImpl::SetEndOfFile() {
    ClearErrorInfo();
    int64_t pointer = 0;
    // The chain stops at its first failure, so an unfinished character that had to be dropped
    // leaves the file length alone and is reported as a failed write.
    if (m_readWriter->DropPartialCharacter(true, true) || !m_readWriter->Flush() ||
        !GetFilePosition64(m_fd, &pointer) || ftruncate(m_fd, pointer) != 0) {
        return Done(kQVResultReadWriteFailed);
    }
    return Done(kQVResultOk);
}

uint32_t CFileArchiveImpl::Flush() {
    ClearErrorInfo();
    if (m_readWriter->DropPartialCharacter(true, true)) {
        SetThreadLastError(kSystemErrorNoUnicodeTranslation);
        // The whole characters written before the unfinished one still go out; the call reports
        // failure regardless of how this flush ends.
        m_readWriter->Flush();
        return Done(kQVResultReadWriteFailed);
    }
    if (m_readWriter->Flush()) {
        return Done(kQVResultOk);
    }
    // The same failure is named by mode: a seek error for a read archive, a write error otherwise.
    return Done(m_mode == kArchiveRead ? kQVResultSeekFailed : kQVResultReadWriteFailed);
}

// The flag is set by a read that ran into the end, not by the position. After reading exactly the
// last byte it is still 0, and the next read sets it.
uint32_t CFileArchiveImpl::IsEndOfFile(int* flag) {
    ClearErrorInfo();
    if (flag == nullptr) {
        return Done(kQVResultInvalidArg);
    }
    *flag = m_endReached;
    return Done(kQVResultOk);
}

// Common gate of the reads. A wrong mode is reported before bad arguments, and bad arguments
// before the end of the file. It does not record the result; callers pass it to Done.
uint32_t CFileArchiveImpl::BeginRead(bool validArguments) {
    ClearErrorInfo();
    if (m_mode != kArchiveRead) {
        return kQVResultReadOnWriteArchive;
    }
    if (!validArguments) {
        return kQVResultInvalidArg;
    }
    return m_endReached != 0 ? kQVResultEndOfFile : kQVResultOk;
}

// Common gate of the writes. Callers must end with Finish, not Done, or a dropped character would
// go unreported.
uint32_t CFileArchiveImpl::BeginWrite(Continues continues) {
    ClearErrorInfo();
    if (m_mode != kArchiveWrite) {
        return kQVResultWriteOnReadArchive;
    }
    // A single-character write spares an unfinished character of its own kind, since it may supply
    // the next piece. The default, Nothing, drops both kinds, because other data must not land in
    // the middle of a character.
    m_partialDropped = m_readWriter->DropPartialCharacter(continues != Continues::AnsiChar,
                                                          continues != Continues::WideChar);
    return kQVResultOk;
}

// A write that dropped an unfinished character reports it, whatever it wrote itself.
uint32_t CFileArchiveImpl::Finish(uint32_t result) {
    if (m_partialDropped) {
        m_partialDropped = false;
        SetThreadLastError(kSystemErrorNoUnicodeTranslation);
        // Only a success is turned into a failure; a more specific error from the write itself is
        // kept.
        if (result == kQVResultOk) {
            result = kQVResultReadWriteFailed;
        }
    }
    return Done(result);
}

// The end of the file sets the end flag; anything else is a read failure.
uint32_t CFileArchiveImpl::ReadFailure() {
    // Relies on the thread's last error left by the failed read, so it must be called before
    // anything else can change that value.
    if (GetThreadLastError() == kSystemErrorEndOfFile) {
        m_endReached = 1;
        return kQVResultEndOfFile;
    }
    return kQVResultReadWriteFailed;
}

// A character that was pushed back comes before anything new from the file; after that the encoder
// decodes, or without one a single byte is taken as it is.
bool CFileArchiveImpl::ReadAnsi(char* out) {
    if (m_readWriter->TakePushedBack(out)) {
        return true;
    }
    if (CCharEncoder* encoder = m_readWriter->GetEncoder()) {
        return encoder->ReadAnsiChar(*m_readWriter, out);
    }
    return m_readWriter->ReadExact(out, 1);
}

bool CFileArchiveImpl::WriteAnsi(char c) {
    if (CCharEncoder* encoder = m_readWriter->GetEncoder()) {
        return encoder->WriteAnsiChar(*m_readWriter, c);
    }
    return m_readWriter->WriteBytes(&c, 1);
}

// On entry length is the buffer's capacity, on success the number of characters stored without the
// terminator. If BeginRead refuses the call, buffer and length stay untouched.
uint32_t CFileArchiveImpl::ReadString(char* buffer, unsigned* length) {
    uint32_t result = BeginRead(buffer != nullptr && length != nullptr && *length != 0);
    if (result != kQVResultOk) {
        return Done(result);
    }
    // One place is kept for the terminator. For UTF-16 files the rest is halved, so a 512-byte
    // buffer takes 511 characters normally and 255 from UTF-16.
    unsigned limit = *length - 1;
    if (m_readWriter->GetEncodingCode() == kEncodingUtf16) {
        limit /= 2;
    }
    unsigned count = 0;
    while (count < limit) {
        if (!ReadAnsi(buffer + count)) {
            result = ReadFailure();
            // Reaching the end after some characters is a success; the end flag is already set, so
            // the next call returns kQVResultEndOfFile.
            if (result == kQVResultEndOfFile && count != 0) {
                result = kQVResultOk;
            }
            break;
        }
        ++count;
    }
    // The terminator is written after a read error too, so whatever was read before it remains a
    // valid string.
    buffer[count] = '\0';
    *length = count;
    return Done(result);
}

// Copies raw bytes past the encoder. With 30 bytes left, a request for 100 succeeds with length
// 30, and the following call returns kQVResultEndOfFile with length 0.
uint32_t CFileArchiveImpl::Read(void* buffer, unsigned* length) {
    uint32_t result = BeginRead(buffer != nullptr && length != nullptr);
    if (result != kQVResultOk) {
        // BeginRead reports the end only after the arguments passed its check, so length is known
        // to be non-null here.
        if (result == kQVResultEndOfFile) {
            *length = 0;
        }
        return Done(result);
    }
    unsigned got = 0;
    const bool whole = m_readWriter->ReadBytes(buffer, *length, &got);
    *length = got;
    if (whole) {
        return Done(kQVResultOk);
    }
    result = ReadFailure();
    return Done(result == kQVResultEndOfFile && got != 0 ? kQVResultOk : result);
}

// The value must be non-null and count at most 8, the size of the local buffer. On failure the
// value stays 0.
uint32_t CFileArchiveImpl::ReadUnsigned(unsigned count, uint64_t* value) {
    *value = 0;
    uint32_t result = BeginRead();
    if (result != kQVResultOk) {
        return Done(result);
    }
    uint8_t bytes[8] = {};
    if (!m_readWriter->ReadExact(bytes, count)) {
        return Done(ReadFailure());
    }
    uint64_t v = 0;
    // Bytes are taken most significant first. In a little-endian file 34 12 is read from index 1
    // down: 0x12, then 0x1234.
    for (unsigned i = 0; i < count; ++i) {
        const unsigned index = m_readWriter->IsLittleEndian() ? count - 1 - i : i;
        v = (v << 8) | bytes[index];
    }
    *value = v;
    return Done(kQVResultOk);
}

// The counterpart of ReadUnsigned, with the same limit of 8 bytes; bits above count bytes are
// ignored.
uint32_t CFileArchiveImpl::WriteUnsigned(unsigned count, uint64_t value) {
    const uint32_t result = BeginWrite();
    if (result != kQVResultOk) {
        return Finish(result);
    }
    uint8_t bytes[8] = {};
    // Step i takes the byte of weight 8*i. For 0x1234 in two bytes, a little-endian file gets 34
    // 12 and a big-endian one 12 34.
    for (unsigned i = 0; i < count; ++i) {
        const unsigned index = m_readWriter->IsLittleEndian() ? i : count - 1 - i;
        bytes[index] = static_cast<uint8_t>(value >> (8 * i));
    }
    return Finish(m_readWriter->WriteBytes(bytes, count) ? kQVResultOk : kQVResultReadWriteFailed);
}

// The high 32-bit word first, then the low word, each in the file's order.
uint32_t CFileArchiveImpl::Read64(uint64_t* value) {
    *value = 0;
    uint32_t result = BeginRead();
    if (result != kQVResultOk) {
        return Done(result);
    }
    uint8_t bytes[8] = {};
    if (!m_readWriter->ReadExact(bytes, 8)) {
        return Done(ReadFailure());
    }
    const bool little = m_readWriter->IsLittleEndian();
    // In a little-endian file 0x0000000100000002 is stored as 01 00 00 00 02 00 00 00.
    // ReadUnsigned with 8 bytes would swap the halves, so the two are not interchangeable there;
    // in a big-endian file they agree.
    const uint64_t high = little ? base::LoadLe32(bytes) : base::LoadBe32(bytes);
    const uint64_t low = little ? base::LoadLe32(bytes + 4) : base::LoadBe32(bytes + 4);
    *value = (high << 32) | low;
    return Done(kQVResultOk);
}

// Must stay in step with Read64: high word in bytes 0 to 3, low word in bytes 4 to 7.
uint32_t CFileArchiveImpl::Write64(uint64_t value) {
    const uint32_t result = BeginWrite();
    if (result != kQVResultOk) {
        return Finish(result);
    }
    uint8_t bytes[8] = {};
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned index = m_readWriter->IsLittleEndian() ? i : 3 - i;
        bytes[index] = static_cast<uint8_t>(value >> (32 + 8 * i));
        bytes[4 + index] = static_cast<uint8_t>(value >> (8 * i));
    }
    return Finish(m_readWriter->WriteBytes(bytes, 8) ? kQVResultOk : kQVResultReadWriteFailed);
}

uint32_t CFileArchiveImpl::ReadInt8(int8_t* value) {
    return ReadInteger(value);
}

// The cast back to the signed type restores negative numbers: FE FF in a little-endian file gives
// 0xFFFE, which becomes -2.
uint32_t CFileArchiveImpl::ReadInt16(int16_t* value) {
    return ReadInteger(value);
}

uint32_t CFileArchiveImpl::ReadInt32(int32_t* value) {
    return ReadInteger(value);
}

uint32_t CFileArchiveImpl::ReadInt64(int64_t* value) {
    if (value == nullptr) {
        return Done(kQVResultInvalidArg);
    }
    uint64_t v = 0;
    // Read64 zeroes v before anything can fail, so the caller gets 0 along with an error.
    const uint32_t result = Read64(&v);
    *value = static_cast<int64_t>(v);
    return result;
}

uint32_t CFileArchiveImpl::ReadUInt8(uint8_t* value) {
    return ReadInteger(value);
}

uint32_t CFileArchiveImpl::ReadUInt16(uint16_t* value) {
    return ReadInteger(value);
}

uint32_t CFileArchiveImpl::ReadUInt32(uint32_t* value) {
    return ReadInteger(value);
}

uint32_t CFileArchiveImpl::ReadUInt64(uint64_t* value) {
    if (value == nullptr) {
        return Done(kQVResultInvalidArg);
    }
    return Read64(value);
}

// The four bytes are assembled as an integer in the file's order and then reinterpreted, not
// converted, as a float. A failed read yields 0.0.
uint32_t CFileArchiveImpl::ReadFloat(float* value) {
    if (value == nullptr) {
        return Done(kQVResultInvalidArg);
    }
    uint64_t v = 0;
    const uint32_t result = ReadUnsigned(4, &v);
    *value = std::bit_cast<float>(static_cast<uint32_t>(v));
    return result;
}

// A double's eight bytes run most significant first in a big-endian file and
// least significant first otherwise.
uint32_t CFileArchiveImpl::ReadDouble(double* value) {
    if (value == nullptr) {
        return Done(kQVResultInvalidArg);
    }
    uint64_t v = 0;
    const uint32_t result = ReadUnsigned(8, &v);
    *value = std::bit_cast<double>(v);
    return result;
}

uint32_t CFileArchiveImpl::ReadAnsiChar(char* value) {
    if (value == nullptr) {
        return Done(kQVResultInvalidArg);
    }
    *value = 0;
    const uint32_t result = BeginRead();
    if (result != kQVResultOk) {
        return Done(result);
    }
    return Done(ReadAnsi(value) ? kQVResultOk : ReadFailure());
}

// With an encoder one character is decoded; without one, two bytes are read as a number in the
// file's byte order.
uint32_t CFileArchiveImpl::ReadWideChar(char16_t* value) {
    if (value == nullptr) {
        return Done(kQVResultInvalidArg);
    }
    *value = 0;
    CCharEncoder* encoder = m_readWriter->GetEncoder();
    if (encoder == nullptr) {
        uint64_t v = 0;
        const uint32_t result = ReadUnsigned(2, &v);
        *value = static_cast<char16_t>(v);
        return result;
    }
    const uint32_t result = BeginRead();
    if (result != kQVResultOk) {
        return Done(result);
    }
    return Done(encoder->ReadWideChar(*m_readWriter, value) ? kQVResultOk : ReadFailure());
}

// A negative length means up to the terminator. It calls neither BeginWrite nor Finish, which lets
// WriteText add a terminator within the same operation.
uint32_t CFileArchiveImpl::WriteTextBytes(const char* text, int length) {
    if (CCharEncoder* encoder = m_readWriter->GetEncoder()) {
        return encoder->WriteString(*m_readWriter, text, length) >= 0 ? kQVResultOk
                                                                      : kQVResultReadWriteFailed;
    }
    const size_t count = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    return m_readWriter->WriteBytes(text, static_cast<unsigned>(count)) ? kQVResultOk
                                                                        : kQVResultReadWriteFailed;
}

uint32_t CFileArchiveImpl::WriteString(const char* text) {
    const uint32_t result = BeginWrite();
    if (result != kQVResultOk) {
        return Finish(result);
    }
    // Checked after BeginWrite, so even a null text ends an unfinished character, and Finish
    // reports that.
    if (text == nullptr) {
        return Finish(kQVResultInvalidArg);
    }
    return Finish(WriteTextBytes(text, -1));
}

// A length of -1 writes the whole text and 0 writes nothing. For "abc", 1 to 3 write that many
// characters, 4 adds the terminator, and 5 or more or anything below -1 is refused.
uint32_t CFileArchiveImpl::WriteText(const char* text, int length) {
    const uint32_t result = BeginWrite();
    if (result != kQVResultOk) {
        return Finish(result);
    }
    if (text == nullptr) {
        return Finish(kQVResultInvalidArg);
    }
    const size_t textLength = std::strlen(text);
    if (length == 0) {
        return Finish(kQVResultOk);
    }
    if (length < -1 || (length > 0 && static_cast<size_t>(length) > textLength + 1)) {
        return Finish(kQVResultInvalidArg);
    }
    if (length == -1 || static_cast<size_t>(length) <= textLength) {
        return Finish(WriteTextBytes(text, length));
    }
    // Reached only when length is one more than the text. An empty text has nothing to write first
    // and goes straight to the terminator.
    if (textLength != 0 && WriteTextBytes(text, static_cast<int>(textLength)) != kQVResultOk) {
        return Finish(kQVResultReadWriteFailed);
    }
    // The terminator goes through WriteAnsi so that the file's encoder, if there is one, handles
    // it like other characters.
    return Finish(WriteAnsi('\0') ? kQVResultOk : kQVResultReadWriteFailed);
}

// Stores the bytes as they are, without encoder or byte order.
uint32_t CFileArchiveImpl::Write(const void* data, unsigned length) {
    const uint32_t result = BeginWrite();
    if (result != kQVResultOk) {
        return Finish(result);
    }
    if (data == nullptr) {
        return Finish(kQVResultInvalidArg);
    }
    return Finish(m_readWriter->WriteBytes(data, length) ? kQVResultOk : kQVResultReadWriteFailed);
}

uint32_t CFileArchiveImpl::WriteInt8(int8_t value) {
    return WriteUnsigned(1, static_cast<uint8_t>(value));
}
// Casting through the unsigned type of the same width keeps the bit pattern: -2 becomes 0xFFFE and
// goes out as FE FF in a little-endian file.
uint32_t CFileArchiveImpl::WriteInt16(int16_t value) {
    return WriteUnsigned(2, static_cast<uint16_t>(value));
}
uint32_t CFileArchiveImpl::WriteInt32(int32_t value) {
    return WriteUnsigned(4, static_cast<uint32_t>(value));
}
uint32_t CFileArchiveImpl::WriteInt64(int64_t value) {
    return Write64(static_cast<uint64_t>(value));
}
uint32_t CFileArchiveImpl::WriteUInt8(uint8_t value) {
    return WriteUnsigned(1, value);
}
uint32_t CFileArchiveImpl::WriteUInt16(uint16_t value) {
    return WriteUnsigned(2, value);
}
uint32_t CFileArchiveImpl::WriteUInt32(uint32_t value) {
    return WriteUnsigned(4, value);
}
uint32_t CFileArchiveImpl::WriteUInt64(uint64_t value) {
    return Write64(value);
}
uint32_t CFileArchiveImpl::WriteFloat(float value) {
    return WriteUnsigned(4, std::bit_cast<uint32_t>(value));
}
// Uses WriteUnsigned and not Write64, so that the layout matches ReadDouble: all eight bytes in
// one order, with no split into words.
uint32_t CFileArchiveImpl::WriteDouble(double value) {
    return WriteUnsigned(8, std::bit_cast<uint64_t>(value));
}

// Lets an unfinished character of the same kind continue, so one character of several bytes can
// arrive over several calls.
uint32_t CFileArchiveImpl::WriteAnsiChar(char value) {
    const uint32_t result = BeginWrite(Continues::AnsiChar);
    if (result != kQVResultOk) {
        return Finish(result);
    }
    return Finish(WriteAnsi(value) ? kQVResultOk : kQVResultReadWriteFailed);
}

uint32_t CFileArchiveImpl::WriteWideChar(char16_t value) {
    CCharEncoder* encoder = m_readWriter->GetEncoder();
    // Without an encoder the character is a plain two-byte number, and WriteUnsigned then drops
    // any unfinished character instead of continuing it.
    if (encoder == nullptr) {
        return WriteUnsigned(2, value);
    }
    const uint32_t result = BeginWrite(Continues::WideChar);
    if (result != kQVResultOk) {
        return Finish(result);
    }
    return Finish(encoder->WriteWideChar(*m_readWriter, value) ? kQVResultOk : kQVResultReadWriteFailed);
}

// Returns an archive that owns everything opened here, or null after undoing each step taken so
// far.
IQVFileArchive* OpenFileArchive(const char* path, unsigned mode, unsigned flags, unsigned encoding) {
    if (path == nullptr || path[0] == '\0') {
        SetThreadLastError(kQVResultInvalidArg);
        return nullptr;
    }
    // With bit 4 set, bit 1 is removed before the hook sees the flags: 5 becomes 4, while 1 passes
    // unchanged.
    const unsigned hookFlag = (flags & 4) != 0 ? (flags & ~1u) : flags;
    char temp[kDecryptTempPathSize] = {};
    const int answer = DecryptHook(path, hookFlag, temp);
    if (answer == -1) {
        SetThreadLastError(kQVResultAccessDenied);
        return nullptr;
    }
    // A plain copy counts only if the hook answered 0 and filled in a name; otherwise the given
    // path itself is opened.
    std::string tempPath = answer == 0 && temp[0] != '\0' ? std::string(temp) : std::string();
    const std::string openPath = ToNativePath(tempPath.empty() ? path : tempPath.c_str());
    base::ScopedFd fd;
    // Shared exit for failures after the hook has run. It closes the descriptor, deletes the plain
    // copy and sets the error last, after the cleanup calls.
    auto fail = [&](uint32_t code) -> IQVFileArchive* {
        fd.Reset();
        DeletePlainCopy(tempPath);
        SetThreadLastError(code);
        return nullptr;
    };
    const bool writing = mode == kArchiveWrite;
    // Writing creates a file that does not exist but keeps the contents of an existing one; the
    // destructor or SetEndOfFile removes what is left over.
    fd.Reset(writing ? open(openPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)
                     : base::OpenRegularFile(openPath.c_str(), O_RDONLY).Release());
    if (!fd.Valid()) {
        return fail(kQVResultCannotOpenFile);
    }
    const unsigned raw = (flags & kArchiveFlagRaw) != 0 ? 1 : 0;
    unsigned modeBits = writing ? 0u : unsigned{CFileReadWriter::kModeRead};
    modeBits |= raw != 0 ? unsigned{CFileReadWriter::kModeRaw} : 0u;
    auto* readWriter = new (std::nothrow) CFileReadWriter(fd.Get(), modeBits, kArchiveBufferSize);
    if (readWriter == nullptr) {
        return fail(kQVResultOutOfMemory);
    }
    // A raw archive skips this step, so its encoding argument has no effect.
    if (raw == 0 && !readWriter->SetupEncoding(encoding, writing)) {
        delete readWriter;
        return fail(kQVResultCannotOpenFile);
    }
    auto* archive = new (std::nothrow) CFileArchiveImpl(fd.Get(), writing ? kArchiveWrite : kArchiveRead, raw,
                                                        readWriter, std::move(tempPath));
    if (archive == nullptr) {
        delete readWriter;
        return fail(kQVResultOutOfMemory);
    }
    // Both owners hold the descriptor until this point. Without the release, ScopedFd would close
    // it on return under the live archive.
    fd.Release();  // the archive owns it now
    return archive;
}

namespace {

// Turns the null-and-last-error convention into a result code. A null path or out is refused
// before out is touched; later failures set it to null.
uint32_t OpenInto(const char* path, unsigned mode, unsigned flags, unsigned encoding, IQVFileArchive** out) {
    if (path == nullptr || out == nullptr) {
        return kQVResultInvalidArg;
    }
    *out = OpenFileArchive(path, mode, flags, encoding);
    return *out != nullptr ? kQVResultOk : GetThreadLastError();
}

}  // namespace

uint32_t OpenArchiveForRead(const char* path, unsigned encoding, IQVFileArchive** out) {
    return OpenInto(path, kArchiveRead, 1, encoding, out);
}
uint32_t OpenArchiveForWrite(const char* path, unsigned encoding, IQVFileArchive** out) {
    return OpenInto(path, kArchiveWrite, 1, encoding, out);
}
uint32_t OpenArchiveForRead(const char* path, IQVFileArchive** out) {
    return OpenInto(path, kArchiveRead, 1, 0, out);
}
uint32_t OpenArchiveForWrite(const char* path, IQVFileArchive** out) {
    return OpenInto(path, kArchiveWrite, 1, 0, out);
}
// Passes the raw flag alone, without the bit 1 the other openers set, so the hook sees different
// flags too.
uint32_t OpenArchiveRaw(const char* path, IQVFileArchive** out) {
    return OpenInto(path, kArchiveRead, kArchiveFlagRaw, 0, out);
}

// Opens the file as a read archive, so the characters judged are those the hook and the encoder
// deliver, not necessarily the bytes on disk. An empty file counts as text.
uint32_t IsTextFile(const char* path, unsigned* kind) {
    if (kind == nullptr) {
        return kQVResultInvalidArg;
    }
    *kind = 0;
    IQVFileArchive* archive = nullptr;
    const uint32_t opened = OpenArchiveForRead(path, &archive);
    if (opened != kQVResultOk) {
        return opened;
    }
    *kind = 2;
    char block[512] = {};
    for (;;) {
        // ReadString replaces the capacity with the count it read, so it has to be set again for
        // each block.
        unsigned length = sizeof(block);
        const uint32_t result = archive->ReadString(block, &length);
        // Stops at the first character that rules out text; a zero byte or 0x7F is enough.
        for (unsigned i = 0; i < length && *kind == 2; ++i) {
            const auto c = static_cast<unsigned char>(block[i]);
            // Bytes from 0x80 are parts of characters of several bytes.
            if (!(c == '\t' || c == '\r' || c == '\n' || (c >= 0x20 && c != 0x7F))) {
                *kind = 1;
            }
        }
        int end = 0;
        archive->IsEndOfFile(&end);
        // The end is tested before the general failure below, so running out of file is not taken
        // for an unreadable one.
        if (*kind == 1 || end != 0 || result == kQVResultEndOfFile) {
            break;
        }
        if (result != kQVResultOk) {
            *kind = 1;  // not readable as text
            break;
        }
    }
    archive->Release();
    return kQVResultOk;
}

}  // namespace foundation
