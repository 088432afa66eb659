// Turns a memory buffer into a password zip archive of one entry and back (the form in which the
// HDB header record keeps its bytes 4..127). It does no cryptography of its own: the zip facade
// builds and reads the archive, entirely in memory, so no temporary file is ever made.
#pragma once

#include <cstdint>
#include <string>

#include "engine/hdb/PasswordZip.h"

class C_BufferEncrypter {
public:
    C_BufferEncrypter() = default;
    C_BufferEncrypter(const C_BufferEncrypter&) = delete;
    C_BufferEncrypter& operator=(const C_BufferEncrypter&) = delete;
    virtual ~C_BufferEncrypter() = default;

    // 1 with *out / *outLength set to the archive's bytes, which this object owns until its next
    // operation or its destruction; 0 on failure, the outputs left as they were.
    int EncryptBuffer(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* outLength,
                      const char* password);
    // 1 with the content of the archive's first entry (an empty entry fails), held as above. An
    // entry that claims or holds more than maxLength bytes fails before it is inflated further.
    int DecryptBuffer(const uint8_t* archive, uint32_t length, uint8_t** out, uint32_t* outLength,
                      const char* password, uint32_t maxLength);

    // Creates or replaces the file with the data in full; 1 on success.
    static int WriteBufferToFile(const char* path, const uint8_t* data, uint32_t length);
    // The process's private temporary folder with its trailing separator.
    static const char* GetTempFolder();

private:
    // The name the entry is stored under: "HDBBuf" with the local time (hour, minute, second,
    // millisecond) and a number that tells this process's archives apart.
    static std::string EntryName();

    engine::zip::Bytes m_Output;
};
