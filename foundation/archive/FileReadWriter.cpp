/*
 * Moves bytes between a file descriptor and one buffer whose current index serves both directions:
 * reads take bytes from current up to end, writes add them at current, after start. SetupEncoding
 * comes first, because the byte order of 16-bit units and the mark that seeks must avoid depend on
 * the encoder it picks. Large transfers skip the buffer once it is empty. The file pointer can
 * therefore differ from the logical position, which GetPosition works out and Flush makes equal
 * again.
 */
#include "foundation/archive/FileReadWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/archive/CharEncoder.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/FullIo.h"

namespace foundation {

CFileReadWriter::CFileReadWriter(int fd, unsigned modeBits, unsigned bufferSize, uint8_t* callerBuffer)
    : m_mode(modeBits), m_fd(fd) {
    // A caller's buffer under 128 bytes is passed over, so a size of 64 leads to an own buffer of
    // 128. A buffer that is taken must outlive this object, as the destructor may still flush from
    // it.
    if (callerBuffer != nullptr && bufferSize >= kMinBufferSize) {
        m_callerBuffer = 1;
        m_bufferSize = bufferSize;
        m_buffer = callerBuffer;
    } else {
        m_bufferSize = bufferSize >= kMinBufferSize ? bufferSize : kMinBufferSize;
        m_own.resize(m_bufferSize);
        m_buffer = m_own.data();
    }
}

CFileReadWriter::~CFileReadWriter() {
    // Flushing matters when reading too: it leaves the descriptor at the logical position for its
    // owner. The result is dropped, so a caller who must know of a failed write calls Flush first.
    if ((m_mode & kModeNoFlush) == 0) {
        Flush();
    }
}

unsigned CFileReadWriter::MarkLength() const {
    unsigned length = 0;
    if (m_encoder != nullptr) {
        m_encoder->GetByteOrderMark(&length);
    }
    return length;
}

bool CFileReadWriter::SetupEncoding(unsigned code, bool writing) {
    m_pushedCount = 0;
    DropPartialCharacter(true, true);
    int64_t size = 0;
    if (!GetFileSize64(m_fd, &size)) {
        return false;
    }
    // Detection is not run for an empty file: reading takes ANSI, writing keeps the requested
    // code, or ANSI if none was given. For a file with content, a detected code is stored by the
    // condition itself and the body is skipped.
    if (size == 0 || (code == kEncodingNone && (code = DetectEncoding(m_fd)) == kEncodingNone)) {
        // A file without a mark is ANSI, so values keep one byte order
        // whether the file was empty or not.
        code = code == kEncodingNone || (size == 0 && !writing) ? kEncodingAnsi : code;
    }
    m_encodingCode = code;
    m_encoder = GetEncoderByCodePage(code);
    if (m_encoder != nullptr && !m_encoder->IsBigEndian()) {
        m_mode |= kModeLittleEndian;
    } else {
        m_mode &= ~kModeLittleEndian;
    }
    unsigned markLength = 0;
    const uint8_t* mark = m_encoder != nullptr ? m_encoder->GetByteOrderMark(&markLength) : nullptr;
    if (size == 0) {
        return !writing || markLength == 0 || WriteBytes(mark, markLength);
    }
    // A non-empty file rewritten in an encoding whose mark it lacks gets the
    // mark, so that the file reads back in the encoding it was written in.
    if (writing && markLength != 0 && DetectEncoding(m_fd) != code) {
        return SetFilePosition64(m_fd, 0, 0) && WriteBytes(mark, markLength);
    }
    int64_t saved = 0;
    if (!GetFilePosition64(m_fd, &saved)) {
        return false;
    }
    // Moves only a pointer that stands inside the mark: with a 3-byte mark, 0 becomes 3 while 10
    // stays.
    if (saved < static_cast<int64_t>(markLength)) {
        saved = markLength;
    }
    return SetFilePosition64(m_fd, saved, 0);
}

// The needed count must not exceed the buffer size, since a full buffer also ends the loop with
// true. With 3 bytes unread and 10 needed, the 3 move to the front and reading goes on behind
// them. On failure the bytes gathered so far stay unread in the buffer.
bool CFileReadWriter::Refill(unsigned needed) {
    const unsigned unread = m_end - m_current;
    if (unread >= needed) {
        return true;
    }
    std::memmove(m_buffer, m_buffer + m_current, unread);
    m_current = 0;
    m_end = unread;
    while (m_end < needed && m_end < m_bufferSize) {
        const ssize_t got = read(m_fd, m_buffer + m_end, m_bufferSize - m_end);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            SetThreadLastError(static_cast<uint32_t>(errno));
            return false;
        }
        if (got == 0) {
            SetThreadLastError(kSystemErrorEndOfFile);
            return false;
        }
        m_end += static_cast<unsigned>(got);
    }
    return true;
}

bool CFileReadWriter::ReadBytes(void* out, unsigned count, unsigned* got) {
    auto* target = static_cast<uint8_t*>(out);
    *got = 0;
    unsigned take = m_end - m_current < count ? m_end - m_current : count;
    std::memcpy(target, m_buffer + m_current, take);
    m_current += take;
    *got = take;
    count -= take;
    if (count == 0) {
        return true;
    }
    // Whole buffer sizes go straight into the caller's memory.
    if (count >= m_bufferSize) {
        // The buffer is empty here, so going past it keeps the byte order. With a buffer of 128,
        // 10 unread and 300 asked for, 10 were copied, 256 are read directly and 34 come through
        // Refill.
        const unsigned direct = count - count % m_bufferSize;
        const size_t n = base::ReadFull(m_fd, target + *got, direct);
        *got += static_cast<unsigned>(n);
        if (n < direct) {
            SetThreadLastError(errno == 0 ? kSystemErrorEndOfFile : static_cast<uint32_t>(errno));
            return false;
        }
        count -= direct;
    }
    if (count == 0) {
        return true;
    }
    // What Refill gathered before a failure is still handed out and counted.
    const bool whole = Refill(count);
    take = m_end - m_current < count ? m_end - m_current : count;
    std::memcpy(target + *got, m_buffer + m_current, take);
    m_current += take;
    *got += take;
    return whole;
}

bool CFileReadWriter::ReadExact(void* out, unsigned count) {
    if (count > m_bufferSize) {
        SetThreadLastError(kQVResultInvalidArg);
        return false;
    }
    if (!Refill(count)) {
        return false;
    }
    std::memcpy(out, m_buffer + m_current, count);
    m_current += count;
    return true;
}

bool CFileReadWriter::WriteOut(const uint8_t* data, unsigned count) {
    if (!base::WriteFull(m_fd, data, count)) {
        SetThreadLastError(errno == 0 ? kSystemErrorWriteFault : static_cast<uint32_t>(errno));
        return false;
    }
    return true;
}

bool CFileReadWriter::WriteBytes(const void* data, unsigned count) {
    const auto* source = static_cast<const uint8_t*>(data);
    while (count > 0) {
        const unsigned room = m_bufferSize - m_current;
        const unsigned take = count < room ? count : room;
        std::memcpy(m_buffer + m_current, source, take);
        m_current += take;
        source += take;
        count -= take;
        // Emptying a full buffer at once keeps room above zero for the next call. With a buffer of
        // 128 holding 100 bytes, 300 more split into 28 that fill it, 256 written directly and 16
        // left pending.
        if (m_current == m_bufferSize) {
            if (!Flush()) {
                return false;
            }
            // Whole buffer sizes are written directly.
            const unsigned direct = count - count % m_bufferSize;
            if (direct != 0) {
                if (!WriteOut(source, direct)) {
                    return false;
                }
                source += direct;
                count -= direct;
            }
        }
    }
    return true;
}

bool CFileReadWriter::ReadUnit(uint16_t* out) {
    uint8_t b[2] = {};
    if (!ReadExact(b, 2)) {
        return false;
    }
    *out = IsLittleEndian() ? base::LoadLe16(b) : base::LoadBe16(b);
    return true;
}

bool CFileReadWriter::WriteUnit(uint16_t unit) {
    uint8_t b[2];
    IsLittleEndian() ? base::StoreLe16(b, unit) : base::StoreBe16(b, unit);
    return WriteBytes(b, 2);
}

// When reading with the pointer at 128 and 88 bytes unread, the pointer goes back to 40. When
// writing, the pending bytes are forgotten even if WriteOut fails, so a second call does not try
// them again.
bool CFileReadWriter::Flush() {
    if (IsReading()) {
        const unsigned unread = m_end - m_current;
        m_current = m_end = 0;
        return unread == 0 || SetFilePosition64(m_fd, -static_cast<int64_t>(unread), 1);
    }
    const unsigned pending = m_current - m_start;
    const bool ok = WriteOut(m_buffer + m_start, pending);
    m_current = m_start = 0;
    return ok;
}

bool CFileReadWriter::GetPosition(int64_t* out) const {
    int64_t pointer = 0;
    if (!GetFilePosition64(m_fd, &pointer)) {
        return false;
    }
    *out = IsReading() ? pointer - (m_end - m_current) : pointer + (m_current - m_start);
    return true;
}

bool CFileReadWriter::SeekTo(int64_t position) {
    int64_t current = 0;
    if (!GetPosition(&current)) {
        return false;
    }
    const int64_t mark = MarkLength();
    if (position < mark) {
        position = mark;
    }
    if (position == current) {
        return true;
    }
    m_pushedCount = 0;
    DropPartialCharacter(true, true);
    // Must come before the move, because pending bytes belong at the old position.
    if (!Flush()) {
        return false;
    }
    return SetFilePosition64(m_fd, position, 0);
}

bool CFileReadWriter::DropPartialCharacter(bool ansiBytes, bool highSurrogate) {
    bool dropped = false;
    if (ansiBytes && m_pendingAnsiCount != 0) {
        m_pendingAnsiCount = 0;
        dropped = true;
    }
    if (highSurrogate && m_pendingHigh != 0) {
        m_pendingHigh = 0;
        dropped = true;
    }
    return dropped;
}

void CFileReadWriter::PushBack(const char* bytes, unsigned count) {
    count = count > sizeof(m_pushed) ? sizeof(m_pushed) : count;
    std::memcpy(m_pushed, bytes, count);
    m_pushedCount = count;
    m_pushedFirst = 0;
}

bool CFileReadWriter::TakePushedBack(char* out) {
    // The first index can be above the count, as ClearPushedBack zeroes the count alone.
    if (m_pushedFirst >= m_pushedCount) {
        m_pushedCount = m_pushedFirst = 0;
        return false;
    }
    *out = m_pushed[m_pushedFirst++];
    return true;
}

}  // namespace foundation
