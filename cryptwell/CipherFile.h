// The file side of the cipher library's codec: the container format and encrypted-file images
// on disk.
//
// Container: "QVEN", a 16-bit little-endian length N (0 is invalid), N bytes of header image (an
// encrypted-file image under the header key whose plaintext is the password text), then the
// payload image (the data file under the password) to the end of the file. A file without the
// tag is one encrypted-file image under the password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/archive/Cryptwell.h"

namespace cryptwell {

inline constexpr size_t kPasswordBufferSize = 100;    // at most 99 characters
inline constexpr size_t kHeaderTextBufferSize = 256;  // at most 255 characters

// The size of the open file; the file position is kept.
bool StreamSize(FILE* file, uint64_t& size);

// Whether the open file starts with the tag; the file position is kept.
bool HasContainerMagic(FILE* file);

// The header image deciphered under the header key, compared with the password (byte for byte,
// letter case counts). Nothing of the deciphered text is left in memory or on disk. False for an
// image that yields no text or a text of 256 characters or more.
bool HeaderMatchesPassword(const uint8_t* image, size_t length, const char* headerKey, const char* password);

// Deciphers imageSize bytes of source (from its current position: IV and ciphertext) under the
// key text into destination, created or overwritten before anything is deciphered; the codec's
// result. When destination is the source file itself, the image is read into memory first.
int DecryptImageToFile(FILE* source, uint64_t imageSize, const char* destination, const char* keyText);

// Writes a container of the source file into destination with fresh random IVs. For the build's
// sealing of reference data; no operation of the library's interface reaches it.
int SealContainerFile(const char* source, const char* destination, const char* headerKey,
                      const char* password);

// Random bytes from a multiply-with-carry generator seeded once from the processor's
// time-stamp counter; each 32-bit output is handed out least significant byte first.
void FillRandomBytes(uint8_t* out, size_t length);

}  // namespace cryptwell
