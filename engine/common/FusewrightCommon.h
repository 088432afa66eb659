// The writer engine's utility object: the checksums and CRCs the writer and its firmware check,
// one HDB file object of each kind with the operations that save and decode them, the
// temporary-path and zip services those rely on, and the packaging into 7z archives and
// self-extracting programs.
//
// Process-wide there is a start-up instance, made on first use and kept to exit, and a current
// instance: the most recently constructed common object that still exists (the start-up instance
// when no other does). The object takes no lock; it is used from one thread at a time.
#pragma once

#include <QtCore/qglobal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/hdb/FusewrightHeaderBinFile.h"
#include "engine/hdb/FusewrightMassProductionHeaderBinFile.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "foundation/common/CLArray.h"
#include "foundation/common/CLString.h"

struct tagBodyListData;

QT_BEGIN_NAMESPACE
class QColor;
class QImage;
QT_END_NAMESPACE

class CFusewrightCommon {
public:
    CFusewrightCommon();
    ~CFusewrightCommon();
    CFusewrightCommon(const CFusewrightCommon&) = delete;
    CFusewrightCommon& operator=(const CFusewrightCommon&) = delete;

    static CFusewrightCommon& StartupInstance();
    static CFusewrightCommon& Current();

    C_QVHeaderBinFile& GetPlainHDBFile() { return m_PlainHDBFile; }
    // The running program's folder with its trailing separator.
    const C_CLString& GetModuleFolder() const { return m_csModuleFolder; }

    // ---- Checksums: the sum is stored in *dwCheckSum (set to 0 first); the result is 0 ----

    // What the file byte sum reports when the file cannot be read, and what the bit-mode sums
    // report for a bit mode outside 1..32; the sum is 0 then.
    static constexpr uint32_t kChecksumFailed = 0xFFFFFFFF;
    // The 12-bit word sum counts at most this many bytes.
    static constexpr uint32_t k12BitSumLimit = 0x30000;

    // The sum of the bytes.
    uint32_t GetCheckSumByteBase(const uint8_t* buf, uint32_t dwByAryLength, uint32_t* dwCheckSum);
    uint32_t GetCheckSumByteBase(const C_CLString& csBinFilePath, uint32_t* dwCheckSum);
    // Little-endian 16-bit words of the first min(length, 0x30000) bytes, summed modulo 0x1000;
    // an odd last byte pairs with a 0xFF pad byte.
    uint32_t GetCheckSum12BitBase(const uint8_t* buf, uint32_t dwByAryLength, uint32_t* dwCheckSum);
    uint32_t GetCheckSum12BitBase(const C_CLString& csBinFilePath, uint32_t* dwCheckSum);
    // Little-endian words of ceil(bit mode / 8) bytes over the first min(length, code size) bytes,
    // not masked to the bit mode; a last word that runs past them takes 0xFF pad bytes.
    uint32_t GetCheckSumBitModeBase(const uint8_t* buf, uint32_t dwByAryLength, uint32_t dwCodeSize,
                                    int32_t i32BitMode, uint32_t* dwCheckSum);
    uint32_t GetCheckSumBitModeBase(const C_CLString& csBinFilePath, uint32_t dwCodeSize, int32_t i32BitMode,
                                    uint32_t* dwCheckSum);

    // 1 when every byte of buf[start .. start + size - 1] equals value (0..255), else 0. A size of 0
    // or less gives 1; a range that does not lie inside the dwBufLength bytes of buf gives 0.
    int CheckIsBlank(const uint8_t* buf, uint32_t dwBufLength, int32_t i32StartAddress, int32_t i32Size,
                     int32_t i32Value);

    // ---- CRCs ----

    // Reflected CRC-32 over 16-bit words with two nibble steps per word (not the standard CRC-32
    // of the bytes); 0 words give SeedKey.
    uint32_t GetChecksumCRC32E(const uint16_t* data, uint32_t DataLength, uint32_t SeedKey);
    // The writer's CRC over DataLength 32-bit words in checksum mode eBitNum: 3, 4 and 5 feed 8-,
    // 12- and 16-bit units MSB-first through CRC-32 (0x04C11DB7, no reflection, no final XOR);
    // 6 is the reflected table CRC-32 on the object's register (with InitialValue 0xFFFFFFFF the
    // standard CRC-32 of the bytes). Any other mode gives 0 for every word.
    uint32_t GetCheckSumHardwareCRC(const uint32_t* data, uint32_t DataLength, uint32_t eBitNum,
                                    uint32_t InitialValue);

    // ---- Packaging: console runs, 7z archives, self-extracting programs, folders ----

    // Runs the program vecArguments[0] (a path, or a name looked up on PATH) with its arguments,
    // never through a shell, in the current folder, and waits for it without a time limit; its
    // output is read and dropped as it comes, so it never blocks on a full pipe. 1 when it ran to
    // its end, with its exit status in *pi32ExitCode when given (128 + signal when it was killed);
    // 0 when it could not be started.
    int CreateConsoleProcess(const std::vector<std::string>& vecArguments, int32_t* pi32ExitCode = nullptr);

    // Packs the folder (as one entry under its own name, with everything in it) into a 7z archive
    // at exactly Output7zFilePath, with the archiver 7zip/7za of the module folder. 1 when the
    // archiver ended with 0 and the archive exists. 0 without starting anything when the archiver
    // is missing (the output is left alone) or an old output cannot be deleted; 0 when the
    // archiver fails, and whatever it left at the output is removed.
    int EncryptFolderTo7zFile(const C_CLString& InputFolderPath, const C_CLString& Output7zFilePath);
    // Writes the self-extracting program: 7zip/7zSD.sfx and 7zip/config.txt of the module folder
    // and the archive, joined byte for byte in that order. The program is written beside the
    // output and renamed onto it only when complete, so the output is either whole or missing.
    // 1 when it exists afterwards; 0 without touching the output when the module or the
    // configuration is missing, and 0 when an old output cannot be deleted or a read or write
    // fails.
    int Encrypt7zFileToExeFile(const C_CLString& Input7zFilePath, const C_CLString& OutputExeFilePath);
    // Deletes the folder with everything in it, except sub-folders named ".svn" (in any case),
    // which stay with their content, as do the folders above them. Links are removed, never
    // followed; a FilePath that is itself a link is left alone. What cannot be deleted stays;
    // nothing is reported.
    void DeleteFolder(const C_CLString& FilePath);

    // Results of WaitByPing.
    static constexpr int kPingSuccess = 0;
    static constexpr int kPingNoExitCode = -1;
    static constexpr int kPingFailed = -2;
    static constexpr int kPingNotStarted = -3;
    // Pings the host count times and waits for ping to end, in steps of 20 ms through the
    // process-wide sleeper, handling the user interface's pending events between them; ping's
    // output reaches the standard output only when bShow is set. The host must be letters,
    // digits, '.', '-' and ':' and must not start with '-', and count must be at least 1, or
    // nothing is started (kPingNotStarted). The outcome is printed to the standard output.
    int WaitByPing(const C_CLString& host, uint32_t reserved, bool bShow, int count);
    // The ping program WaitByPing starts; empty restores the system's.
    static void OverridePingProgramForTesting(const std::string& path);

    // ---- HDB files of each kind, their save and decode, temporary paths and zip services ----
    //
    // Every save and decode starts its HDB member from a fresh header, empty lists and a cleared
    // record or block, so nothing of one file carries over into the next. Outputs are set at entry
    // (0, zero record, empty text) before anything else. Decoded images go to new files in the
    // private temporary folder, which the caller owns; every other file an operation makes there is
    // gone when it returns, on every path. No file beside the input or the output is made or
    // deleted.

    CFusewrightHeaderBinFile& GetFusewrightHeaderBinFile() { return m_FusewrightHDBFile; }
    CFusewrightMassProductionHeaderBinFile& GetMassProductionHeaderBinFile() {
        return m_MassProductionHDBFile;
    }

    // A plain HDB file (kind 0, version 0) of the input file for the body. 1 when it was written.
    int SaveToHDBFile(const C_CLString& HDBFilePath, const C_CLString& InputFilePath,
                      const C_CLString& BodyName);
    // A writer HDB file (kind 0x108) of the input file with the record, its marker set. 1 when it
    // was written.
    int SaveToFusewrightHDBFile(const C_CLString& HDBFilePath, const C_CLString& InputFilePath,
                                const C_CLString& BodyName, uint32_t HDBVersion,
                                const tagWriterInfoRecord& WriterInfo);
    // The same with the marker followed by 200 zero bytes: the configuration file's form.
    int SaveToFusewrightHDBFile(const C_CLString& HDBFilePath, const C_CLString& InputFilePath,
                                const C_CLString& BodyName, uint32_t HDBVersion);
    // A mass-production HDB file (kind 0x109, version 0) of the TSK file, carrying the Cod file
    // (none when it cannot be read), named FileName. 1 when it was written.
    int SaveToMassProductionHDBFile(const C_CLString& HDBFilePath, const C_CLString& TSKFilePath,
                                    const C_CLString& CodFilePath, const C_CLString& FileName);

    // Whether the file is a plain-loadable HDB file whose image matches its checksums, with its kind
    // and version (0 otherwise). 1.
    int GetHDBDecodeInfo(const C_CLString& HDBFilePath, uint32_t* IsHDBFile, uint32_t* HDBType,
                         uint32_t* HDBVersion);
    // Whether the file is a writer HDB (header and "FZCK" read; the image is not checked) with the
    // marker; otherwise what GetHDBDecodeInfo finds. Kind and version are reported for a writer HDB
    // with the marker, or from the plain decode. 1.
    int GetFusewrightHDBDecodeInfo(const C_CLString& HDBFilePath, uint32_t* IsHDBFile,
                                   tagWriterInfoRecord* WriterInfo, uint32_t* nIsFusewrightHDBFile,
                                   uint32_t* HDBType, uint32_t* HDBVersion);
    // The image of a plain-loadable HDB file in a new temporary file; the input path itself (with
    // IsHDBFile 0) for a file that is no HDB container at all; an empty text (IsHDBFile 0) for an
    // HDB container that does not decode (damaged, cut short, checksums not matching), which the
    // callers report as a file they cannot load.
    C_CLString GetHDBDecodeFile(const C_CLString& HDBFilePath, uint32_t* IsHDBFile, uint32_t* HDBType,
                                uint32_t* HDBVersion);
    C_CLString GetHDBDecodeFile(const C_CLString& HDBFilePath, uint32_t* IsHDBFile);
    // The image of a writer HDB file in a new temporary file, with its record; a file that does not
    // load as one goes through GetHDBDecodeFile. 1.
    int GetFusewrightHDBDecodeFile(const C_CLString& HDBFilePath, C_CLString* OutputFilePath,
                                   uint32_t* IsHDBFile, tagWriterInfoRecord* WriterInfo,
                                   uint32_t* nIsFusewrightHDBFile, uint32_t* HDBType, uint32_t* HDBVersion);
    int GetFusewrightHDBDecodeFile(const C_CLString& HDBFilePath, C_CLString* OutputFilePath,
                                   uint32_t* IsHDBFile, tagWriterInfoRecord* WriterInfo,
                                   uint32_t* nIsFusewrightHDBFile);
    // The TSK image and the Cod file of a mass-production HDB file in new temporary files (the Cod
    // path empty when the file carries none) and its name. 1 on success; 0 with empty outputs and
    // no file made when the file is missing, does not load, is of another kind or its Cod file
    // cannot be extracted.
    int GetMassProductionHDBFile(const C_CLString& HDBFilePath, C_CLString* OutputTSKFilePath,
                                 C_CLString* OutputCodFilePath, C_CLString* OutputFileName);

    // The private temporary folder with its trailing separator.
    C_CLString GetTemplatePath();
    // A fresh path "wmp<hex>.tmp" in the private temporary folder at which no file exists and which
    // this process has never handed out before; the caller creates the file. ExtName only goes to
    // the log. Empty when there is no private folder.
    C_CLString GetTemplateFilePath(const C_CLString& ExtName);
    // Replaces the file with Size bytes of buffer. 1, or 0 when buffer is null or it cannot be written.
    int WriteBufferToFile(const C_CLString& FilePath, const uint8_t* buffer, uint32_t Size);
    // A password zip holding the input file under its file name, written to the output path (an
    // existing file there is replaced; on failure it is removed). 1 when the archive was written.
    int EncryptFileToZipFile(const C_CLString& InputFilePath, const C_CLString& OuputZipFilePath,
                             const C_CLString& Password);
    // The archive's first entry written as OutputPath/OutputFileName. 1 when it was extracted.
    int DecryptFileFromZipFile(const C_CLString& InputFilePath, const C_CLString& OutputPath,
                               const C_CLString& OutputFileName, const C_CLString& Password);
    // Every file under the folder, named relative to it, like EncryptFileToZipFile.
    int EncryptFolderToZipFile(const C_CLString& InputFolderPath, const C_CLString& OuputZipFilePath,
                               const C_CLString& Password);

    // ---- Version texts, build dates, pictures, numbers, texts and file lists ----

    // Texts of a module file's version resource: "Ver a.b.c" of its product version (no build
    // number), its "LegalCopyright" and its "PrivateBuild" text. Empty when the module has no
    // version resource or the value is missing.
    C_CLString GetToolFileVersion(const C_CLString& AppModuleFilePath) const;
    C_CLString GetToolLegalCopyRight(const C_CLString& AppModuleFilePath) const;
    C_CLString GetToolPrivateBuildDate(const C_CLString& AppModuleFilePath) const;
    // "yyyy/mm/dd" of the day the file came to be, in local time: its birth time where the file
    // system records one, else its last modification. Empty when the file cannot be opened.
    C_CLString GetToolBuildDate(const C_CLString& AppModuleFilePath) const;

    // A new opaque picture of nWidth x nHeight filled with the background colour, the icon drawn
    // over it stretched to the whole size. Null for a null icon or a size that cannot be made.
    QImage ConvertIconToBitmap(const QImage& icon, int nWidth, int nHeight, const QColor& background) const;
    // An icon of the picture's size showing the whole picture opaque (the mask lets every pixel
    // through). Null for no picture or a null one.
    QImage ConverHBitmapToHicon(const QImage* bitmap) const;

    // 10..15 for 'A'..'F' and 'a'..'f', otherwise c - '0'; the character is not checked.
    int HexCharToInt(char c) const;
    // The sum over the characters, from the last backwards, of HexCharToInt(character) x 16^k,
    // k = 0, 1, 2 ...; no check of the characters ("1G" gives 39). Wraps as 32-bit arithmetic.
    int HexToDecimal(const C_CLString& csHexValue) const;
    // The value of a text of hexadecimal digits only (no prefix, no blanks); digits more than eight
    // places from the end add nothing. 0 for an empty text or one with another character, which
    // the second form also reports as *err = -1 (else 0).
    uint32_t String2Hex(const C_CLString& str) const;
    uint32_t String2Hex(const C_CLString& str, int* err) const;
    // The text as a decimal number (no number: 0) in single precision plus 0.00005: its integer
    // part (truncated toward zero, clamped to 32 bits) and its fractional part, so "2.3" gives 2
    // and about 0.30005.
    int GetDecimalInt(const C_CLString& csDecimalValue) const;
    float GetDecimalFloat(const C_CLString& csDecimalValue) const;
    // 1 when every character is a decimal digit (an empty text too), else 0.
    int IsDecimalString(const C_CLString& text) const;
    // floor(log2 x) for x >= 1; 0 for every x of 1 or less.
    int GetLog2(int x) const;
    // The file name of a path; without bIncludeExt the part before its first '.', except that a
    // name starting with '.' is returned whole.
    C_CLString GetFileName(const C_CLString& strFilePath, bool bIncludeExt) const;
    // Empties out, then appends every maximal run of characters not in separators, in order.
    // False (out empty) when text or separators is empty; true otherwise, also when out stays empty.
    bool SplitString(const C_CLString& text, const C_CLString& separators,
                     C_CLElementArray<C_CLString>& out) const;
    // Empties out, then appends the folder's entries whose names match "*." + ext (ext "*" matches
    // every name), without regard to case, in name order: a matching file as folder + '\' + name, a
    // matching folder by the files found in it the same way. Links to folders are not followed.
    void FindAllFiles(const C_CLString& folder, const C_CLString& ext,
                      C_CLElementArray<C_CLString>& out) const;
    // Without bExactExtension: FindAllFiles. With it: every file below the folder whose extension
    // (the text after the last '.' of its name, empty when none) equals ext without regard to case.
    // Returns 0.
    int GetFileListByExtension(const C_CLString& folder, const C_CLString& ext,
                               C_CLElementArray<C_CLString>& out, bool bExactExtension) const;
    // Fills the body series table from its XML file (C_BodySeriesListReader).
    void LoadBodySeriesList(const C_CLString& xmlPath, tagBodyListData* list) const;
    // Byte k of the text XOR key[k mod 10] (the setting TextScrambleKey, never logged); the same
    // operation both ways, so either entry point undoes the other. Empty for an empty text.
    C_CLString ScrambleString(const C_CLString& text) const;
    C_CLString UnscrambleString(const C_CLString& text) const;

private:
    struct StartupTag {};
    explicit CFusewrightCommon(StartupTag);
    void Initialise();

    uint32_t CalculateHardwareCRCWord(uint32_t index, uint32_t word, uint32_t crc, uint32_t eBitNum);
    uint32_t CalculateNextHardwareCRC8Bit(uint8_t data, uint32_t crc) const;
    uint32_t CalculateNextHardwareCRCCheckSumValue12Bit(uint16_t wValue, uint32_t dwPreCRC);
    uint32_t CalculateNextHardwareCRCCheckSumValue16Bit(uint16_t wValue, uint32_t dwPreCRC);
    // The table CRC-32 over count words on the register; returns the register inverted.
    uint32_t CalculateNextHardwareCRC32Bit(const uint32_t* words, uint32_t count);

    C_QVHeaderBinFile m_PlainHDBFile;
    CFusewrightHeaderBinFile m_FusewrightHDBFile;
    CFusewrightMassProductionHeaderBinFile m_MassProductionHDBFile;
    C_CLString m_csModuleFolder;
    int32_t m_i32StepCounter = 0;
    int32_t m_i32TraceInterval = 1;
    int32_t m_i32TracesWritten = 0;
    int32_t m_i32TraceLimit = 200;
    uint32_t m_dwCRC32Register = 0;
};
