// Path texts of the common library. Paths are Windows-style texts: both '\' and '/' count as folder
// separators, and where a function builds a path it puts '\' between the parts, so the results are
// the ones stored files and callers expect. Only a function that touches the file system turns '\'
// into '/' (ToNativePath) before it calls the system. Drive letters do not exist here: the drive of
// a split path is always empty.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/common/CLString.h"

namespace foundation {

// The size of the fixed path buffers: a C-text path of kMaxPath characters or more is refused.
inline constexpr size_t kMaxPath = 260;

// The path with every '\' turned into '/', for handing to the system. A null text gives "".
std::string ToNativePath(const char* path);
std::string ToNativePath(const std::string& path);

// True when the text starts with a drive ("X:").
bool HasDrivePrefix(const char* path);

// ---- Paths on C texts. Output buffers hold outSize bytes (kMaxPath unless told otherwise). ----

// Points behind the later of the last '\' and the last '/'; the whole text when there is none.
// A null path gives null.
const char* GetFileNamePart(const char* path);

// Copies the text behind the last '.' when no separator follows that dot, without one trailing
// line feed; otherwise (and for a refused path or an extension that does not fit) out is empty.
void GetExtensionText(const char* path, char* out, size_t outSize = kMaxPath);

// Copies the path cut before the later of its last '\' and '/'; empty when there is none or the
// path is refused.
void GetFolderText(const char* path, char* out, size_t outSize = kMaxPath);

// Splits a path into drive (always empty), folder (with its trailing separator), name and
// extension (with its '.'), like the C library's checked splitter: a null buffer needs size 0 and
// skips that part. Returns 0, or EINVAL (null path, bad buffer, path of kMaxPath characters or more)
// or ERANGE (a part does not fit); on failure every given buffer is emptied.
int SplitPath(const char* path, char* drive, size_t driveSize, char* folder, size_t folderSize, char* name,
              size_t nameSize, char* extension, size_t extensionSize);

// ---- Paths on strings. Index functions give -1 for "none". ----

// The index of the later of the last '\' and the last '/'.
int FindLastSlash(const C_CLString& path);
// The index of the last '.' when it lies behind every separator.
int FindExtensionDot(const C_CLString& path);

// The text behind the last separator (the whole text when there is none).
C_CLString GetFileNameFromPath(const C_CLString& path);
// The text behind the extension dot; empty when there is none.
C_CLString GetFileExtension(const C_CLString& path);
// The name between the last separator and the extension dot (the whole name without an extension).
C_CLString GetFileNameWithoutExt(const C_CLString& path);
// The text before the extension dot; empty when there is no extension.
C_CLString RemoveFileExtension(const C_CLString& path);
// The text before the last separator, with that separator when withSlash; without a separator
// ".\" with withSlash, else empty.
C_CLString GetFolderFromPath(const C_CLString& path, bool withSlash);

// True when the path holds "\." or "/." (which covers "\.." and "/..").
bool HasRelativeComponent(const C_CLString& path);

// folder and name with exactly one separator between them: '\' is added when neither has one, the
// name's is dropped when both have one. When either is empty the result is the folder.
C_CLString JoinPath(const C_CLString& folder, const C_CLString& name);

// The path without its extension, followed by the extension text as given (".bin", or "" to drop).
C_CLString ReplaceExtension(const C_CLString& path, const char* extension);
C_CLString ReplaceExtension(const C_CLString& path, const C_CLString& extension);

// 0 for an empty path; otherwise replaces the extension, putting a '.' in front of an extension
// given without one, and gives 1.
int SetFileExtension(C_CLString& path, const C_CLString& extension);

// Renames the file to folder + name + "." + extension, replacing an existing file of that name in
// one step, so a failed rename loses nothing. 0 on success, -1 on failure (as rename does).
int RenameFileExtension(const C_CLString& path, const C_CLString& extension);

// "dir\name.ext" becomes "dir\name\name.ext".
void MakeSubfolderPath(C_CLString& path);

// folder + name without extension + ".RC"; empty when the name is empty.
C_CLString ReplaceExtensionWithRC(const C_CLString& path);

// When path starts with the folder of base (with its separator), that folder is replaced by ".\"
// (a path equal to the folder becomes ".\").
void MakeRelativeToFolder(const C_CLString& base, C_CLString& path);
// When path starts with the folder of base (with its separator), that folder is cut off.
void StripFolderPrefix(C_CLString& path, const C_CLString& base);

// base and relative joined with '\' (none added when base ends in a separator; an empty base gives
// the relative part alone), then "." components dropped and every ".." removed together with the
// component before it. A relative part holding ':' is returned unchanged. Dots count only as whole
// components: ".hidden" or "..." stay.
C_CLString CombinePath(const C_CLString& base, const C_CLString& relative);

// The way from the folder from to the path to: the components of both (split at ':', '\' and '/')
// are compared from the front, and each remaining component of from becomes a "..\" step in front
// of the rest of to.
C_CLString MakeRelativePath(const C_CLString& from, const C_CLString& to);

// There is no short (8.3) form on this system: the path itself.
C_CLString GetShortPath(const C_CLString& path);

// The file name in upper case with its first '.' turned into '_'.
C_CLString MakeUpperNameWithUnderscore(const C_CLString& path);

// The text behind the first open character (from the start when there is none) and before the first
// close character; empty when there is no close character or it stands before that start.
C_CLString GetTextBetween(const C_CLString& text, char open, char close);

}  // namespace foundation
