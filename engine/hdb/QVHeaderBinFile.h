// An HDB file: a RIFF file of form type "QHDB" that packs one program image (the "bin") with its
// 128-byte header record and optional mask-option records. Chunks, in the order a save writes
// them: "hdr " (always), "mopt" (only when there are mask options), the derived classes' chunks
// (through SaveExtraChunks / LoadExtraChunks) and "bin " (the image, raw or as a password zip that
// holds the bin file as its only entry). The image travels between the HDB file and a bin file on
// disk whose path the caller sets.
//
// A save replaces the HDB file atomically (written beside it, flushed and renamed over it), so a
// failed save leaves an existing file as it was. No side file is made beside the user's files:
// the archives are built and read in memory, and the bit-reversed copy the checksums may need
// lives in the private temporary folder only while they are computed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/DownloadImage.h"
#include "engine/hdb/PasswordZip.h"
#include "engine/hdb/QVBinaryHeader.h"
#include "foundation/common/CLArray.h"
#include "foundation/common/CLString.h"

class C_RiffChunk;
class C_RiffFile;

struct tagQVMaskOption {
    uint32_t dwValue1 = 0;
    uint32_t dwValue2 = 0;
};

struct tagQVLibraryInfo {
    static constexpr size_t kNameSize = 260;
    char szName[kNameSize] = {};
    uint32_t dwValue = 0;
};

// Inclusive byte addresses in the bin file.
struct tagUserROMRange {
    uint32_t dwStart = 0;
    uint32_t dwEnd = 0;
};

class C_QVHeaderBinFile {
public:
    C_QVHeaderBinFile() = default;
    C_QVHeaderBinFile(const C_QVHeaderBinFile&) = delete;
    C_QVHeaderBinFile& operator=(const C_QVHeaderBinFile&) = delete;
    virtual ~C_QVHeaderBinFile() = default;

    // Hooks of the derived classes: add or read their own chunks. 0 fails the save or load.
    virtual int SaveExtraChunks(C_RiffFile& riff);
    virtual int LoadExtraChunks(C_RiffFile& riff);

    // Writes the whole file from the bin file; binZipped (0 or 1) chooses a raw or zipped image.
    // 1 when the file was written.
    int Save(const char* hdbPath, uint16_t binZipped);
    // Reads the header, the mask options and the extra chunks; with extractBin also unpacks the
    // image into the bin file and checks both checksums against the header. 1 when all succeeded.
    int Load(const char* hdbPath, int extractBin);
    // Whether the file names itself an HDB container, whether or not it loads: it starts with
    // "RIFF" or carries the form type "QHDB" at offset 8. One that does not load is damaged, never
    // a plain image.
    static bool IsContainer(const char* path);
    // The first bytes of the file's image (fewer when the image is shorter), read in memory from
    // the header and the "bin " chunk alone: nothing is written and no checksum is checked, and no
    // more than bytes of the image is ever inflated. For a caller that judges an image by its start
    // before it unpacks the whole. 1 when the image could be read that far.
    int ReadImageStart(const char* hdbPath, size_t bytes, std::vector<uint8_t>& start);

    // The most chunks an HDB file holds: "hdr ", "mopt", "lib " and "bin ", and the one chunk of
    // the writer or the mass-production kind. A file with more is refused before any is read.
    static constexpr int kMaxChunkCount = 5;
    // The largest image a load unpacks (at first the writer's application area, which no program
    // it takes can exceed). A "bin " entry that says it holds more is refused from what it says,
    // before anything of it is inflated; GetRefusedBinSize then tells the size it gave.
    void SetBinSizeLimit(uint64_t bytes) { m_qwBinSizeLimit = bytes; }
    uint64_t GetBinSizeLimit() const { return m_qwBinSizeLimit; }
    // The size of the image the last load refused for the limit; 0 when it refused none.
    uint64_t GetRefusedBinSize() const { return m_qwRefusedBinSize; }
    // The system's error of the last load's write of the bin file, or of the bit-reversed copy its
    // checksums are taken over; 0 when it wrote them or did not get that far.
    int GetBinWriteError() const { return m_iBinWriteError; }

    void SetBinFilePath(const char* path) { m_csBinFilePath = path != nullptr ? path : ""; }
    const C_CLString& GetBinFilePath() const { return m_csBinFilePath; }
    // The checksum window in the bin file; length kWholeFile runs to the end.
    static constexpr uint32_t kWholeFile = 0xFFFFFFFF;
    void SetChecksumRange(uint32_t offset, uint32_t length) {
        m_dwChecksumOffset = offset;
        m_dwChecksumLength = length;
    }

    C_CLElementArray<tagQVMaskOption>& GetMaskOptionArray() { return m_MaskOptions; }
    C_CLElementArray<tagQVLibraryInfo>& GetLibraryInfoArray() { return m_LibraryInfos; }
    C_CLElementArray<tagUserROMRange>& GetUserROMRangeArray() { return m_UserROMRanges; }
    void SetMaskOptionArray(const C_CLElementArray<tagQVMaskOption>& options);
    void SetLibraryInfoArray(const C_CLElementArray<tagQVLibraryInfo>& infos);
    void SetUserROMRangeArray(const C_CLElementArray<tagUserROMRange>& ranges);

    void SetChipOption(int enable, uint32_t value, const uint32_t data[2], uint8_t byte) {
        m_Header.SetChipOption(enable, value, data, byte);
    }
    C_QVBinaryHeader& GetHeader() { return m_Header; }
    const C_QVBinaryHeader& GetHeader() const { return m_Header; }

    // The library records of the chunk "lib ": u32 count, then per record a u16 length n (name and
    // terminator), the n bytes and a u32 value. Neither Save nor Load writes or reads them.
    int WriteLibraryChunk(C_RiffFile& riff) const;
    int ReadLibraryChunk(C_RiffFile& riff);

    // Checksum A (byte sum) and checksum B (word-index sum) of the bin file's checksum window,
    // over the bit-reversed bytes when header flags bit 1 is set. 1 on success. writeError, when
    // given, receives the system's error where the private temporary folder could not take the
    // bit-reversed copy (and is left alone otherwise).
    int CalcBinChecksums(uint32_t* checksumA, uint32_t* checksumB, int* writeError = nullptr) const;

private:
    int CalcUserROMRangeSum(uint32_t* sum) const;
    int WriteMaskOptionChunk(C_RiffFile& riff) const;
    int ReadMaskOptionChunk(C_RiffFile& riff);
    int WriteBinChunk(C_RiffFile& riff, uint16_t binZipped) const;
    int ReadBinChunk(C_RiffFile& riff);
    int ReadImage(C_RiffChunk& chunk, engine::zip::Limit take, engine::zip::Bytes& image);

    C_QVBinaryHeader m_Header;
    C_CLElementArray<tagQVMaskOption> m_MaskOptions;
    C_CLElementArray<tagQVLibraryInfo> m_LibraryInfos;
    C_CLElementArray<tagUserROMRange> m_UserROMRanges;
    C_CLString m_csBinFilePath;
    uint32_t m_dwChecksumOffset = 0;
    uint32_t m_dwChecksumLength = kWholeFile;
    // The width of the unit summed over the user-ROM ranges: 4 nibble sum, 8 and 16 byte sum.
    uint32_t m_dwROMSumUnit = 8;
    uint64_t m_qwBinSizeLimit = engine::kApplicationAreaSize;
    uint64_t m_qwRefusedBinSize = 0;
    int m_iBinWriteError = 0;
};
