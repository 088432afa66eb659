/*
 * Wraps the in-memory zip functions so that each result lives in one buffer owned by the object.
 * Both directions work alike: empty that buffer, let the facade fill a local one, and move it in
 * only on success. The pointer handed out leads into the member, so the next call on the object
 * ends it, even a call that fails.
 */
#include "engine/hdb/BufferEncrypter.h"

#include <atomic>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/TempDir.h"

int C_BufferEncrypter::EncryptBuffer(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* outLength,
                                     const char* password) {
    m_Output.clear();
    if (out == nullptr || outLength == nullptr || password == nullptr) {
        return 0;
    }
    engine::zip::Bytes archive;
    // The caller receives the length in 32 bits, so a larger archive is refused instead of being
    // reported too short.
    if (!engine::zip::ZipBuffer(data, length, EntryName(), password, archive) || archive.empty() ||
        archive.size() > UINT32_MAX) {
        return 0;
    }
    m_Output = std::move(archive);
    *out = m_Output.data();
    *outLength = static_cast<uint32_t>(m_Output.size());
    return 1;
}

int C_BufferEncrypter::DecryptBuffer(const uint8_t* archive, uint32_t length, uint8_t** out,
                                     uint32_t* outLength, const char* password, uint32_t maxLength) {
    m_Output.clear();
    if (out == nullptr || outLength == nullptr || password == nullptr) {
        return 0;
    }
    engine::zip::Bytes content;
    if (!engine::zip::UnzipFirstEntry(archive, length, password, engine::zip::UpTo(maxLength), content) ||
        content.empty()) {
        return 0;
    }
    m_Output = std::move(content);
    *out = m_Output.data();
    *outLength = static_cast<uint32_t>(m_Output.size());
    return 1;
}

int C_BufferEncrypter::WriteBufferToFile(const char* path, const uint8_t* data, uint32_t length) {
    // Null data is accepted only with length 0, which writes an empty file.
    if (path == nullptr || *path == '\0' || (data == nullptr && length != 0)) {
        return 0;
    }
    return engine::zip::WriteWholeFile(path, data, length) ? 1 : 0;
}

const char* C_BufferEncrypter::GetTempFolder() {
    return platform::PrivateTempDir().c_str();
}

std::string C_BufferEncrypter::EntryName() {
    static std::atomic<unsigned> sequence{0};
    const platform::SystemTime now = platform::GetClock().LocalTime();
    char name[64];
    // The counter separates archives made within the same millisecond. At 09:05:07 and 12
    // milliseconds the third archive of the process is named "HDBBuf090507122".
    std::snprintf(name, sizeof(name), "HDBBuf%02u%02u%02u%u%u", now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds, sequence.fetch_add(1));
    return name;
}
