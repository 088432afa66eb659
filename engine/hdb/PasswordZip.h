// Password zip archives: the one way every part of the engine makes and reads zip archives.
//
// Archives written here are ordinary zip archives whose entries are deflated and, when a password
// is given, encrypted with the traditional PKWARE method (the form other zip tools read with the
// same password). Readers take stored and deflated entries, encrypted or not. Every entry read is
// read to its end, and a read, inflate, CRC or length error fails the whole operation: the check
// byte of the traditional method lets a wrong password through about once in 256 tries, so only
// the complete read tells a right password from a wrong one. The one exception is a reader that
// asks for only the first bytes of a longer entry (Limit::cut): it stops there, unchecked.
//
// Paths may use '\' or '/'. Nothing here writes a temporary file: archives are built and read in
// memory, and files are written only once their content is complete (replaced atomically).
// Passwords are never logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::zip {

using Bytes = std::vector<uint8_t>;

// The deflate level of single-file archives; folder archives use the library's default level.
inline constexpr int kSingleEntryLevel = 9;

// ---- Writing ----

// A new archive in memory that holds data as its only entry, named entryName.
bool ZipBuffer(const void* data, size_t size, const std::string& entryName, const std::string& password,
               Bytes& archive);
// The same with the content of a file, stored under its file name only (no folder).
bool ZipFile(const std::string& path, const std::string& password, Bytes& archive);
// ZipFile written to zipPath; an existing file there is replaced.
bool ZipFileToFile(const std::string& path, const std::string& zipPath, const std::string& password);
// Every file and folder under folder, named by its path relative to folder with '/' between the
// parts, in name order. Symbolic links are neither followed nor stored; special files are left out.
bool ZipFolderToFile(const std::string& folder, const std::string& zipPath, const std::string& password);

// ---- Reading ----

// Every read of an entry is bounded by its caller: an archive is outside input, and a few
// kilobytes of deflated data can claim and hold gigabytes. The size an entry claims is checked
// before anything is inflated, and inflating stops at the limit even when the claim is too small.
struct Limit {
    size_t bytes = 0;
    // false: an entry longer than bytes fails the read. true: the read stops after bytes bytes and
    // gives them (the entry's check over its whole length is then not made).
    bool cut = false;
};
inline constexpr Limit UpTo(size_t bytes) {
    return Limit{bytes, false};
}
inline constexpr Limit FirstBytes(size_t bytes) {
    return Limit{bytes, true};
}

// The largest program image, Cod file or extracted file an archive of the suite may hold.
inline constexpr size_t kMaxImageSize = size_t{256} * 1024 * 1024;
// The largest archive that holds at most content bytes: deflate adds a few bytes per block, the
// archive's records a few kilobytes.
inline constexpr uint64_t ArchiveSizeFor(uint64_t content) {
    return content + content / 1024 + 1024 * 1024;
}
inline constexpr uint64_t kMaxImageArchiveSize = ArchiveSizeFor(kMaxImageSize);

// The size the archive's first entry (entry 0) says it holds; nothing is inflated. False when the
// archive does not open or records no size.
bool FirstEntrySize(const void* archive, size_t size, uint64_t& entrySize);
// The content of the archive's first entry (entry 0).
bool UnzipFirstEntry(const void* archive, size_t size, const std::string& password, Limit limit,
                     Bytes& content);
// The same from a file; a file larger than kMaxImageArchiveSize is no archive of ours.
bool UnzipFirstEntryFromFile(const std::string& zipPath, const std::string& password, Limit limit,
                             Bytes& content);
// Entry 0 written as folder/name, whatever name it was stored under; an existing file is replaced.
bool UnzipFirstEntryToFile(const std::string& zipPath, const std::string& folder, const std::string& name,
                           const std::string& password, Limit limit);
// Every entry under folder (made when missing), folders as folders. Every entry is checked and read
// before anything is written: a name that would leave the folder (absolute, "..", empty parts), two
// entries of one name, entries that together hold more than totalBytes, or any entry that fails to
// read fails the whole extraction with nothing written. Files and folders are made without
// following a symbolic link on the way; an existing file of the same name is replaced.
bool UnzipToFolder(const std::string& zipPath, const std::string& folder, const std::string& password,
                   size_t totalBytes);

// ---- Whole files, shared by the zip users ----

// The whole content of a regular file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, Bytes& content);
// The same for a file of at most maxSize bytes; a larger one fails before anything of it is read.
// It is opened once and read through that descriptor no further than the size it had at the open,
// so a file that grows meanwhile, or one put in its place, is not read on.
bool ReadWholeFile(const std::string& path, Bytes& content, uint64_t maxSize);
// Replaces the file with exactly these bytes (written beside it and renamed over it). error, when
// given, receives the system's error of a failed write (0 on success).
bool WriteWholeFile(const std::string& path, const void* data, size_t size, int* error = nullptr);

}  // namespace engine::zip
