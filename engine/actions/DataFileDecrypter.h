// The engine's one decrypter of reference data files (body descriptions, support body lists,
// version lists). An encrypted file is deciphered once into a temporary plain copy in the
// private temporary folder, which callers read with the ordinary INI functions; copies are kept
// by source path until they are deleted (on request and at exit). A file that is not encrypted is
// left to the caller, who reads it directly.
//
// The cipher library is loaded from the program folder when first needed. Without it no file
// can be deciphered: plain files still read directly, and an encrypted one is reported as such
// rather than passed off as plain.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "foundation/archive/Cryptwell.h"
#include "platform/DynLib.h"

namespace engine {

// What a request found.
enum class DataFileState {
    Plain,          // not an encrypted container (or no file at all): read the file itself
    Decrypted,      // read the temporary copy
    NotDeciphered,  // an encrypted container that could not be deciphered: nothing to read
};

const char* DataFileStateText(DataFileState state);

// Why an encrypted file was not deciphered (state NotDeciphered).
enum class DecipherCause {
    None,
    NoCipherLibrary,  // the cipher library or its decryptor is not there
    TemporaryFolder,  // the private temporary folder cannot take the plain copy
    Refused,          // the library refused the file: another password or a damaged container
    Unknown,          // neither can be told (the copy was cut short with room left, or the folder
                      // does not tell its room)
    TooLarge,         // the sealed content is larger than any data file of the suite may be
};

// The most a sealed data file may carry after its header: body descriptions, lists and INI texts
// are a few kilobytes, so a larger one is refused before anything of it is deciphered.
inline constexpr uint64_t kMaxSealedContent = uint64_t{1} << 20;

struct DecipherFailure {
    DecipherCause cause = DecipherCause::None;
    int error = 0;       // TemporaryFolder: the system's error
    std::string folder;  // TemporaryFolder: the folder that cannot take the copy
    std::string detail;  // NoCipherLibrary: what the loader said
    uint64_t size = 0;   // TooLarge: the bytes of sealed content the file carries
};

// The cause as a clause of a message, e.g. "the temporary folder /tmp/f/ cannot take its
// deciphered copy (No space left on device)"; empty for None.
std::string DecipherFailureText(const DecipherFailure& failure);

}  // namespace engine

class C_DataFileDecrypter {
public:
    // The cipher library of the program folder.
    C_DataFileDecrypter();
    // A cipher library at an absolute path (tests).
    explicit C_DataFileDecrypter(std::string libraryPath);
    // Releases the decryptor, frees the library and deletes every copy.
    ~C_DataFileDecrypter();
    C_DataFileDecrypter(const C_DataFileDecrypter&) = delete;
    C_DataFileDecrypter& operator=(const C_DataFileDecrypter&) = delete;

    // The path of the plain copy of an encrypted source, or null: the caller then reads the
    // source itself (state Plain) or has nothing to read (state NotDeciphered). The path stays
    // valid until the copies are deleted. The same source (letter case aside, when it is the same
    // file) is deciphered once. The password is passed to the library only, never logged.
    // failure, when given, receives why a NotDeciphered file was not deciphered (else None). The
    // library says only that it failed: the decrypter then sets what the library wrote against the
    // size of the plain copy, the process's file-size limit and the folder's free room, to tell a
    // folder that cannot take the copy from a file the library refuses, and writes nothing itself.
    // These ignore quotas, and some file systems do not tell their room: where neither cause can
    // be told, the cause is Unknown.
    const char* DecryptToTempFile(const char* source, const char* password,
                                  engine::DataFileState* state = nullptr,
                                  engine::DecipherFailure* failure = nullptr);
    // Deletes every copy (closing a stream attached to it first) and empties the list; 1.
    int DeleteTempFiles();
    // Deletes the one copy at tempPath (a path handed out above) once its reader is done with it;
    // the next request for its source deciphers it again. 1 when a copy has that path, else 0 (a
    // path that is no copy, such as a plain source, is never touched).
    int DeleteTempFile(const char* tempPath);
    // Attaches a stream that a caller opened on a copy, so the deletion closes it; 1 when a copy
    // has that path, else 0.
    int AttachFile(FILE* stream, const char* tempPath);

    // Whether the library and its decryptor are there (loads them on first need).
    bool HasDecryptor();

private:
    struct Copy {
        std::string source;
        std::string temporary;
        FILE* stream = nullptr;
        bool deleted = false;  // the file is gone; the entry stays so handed-out paths stay in place
    };

    Copy* FindCopy(const char* source);
    static void DeleteCopyFile(Copy& copy);
    void DeleteCopies();

    std::string libraryPath_;  // empty: the program folder's library
    bool loadTried_ = false;
    std::string loadError_;  // why there is no decryptor
    platform::DynLib library_;
    foundation::I_Cryptwell* decryptor_ = nullptr;
    std::deque<Copy> copies_;  // a deque keeps the handed-out paths in place
};

namespace engine {

// The process-wide decrypter and its operations.
C_DataFileDecrypter& DataFileDecrypter();
const char* DecryptDataFile(const char* source, const char* password, DataFileState* state = nullptr,
                            DecipherFailure* failure = nullptr);
int DeleteDataFileTempFiles();
int DeleteDataFileTempFile(const char* tempPath);
int AttachDataFile(FILE* stream, const char* tempPath);

// The password the suite's data files are encrypted with: a setting, never logged.
std::string DataFilePassword();

}  // namespace engine
