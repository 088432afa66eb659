// Path and folder helpers of the run-time layer. '\' and '/' count alike as
// separators; results use '/' unless asked otherwise, and every file-system
// call turns '\' into '/'. There are no drive letters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/common/CLString.h"
#include "platform/SystemTime.h"

namespace foundation::rt {

// A module is a loaded library's handle as the loader gives it (dlopen, or
// GetWindowModule); null stands for the main program.
// The module's file and its folder (without a trailing separator); empty for a
// handle the loader does not know.
C_CLString GetModuleFilePath(void* module = nullptr);
C_CLString GetModuleFolderPath(void* module = nullptr);
C_CLString GetProgramFolder();
C_CLString GetCurrentFolder();
// The folder of the system's own libraries (the one the C library was loaded
// from, links resolved) and the folder the system is installed in ("/usr").
C_CLString GetSystemFolder();
C_CLString GetWindowsFolder();
// The private temporary folder without a trailing separator; with a non-empty
// name, '/' and the name appended.
C_CLString GetTempFolderPath(const char* name = nullptr);
// The temporary folder, the optional sub-folder, and a new "{GUID}.temp" name.
// Only the name is made; the sub-folder is not created.
C_CLString MakeTempFilePath(const char* subFolder = nullptr);

// There are no short names here: both give the path unchanged.
C_CLString GetShortPathForm(const char* path);
C_CLString GetLongPathForm(const char* path);
// The absolute path with '.' and '..' resolved in the text (links are not
// followed); a relative path is taken from the current folder. A trailing
// separator stays. Empty for a null or empty path.
C_CLString GetFullPath(const char* path, bool longForm = true);
// path relative to the folder base: "./name" inside it, "../..." above it. A
// path ending in a separator counts as a folder. The path unchanged when
// either is empty.
C_CLString MakeRelativePathTo(const char* base, const char* path);

inline constexpr unsigned kNormalizeKeepFull = 1;  // clear: relative to base
inline constexpr unsigned kNormalizeShort = 2;
inline constexpr unsigned kNormalizeLong = 4;
inline constexpr unsigned kNormalizeBackslash = 8;  // every '/' becomes '\'
// URLs, network paths ("\\" or "//") and empty paths are left alone. A
// dot-relative path is taken from base; then the full path is made.
void NormalizePath(C_CLString& path, const char* base, unsigned flags);

bool IsDotRelativePath(const char* path);
// Removes prefix and the separator after it when path starts with prefix at a
// component boundary.
bool StripPathPrefix(C_CLString& path, const char* prefix);
// 0 when the first n characters (all when n < 0) are equal, letters without
// regard to case and '/' equal to '\'; n == 0 or identical pointers are equal,
// a null or empty text different. Otherwise the sign of the first difference.
int ComparePathPrefix(const char* a, const char* b, int n);
C_CLString GetFirstPathComponent(const char* path);
// Behind the last separator (path itself without one); null for null.
const char* FindFileName(const char* path);
C_CLString GetFileTitle(const char* path);
// Everything before the last separator; empty when none or it is the first.
C_CLString GetFolderPart(const char* path);
// Behind the last '.' of the file name, or the end of the text when none.
const char* FindFileExtension(const char* path);
// The same pointer; buffer (size bytes) receives the extension of the path's
// long form, cut to fit and always terminated.
const char* FindFileExtension(const char* path, char* buffer, size_t size);
void ChangeExtension(C_CLString& path, const char* ext);
// Shortens path in place to at most maxLength characters for display.
void CompactPath(char* path, int maxLength, bool keepName);

// The path exists, or is missing and can be made into a full path. The thread's
// last error is kept.
bool IsValidPath(const char* path);
bool IsValidFileName(const char* name);
bool PathExists(const char* path);
bool FolderExists(const char* path);
bool TruncateFile(const char* path);
// Ends the open file at its start; on failure the old position is restored.
bool TruncateHandle(int fd);
// File attributes. Only the read-only one has a meaning here: set, it takes every
// write permission away; cleared, it gives the owner write permission back.
inline constexpr uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr uint32_t kFileAttributeHidden = 0x02;
// The file's attributes: read-only when its owner may not write it, hidden when
// its name starts with '.'; 0xFFFFFFFF when the file is missing.
uint32_t GetFileAttributes(const char* path);
// The attributes with set added and clear removed; false when the file is
// missing or its permissions cannot be changed.
bool ChangeFileAttributes(const char* path, uint32_t clear, uint32_t set);
// The file's creation (birth, or else last change of its content), last access
// and last write times as local calendar times; each output is optional and
// zeroed first. False (last error set) when the file cannot be examined.
bool GetFileTimes(const char* path, platform::SystemTime* created, platform::SystemTime* accessed,
                  platform::SystemTime* written);
bool GetFileTimes(int fd, platform::SystemTime* created, platform::SystemTime* accessed,
                  platform::SystemTime* written);
// True also when the folder exists.
bool CreateFolder(const char* path);
// Creates every missing folder on the way (trailing blanks and separators are
// ignored).
bool CreateFolderPath(const char* path);
// Removes everything in the folder except the entries whose names start with
// '.', recursing into subfolders, then the folder; a folder that keeps such an
// entry stays. Links are removed, never followed, also one that takes a
// subfolder's name while the removal is at it; a path whose last name is "."
// or ".." (which would lead through a link before it) is refused, with nothing
// removed. The caller's rights are used as they are: no mode is changed, and a
// subfolder the caller may not list or empty stays. True when the folder is
// gone.
bool DeleteFolderTree(const char* path);
// The same, keeping the folder. True when every entry it removes is gone.
bool EmptyFolder(const char* path);

}  // namespace foundation::rt
