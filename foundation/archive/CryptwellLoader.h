// The cipher library (libCryptwell.so beside the program, or in its Tools
// folder), loaded on first need and freed at exit, and the decrypt-on-read hook
// the file archive calls before it opens a file. Also loads other libraries by
// path and asks them for their registration entry or a class object.
#pragma once

#include <cstdint>

#include "foundation/archive/Cryptwell.h"
#include "foundation/runtime/Guid.h"
#include "foundation/runtime/ResultCodes.h"

namespace foundation {

// A new decryptor object (the caller releases it), or null. The library is
// searched once; when it is absent no later call searches again.
I_Cryptwell* LoadCryptwellLibrary();
void FreeCryptwellLibrary();
// Forgets an earlier search so the next call searches again (tests).
void ResetCryptwellLoaderForTesting();

// False with last error 0x80070057 for a null path; false without the library.
bool IsFileEncrypted(const char* path);
// Whether the file starts with the container tag, read without the library (which may be
// missing): an enciphered file must not pass for a plain one.
bool HasCryptwellContainerTag(const char* path);
// Deciphers path into target with the configured password.
bool DecryptToTempFile(const char* path, const char* target);

inline constexpr unsigned kDecryptFlagOnRead = 4;
inline constexpr unsigned kDecryptTempPathSize = 260;
using DecryptHandler = int (*)(const char* path, unsigned flag, char* tempPath);

// 1: open the file itself; 0: read the plain copy named in tempPath (a
// kDecryptTempPathSize buffer), which the caller deletes when done (the hook's
// own copies live in the private temporary folder; a handler's may lie
// anywhere); -1: refuse the file.
int DecryptHook(const char* path, unsigned flag, char* tempPath);
// Deletes a plain copy made by DecryptHook; refuses paths outside the private
// temporary folder.
bool DiscardDecryptedCopy(const char* tempPath);

bool IsDecryptHookEnabled(unsigned flag);
void EnableDecryptHook(unsigned flag, bool on);
// Replaces the handlers of the bits 1, 2 and 4 set in flags; returns the
// previous handler of the last bit replaced.
DecryptHandler SetDecryptHandler(unsigned flags, DecryptHandler handler);
DecryptHandler GetDecryptHandler(unsigned flag);

// Loads a library by path (made absolute, never through the search path); with
// useLoaded an already loaded library of that path is returned. Null on
// failure. Free with FreeLibraryModule.
void* LoadLibraryFromFolder(const char* path, bool useLoaded);
void FreeLibraryModule(void* module);
// Calls the library's "DllRegisterServer".
uint32_t RegisterLibrary(const char* path);
// The interface from the library's "DllGetClassObject", or through its class
// factory. On success the library stays loaded.
uint32_t GetClassObjectFromLibrary(const char* path, const GUID* classId, const GUID* interfaceId,
                                   void** out);

}  // namespace foundation
