// File, folder, temporary-file, INI and child-process helpers of the common library. Paths may use
// '\' or '/'; they are turned into system paths (ToNativePath) before the system sees them. The
// helpers report failure through their results; only CheckFileAccess and CreateDirectoryPath talk
// to the user, in message boxes captioned with the program's file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/common/CLArray.h"
#include "foundation/common/CLString.h"
#include "foundation/common/PathHelpers.h"

namespace foundation {

// ---- Files ----

// fopen on the system path; null on failure. A folder is never opened (as on Windows); a mode that
// reads ("r", "rb", "r+b") opens only a regular file, and never waits for a fifo or a device.
FILE* FileOpen(const char* path, const char* mode);
// 1 when the path is not empty and names a file that can be opened for reading; 0 otherwise
// (a folder included).
int FileExists(const char* path);
// The size of the file (above 4 GiB: 0xFFFFFFFF); 0 when it cannot be opened.
uint32_t GetFileSizeByName(const char* path);
// 1 when the path names a folder.
int IsDirectory(const char* path);
// The file that a symbolic link at the system path names; the path itself when it is no link or
// the link leads nowhere. A file replaced by writing beside it and renaming goes through this, so
// that a link stays a link and the file it names is replaced, as writing it in place would.
std::string ResolveLinkTarget(const std::string& path);

// Reads the first length bytes; 1, or 0 when the file is shorter or cannot be read.
int ReadFileHead(const char* path, void* buffer, uint32_t length);
// Reads length bytes at offset; 1, or 0 when offset + length lies beyond the end or reading fails.
int ReadFileAt(const char* path, void* buffer, uint32_t offset, uint32_t length);
// Overwrites length bytes at offset of an existing file; the bytes must lie inside the file. 1 when
// they were written, else 0 (the file unchanged when they do not fit).
int PatchFile(const char* path, uint32_t offset, const void* buffer, uint32_t length);

// Copies the file in 32,768-byte blocks. 1, or 0 when either file cannot be opened, a read or write
// fails, or the destination is the source itself (it would be emptied before it is read).
int CopyFileBytes(const char* source, const char* destination);
// Reverses the bit order of every byte (bit 7 becomes bit 0 ...); destination may equal source.
int ReverseBitOrder(void* destination, const void* source, size_t length);
// CopyFileBytes with the bit order of every byte reversed. destinationError, when given, receives
// the system's error where the destination could not be made, written or closed (the folder that
// takes the copy is at fault), and 0 otherwise: on success, and where the source failed the copy.
int CopyFileReverseBits(const char* source, const char* destination, int* destinationError = nullptr);
// For tests: asked before each bit-reversing copy makes its destination; a non-zero result fails
// the copy with that error number as if the system had refused the destination, while every other
// write goes on. An empty fault removes it. Not for use by the programs.
void SetReverseCopyFaultForTesting(std::function<int()> fault);

// Sets *offset to the file offset of the first occurrence of the pattern and gives 1; 0 when it is
// not found, the pattern is empty or longer than the file, or the file cannot be read.
int FindPatternInFile(const char* path, const void* pattern, uint32_t patternLength, uint32_t* offset);

// Compares the last-write times: -1, 0 or 1 as A is older, equal or newer; -1 when A cannot be
// opened, 1 when A can but B cannot.
int CompareFileTimes(const char* pathA, const char* pathB);

// Whether the file can be read (forWrite 0) or written. A missing file is not readable; for writing
// its folder must let it be made (nothing is left behind). Problems are shown to the user.
bool CheckFileAccess(const C_CLString& path, int forWrite);

// Puts text (or length bytes of data) in front of the file's content, through a temporary file in
// the private temporary folder. Nothing happens when the file cannot be opened, and the file keeps
// its old content when the new one cannot be made in full. True when the file was changed.
bool PrependTextToFile(const C_CLString& text, const C_CLString& path);
bool PrependBufferToFile(const char* path, const void* data, size_t length);

// 1 when text equals (case-sensitive) an entry of the list, else 0.
int IsInStringList(const C_CLString& text, const C_CLElementArray<C_CLString>& list);

// ---- Folders ----

// Makes every missing folder of the path from the root down. 0 when the folder exists or was made;
// -1 when making it failed, the path has a drive or has kMaxPath characters or more.
int CreateDirectoryTree(const char* path);
// Makes every missing folder of the path; when one cannot be made, the folders made by this call
// are removed again. Shows what went wrong and gives false.
bool CreateDirectoryPath(const C_CLString& path);
// Deletes every file and every subfolder inside the folder, and the folder itself when removeSelf
// is not 0. Symbolic links are removed, never followed, the path's own too: a link there is
// removed with removeSelf and left as it is without; a path whose last name is "." or ".." (which
// would lead through such a link) is left as it is. 1 when the path is no longer a folder
// afterwards; 0 (nothing done) for a path of kMaxPath characters or more.
int DeleteFolderContents(const char* path, int removeSelf);
// Deletes the folder with everything in it (a link in its place: the link; a path ending in "." or
// "..": nothing).
void DeleteFolderTree(const C_CLString& folder);
// Makes the path the current folder. Texts shorter than two characters and drives alone ("C:") are
// ignored.
void ChangeCurrentFolder(const char* path);
// Appends the names of the files (not folders) inside the folder, in byte order. Always 1.
int ListFiles(const C_CLString& folder, C_CLElementArray<C_CLString>& names);

// Appends to "fmark" in the folder one record per file of the folder (the mark itself left out):
// name, status-change time, modification time, each in seconds and each ending in "\n".
void WriteFolderMark(const C_CLString& folder);
// True when every file recorded in the mark (named relative to the mark's folder) still has the
// recorded times; also for an empty mark. False at the first difference and for a missing mark.
bool CheckFolderMark(const C_CLString& markPath);

// ---- Temporary files (in the private temporary folder) ----

// Makes a new, uniquely named empty file "<prefix>XXXXXX" and copies its path into buffer; the
// file stays so that nobody else can take the name (callers overwrite it). 1, or 0 when the file
// cannot be made, the prefix holds a separator or the path does not fit the buffer (which is then
// empty).
int CreateTempFileName(char* buffer, size_t size, const char* prefix);
// The same; the name has no extension to cut off.
int CreateTempFileNameNoExt(char* buffer, size_t size, const char* prefix);
// The same for strings: the new file's path, or empty.
C_CLString GetTempFileNameCString(const C_CLString& prefix);

// ---- INI and processes ----

// Writes the value as a decimal number with the profile writer; 1 on success, else 0.
int WritePrivateProfileInt(const char* section, const char* key, int value, const char* iniPath);

// The longest command line RunConsoleProcess accepts.
inline constexpr size_t kMaxCommandLine = 32767;
// The largest piece of a child's output RunConsoleProcess reads (and drops) at a time.
inline constexpr size_t kConsoleOutputPiece = 511;

// Splits a command line into arguments as Windows programs do: blanks and tabs separate, double
// quotes group (and "" inside quotes is a quote), 2n backslashes before a quote give n and the quote
// counts, 2n+1 give n and a literal quote, other backslashes are literal. The program name (first
// argument) knows no backslash escapes.
std::vector<std::string> SplitCommandLine(const char* commandLine);

// Runs the program argv[0] (a path, or a name looked up on PATH) with its arguments, never through
// a shell, in folder (empty: the current one). Its output is drained and dropped as it comes, never
// kept, and the user interface handles its pending events about every 100 ms while the child runs.
// 1 when the child ran to its end, 0 when it could not be started.
int RunConsoleProcess(const std::vector<std::string>& argv, const std::string& folder);
// The same for a command line split with SplitCommandLine; 0 for an empty line or one longer than
// kMaxCommandLine.
int RunConsoleProcess(const C_CLString& commandLine, const C_CLString& folder);

}  // namespace foundation
