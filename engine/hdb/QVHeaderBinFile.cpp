/*
 * Saves a bin file with its header and options as a RIFF container of form type QHDB, and loads
 * such a container back. Save computes the checksums from the bin file, collects the chunks in a
 * C_RiffFile and writes that out last. Load reads the header chunk first, because its bin-zipped
 * flag decides how the image is read and its flags decide how the checksums are formed. The bin
 * file at m_csBinFilePath is the source for Save and the target of an extracting Load, which sums
 * the written file again and compares. ReadImageStart takes just the beginning of the image and
 * writes no file.
 */
#include "engine/hdb/QVHeaderBinFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineLog.h"
#include "engine/hdb/ChunkData.h"
#include "engine/hdb/HdbPasswords.h"
#include "engine/hdb/PasswordZip.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/PathHelpers.h"
#include "foundation/common/RiffFile.h"
#include "foundation/common/SumRV.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFile.h"

namespace {

// Save writes this form type and Open is given it; IsContainer looks for the same four bytes at
// offset 8.
constexpr char kFormType[4] = {'Q', 'H', 'D', 'B'};
constexpr char kMaskOptionId[4] = {'m', 'o', 'p', 't'};
constexpr char kLibraryId[4] = {'l', 'i', 'b', ' '};
constexpr char kBinId[4] = {'b', 'i', 'n', ' '};

// "mopt": u32 count, then two u32 values per record.
constexpr uint32_t kCountSize = 4;
// Three options therefore make a chunk of 4 + 3 * 8 = 28 bytes.
constexpr uint32_t kMaskOptionSize = 8;
// "lib ": per record a u16 length, the name with its terminator, a u32 value.
constexpr uint32_t kLibraryLengthSize = 2;
// A name of three characters has length 4 with its terminator, so its record takes 2 + 4 + 4 = 10
// bytes.
constexpr uint32_t kLibraryValueSize = 4;

// The bit-reversed copy of the bin file, in the private temporary folder while it is summed.
// Error() is the system's error where the folder could not take it.
class ReversedCopy {
public:
    explicit ReversedCopy(const std::string& source) {
        // Cleared first so that a value left by an earlier call is not reported as the cause. If
        // the failure sets none, EIO stands in, so Error() is not 0 for a failed creation.
        errno = 0;
        const int fd = platform::CreateTempFile("HdbRb", path_);
        if (fd < 0) {
            error_ = errno != 0 ? errno : EIO;
            return;
        }
        // Only the name is needed from here on, as the copy is made by path.
        close(fd);
        ok_ = foundation::CopyFileReverseBits(source.c_str(), path_.c_str(), &error_) != 0;
    }
    // Also removes the file when the copy failed after its creation; the path is empty only if no
    // file was made.
    ~ReversedCopy() {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    // Two objects with the same path would each unlink it, the first while the other may still be
    // summing the file.
    ReversedCopy(const ReversedCopy&) = delete;
    ReversedCopy& operator=(const ReversedCopy&) = delete;

    bool Ok() const { return ok_; }
    int Error() const { return error_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    bool ok_ = false;
    int error_ = 0;
};

}  // namespace

// Adds nothing and reports success, so the chain of steps in Save goes on to the bin chunk.
int C_QVHeaderBinFile::SaveExtraChunks(C_RiffFile& /*riff*/) {
    return 1;
}

int C_QVHeaderBinFile::LoadExtraChunks(C_RiffFile& /*riff*/) {
    return 1;
}

void C_QVHeaderBinFile::SetMaskOptionArray(const C_CLElementArray<tagQVMaskOption>& options) {
    // When an object is given its own array, RemoveAll would empty the source before Append could
    // copy it.
    if (&options != &m_MaskOptions) {
        m_MaskOptions.RemoveAll();
        m_MaskOptions.Append(options);
    }
}

void C_QVHeaderBinFile::SetLibraryInfoArray(const C_CLElementArray<tagQVLibraryInfo>& infos) {
    if (&infos != &m_LibraryInfos) {
        m_LibraryInfos.RemoveAll();
        m_LibraryInfos.Append(infos);
    }
}

void C_QVHeaderBinFile::SetUserROMRangeArray(const C_CLElementArray<tagUserROMRange>& ranges) {
    if (&ranges != &m_UserROMRanges) {
        m_UserROMRanges.RemoveAll();
        m_UserROMRanges.Append(ranges);
    }
}

// Sums the range set by m_dwChecksumOffset and m_dwChecksumLength: A is the byte sum, B the
// word-index sum. Both outputs are written only when both sums succeed. writeError may be null and
// is set only when the reversed copy could not be made.
int C_QVHeaderBinFile::CalcBinChecksums(uint32_t* checksumA, uint32_t* checksumB, int* writeError) const {
    if (checksumA == nullptr || checksumB == nullptr || m_csBinFilePath.empty()) {
        return 0;
    }
    const std::string binPath = foundation::ToNativePath(m_csBinFilePath);
    std::string summed = binPath;
    // Declared outside the block below so that the temporary file lives until both sums are taken;
    // its destructor deletes it.
    std::unique_ptr<ReversedCopy> reversed;
    if ((m_Header.GetFlags() & QVBinaryHeaderRecord::kFlagReversedBits) != 0) {
        reversed = std::make_unique<ReversedCopy>(binPath);
        if (!reversed->Ok()) {
            if (writeError != nullptr) {
                *writeError = reversed->Error();
            }
            return 0;
        }
        summed = reversed->Path();
    }
    uint32_t a = 0;
    uint32_t b = 0;
    if (C_SumRV::GetFileByteSum(summed.c_str(), &a, m_dwChecksumOffset, m_dwChecksumLength) == 0 ||
        C_SumRV::GetFileWordIndexSum(summed.c_str(), &b, m_dwChecksumOffset, m_dwChecksumLength) == 0) {
        return 0;
    }
    *checksumA = a;
    *checksumB = b;
    return 1;
}

// Adds up the sums of all ranges, modulo 2^32. No ranges give 0 with success, whatever the sum
// unit is. The bin file is read as it stands, without the bit reversal of CalcBinChecksums. sum
// must not be null and is untouched on failure.
int C_QVHeaderBinFile::CalcUserROMRangeSum(uint32_t* sum) const {
    const std::string binPath = foundation::ToNativePath(m_csBinFilePath);
    uint32_t total = 0;
    for (int i = 0; i < m_UserROMRanges.GetCount(); ++i) {
        const tagUserROMRange range = m_UserROMRanges.GetAt(i);
        // Both ends are inclusive: 0x100 to 0x1FF is 256 bytes, and equal ends are one byte. The
        // length is computed in 64 bits because 0 to 0xFFFFFFFF would wrap to 0 in 32.
        if (range.dwEnd < range.dwStart) {
            return 0;
        }
        // A range of 2^32 bytes (or one whose length reads as "to the end") lies outside any image.
        const uint64_t length = uint64_t{range.dwEnd} - range.dwStart + 1;
        if (length >= C_SumRV::kToEndOfFile) {
            return 0;
        }
        uint32_t part = 0;
        // Stays 0 for a unit other than 4, 8 or 16, so such a unit fails as soon as there is a
        // range.
        int ok = 0;
        if (m_dwROMSumUnit == 4) {
            ok = C_SumRV::GetFileNibbleSum(binPath.c_str(), &part, range.dwStart,
                                           static_cast<uint32_t>(length));
        } else if (m_dwROMSumUnit == 8 || m_dwROMSumUnit == 16) {
            ok =
                C_SumRV::GetFileByteSum(binPath.c_str(), &part, range.dwStart, static_cast<uint32_t>(length));
        }
        if (ok == 0) {
            return 0;
        }
        total += part;
    }
    *sum = total;
    return 1;
}

// Save skips this for an empty array, and ReadMaskOptionChunk turns the absent chunk back into an
// empty array.
int C_QVHeaderBinFile::WriteMaskOptionChunk(C_RiffFile& riff) const {
    const uint32_t count = static_cast<uint32_t>(m_MaskOptions.GetCount());
    std::vector<uint8_t> data(kCountSize + kMaskOptionSize * static_cast<size_t>(count));
    base::StoreLe32(data.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
        const tagQVMaskOption option = m_MaskOptions.GetAt(static_cast<int>(i));
        uint8_t* record = data.data() + kCountSize + kMaskOptionSize * i;
        base::StoreLe32(record, option.dwValue1);
        base::StoreLe32(record + 4, option.dwValue2);
    }
    return engine::AddChunkData(riff, kMaskOptionId, data);
}

// The records follow from the chunk's size; its count word is not consulted. A file without the
// chunk has no mask options, whatever an earlier load of this object found.
int C_QVHeaderBinFile::ReadMaskOptionChunk(C_RiffFile& riff) {
    C_RiffChunk* chunk = riff.FindChunk(kMaskOptionId);
    if (chunk == nullptr) {
        m_MaskOptions.RemoveAll();
        return 1;
    }
    const uint32_t size = chunk->GetSize();
    // Size 20 leaves 16 bytes, two records; size 4 is a valid chunk without records; size 21 is
    // refused because a record would be cut.
    if (size < kCountSize || (size - kCountSize) % kMaskOptionSize != 0) {
        return 0;
    }
    std::vector<uint8_t> data;
    if (!engine::ReadChunkData(*chunk, data)) {
        return 0;
    }
    // Emptied only after the data has been read, so a failed read keeps the previous options.
    m_MaskOptions.RemoveAll();
    for (uint32_t offset = kCountSize; offset < size; offset += kMaskOptionSize) {
        tagQVMaskOption option;
        option.dwValue1 = base::LoadLe32(data.data() + offset);
        option.dwValue2 = base::LoadLe32(data.data() + offset + 4);
        m_MaskOptions.Add(option);
    }
    return 1;
}

int C_QVHeaderBinFile::WriteLibraryChunk(C_RiffFile& riff) const {
    std::vector<uint8_t> data(kCountSize);
    base::StoreLe32(data.data(), static_cast<uint32_t>(m_LibraryInfos.GetCount()));
    for (int i = 0; i < m_LibraryInfos.GetCount(); ++i) {
        const tagQVLibraryInfo info = m_LibraryInfos.GetAt(i);
        // The length counts the terminator, and the cap keeps it within kNameSize, the largest
        // that ReadLibraryChunk accepts.
        const uint16_t length =
            static_cast<uint16_t>(strnlen(info.szName, tagQVLibraryInfo::kNameSize - 1) + 1);
        const size_t at = data.size();
        // The new bytes are zero, which supplies the terminator that the copy below leaves out.
        // For the name "abc" at offset 4 the data grows to 14 bytes: length at 4, name at 6, zero
        // at 9, value at 10.
        data.resize(at + kLibraryLengthSize + length + kLibraryValueSize, 0);
        base::StoreLe16(data.data() + at, length);
        std::memcpy(data.data() + at + kLibraryLengthSize, info.szName, length - 1u);
        base::StoreLe32(data.data() + at + kLibraryLengthSize + length, info.dwValue);
    }
    return engine::AddChunkData(riff, kLibraryId, data);
}

// Every record must lie inside the chunk and its name (terminator included) fit the name field.
int C_QVHeaderBinFile::ReadLibraryChunk(C_RiffFile& riff) {
    // Unlike the mask options, a missing library chunk is an error.
    C_RiffChunk* chunk = riff.FindChunk(kLibraryId);
    if (chunk == nullptr || chunk->GetSize() < kCountSize) {
        return 0;
    }
    std::vector<uint8_t> data;
    if (!engine::ReadChunkData(*chunk, data)) {
        return 0;
    }
    const uint32_t count = base::LoadLe32(data.data());
    C_CLElementArray<tagQVLibraryInfo> infos;
    size_t at = kCountSize;
    for (uint32_t i = 0; i < count; ++i) {
        // at never passes the end, because each step is checked before it is taken, so this
        // subtraction cannot wrap. A count larger than the data holds ends here or at the next
        // check.
        if (data.size() - at < kLibraryLengthSize) {
            return 0;
        }
        const uint16_t length = base::LoadLe16(data.data() + at);
        at += kLibraryLengthSize;
        // Length 0 is refused because the terminator below is written at length - 1.
        if (length == 0 || length > tagQVLibraryInfo::kNameSize ||
            data.size() - at < size_t{length} + kLibraryValueSize) {
            return 0;
        }
        tagQVLibraryInfo info;
        std::memcpy(info.szName, data.data() + at, length);
        // The last byte of the name comes from the file and need not be zero, so the terminator is
        // forced.
        info.szName[length - 1] = '\0';
        at += length;
        info.dwValue = base::LoadLe32(data.data() + at);
        at += kLibraryValueSize;
        infos.Add(info);
    }
    // Replaced only when all records were parsed; a failure halfway leaves the old list.
    m_LibraryInfos = infos;
    return 1;
}

int C_QVHeaderBinFile::WriteBinChunk(C_RiffFile& riff, uint16_t binZipped) const {
    if (binZipped > 1) {
        return 0;
    }
    engine::zip::Bytes data;
    // An empty file is refused, just as ReadBinChunk refuses an empty chunk.
    if (!engine::zip::ReadWholeFile(m_csBinFilePath, data) || data.empty()) {
        return 0;
    }
    if (binZipped == 1) {
        engine::zip::Bytes archive;
        const std::string name = foundation::GetFileNamePart(m_csBinFilePath.c_str());
        if (!engine::zip::ZipBuffer(data.data(), data.size(), name, engine::HdbBinPassword(), archive)) {
            return 0;
        }
        data.swap(archive);
    }
    return engine::AddChunkData(riff, kBinId, data);
}

int C_QVHeaderBinFile::ReadBinChunk(C_RiffFile& riff) {
    C_RiffChunk* chunk = riff.FindChunk(kBinId);
    if (chunk == nullptr || chunk->GetSize() == 0 || m_csBinFilePath.empty()) {
        return 0;
    }
    engine::zip::Bytes data;
    // Needs the header read beforehand, since ReadImage goes by its bin-zipped flag. The output
    // file is opened for writing only after the whole image has been obtained, so a refused image
    // does not touch it.
    if (ReadImage(*chunk, engine::zip::UpTo(engine::zip::kMaxImageSize), data) == 0) {
        return 0;
    }
    return engine::zip::WriteWholeFile(m_csBinFilePath, data.data(), data.size(), &m_iBinWriteError) ? 1 : 0;
}

// The image is bounded by the object's limit: one that says it holds more is refused from what it
// says, before anything of it is inflated. The archive that holds it is bounded by the largest
// image of all, so that an entry too long for a smaller limit is still refused from the size it
// gives. What is taken of the image is bounded by the caller's limit too.
int C_QVHeaderBinFile::ReadImage(C_RiffChunk& chunk, engine::zip::Limit take, engine::zip::Bytes& image) {
    image.clear();
    const bool zipped = m_Header.GetBinZippedFlag() == 1;
    const uint64_t limit = std::min<uint64_t>(m_qwBinSizeLimit, engine::zip::kMaxImageSize);
    // For a raw chunk the chunk size is the image size, so it can be refused before reading. The
    // refused size is kept for the caller to report.
    if (!zipped && chunk.GetSize() > limit) {
        m_qwRefusedBinSize = chunk.GetSize();
        return 0;
    }
    // The smaller limit wins: a request for 16 bytes stays 16, while one above the object's limit
    // is lowered to it.
    take.bytes = static_cast<size_t>(std::min<uint64_t>(take.bytes, limit));
    engine::zip::Bytes data;
    if (!engine::ReadChunkData(
            chunk, data,
            zipped ? engine::zip::ArchiveSizeFor(std::max(limit, engine::kApplicationAreaSize)) : limit)) {
        return 0;
    }
    if (zipped) {
        uint64_t entrySize = 0;
        // If no entry size can be determined, nothing is refused here and the unzip below decides
        // the result.
        if (engine::zip::FirstEntrySize(data.data(), data.size(), entrySize) && entrySize > limit) {
            m_qwRefusedBinSize = entrySize;
            return 0;
        }
        return engine::zip::UnzipFirstEntry(data.data(), data.size(), engine::HdbBinPassword(), take, image) ? 1
                                                                                                            : 0;
    }
    if (data.size() > take.bytes) {
        // take.cut separates the two kinds of request: with it a longer raw image is shortened to
        // the limit, without it the image is refused.
        if (!take.cut) {
            return 0;
        }
        data.resize(take.bytes);
    }
    image.swap(data);
    return 1;
}

// Replaces m_Header with that of the given file, but neither compares checksums nor reads the
// options. start is empty when the header cannot be read.
int C_QVHeaderBinFile::ReadImageStart(const char* hdbPath, size_t bytes, std::vector<uint8_t>& start) {
    start.clear();
    m_qwRefusedBinSize = 0;
    C_RiffFile riff;
    int result = 0;
    if (hdbPath != nullptr && riff.Open(hdbPath, kFormType, kMaxChunkCount) != 0 &&
        m_Header.ReadHeaderChunk(riff) != 0) {
        C_RiffChunk* chunk = riff.FindChunk(kBinId);
        result = chunk != nullptr && ReadImage(*chunk, engine::zip::FirstBytes(bytes), start) != 0 ? 1 : 0;
    }
    riff.Close();
    return result;
}

int C_QVHeaderBinFile::Save(const char* hdbPath, uint16_t binZipped) {
    engine::Log("=> C_QVHeaderBinFile::Save(), hdbPath = %s, binZipped = %u, binFilePath = %s",
                engine::LogText(hdbPath), binZipped, m_csBinFilePath.c_str());
    int result = 0;
    uint32_t checksumA = 0;
    uint32_t checksumB = 0;
    uint32_t rangeSum = 0;
    C_RiffFile riff;
    // The order is fixed by the data: the header record carries the sums, so they are computed
    // first. Each failure stops the chain before riff.Save, so the file at hdbPath is not written,
    // although m_Header may already hold the new values.
    if (hdbPath != nullptr && *hdbPath != '\0' && binZipped <= 1 &&
        CalcBinChecksums(&checksumA, &checksumB) != 0 && CalcUserROMRangeSum(&rangeSum) != 0 &&
        m_Header.WriteHeaderChunk(riff, checksumA, checksumB, binZipped,
                                  m_UserROMRanges.GetCount() > 0 ? 1 : 0, rangeSum) != 0 &&
        (m_MaskOptions.GetCount() == 0 || WriteMaskOptionChunk(riff) != 0) && SaveExtraChunks(riff) != 0 &&
        WriteBinChunk(riff, binZipped) != 0) {
        result = riff.Save(hdbPath, kFormType);
    }
    engine::Log("<= C_QVHeaderBinFile::Save(), result = %d", result);
    return result;
}

// Either mark is enough, the RIFF magic at 0 or the form type at 8, so a file with one of them
// damaged is still recognized. A file of just the four bytes RIFF counts too; the form type needs
// all 12 bytes.
bool C_QVHeaderBinFile::IsContainer(const char* path) {
    if (path == nullptr) {
        return false;
    }
    constexpr char kMagic[4] = {'R', 'I', 'F', 'F'};
    constexpr size_t kFormTypeOffset = 8;
    uint8_t start[kFormTypeOffset + sizeof kFormType] = {};
    const base::ScopedFile file = base::OpenRegularStream(foundation::ToNativePath(path).c_str());
    const size_t read = file ? fread(start, 1, sizeof start, file.Get()) : 0;
    return (read >= sizeof kMagic && std::memcmp(start, kMagic, sizeof kMagic) == 0) ||
           (read == sizeof start && std::memcmp(start + kFormTypeOffset, kFormType, sizeof kFormType) == 0);
}

int C_QVHeaderBinFile::Load(const char* hdbPath, int extractBin) {
    engine::Log("=> C_QVHeaderBinFile::Load(), hdbPath = %s, extractBin = %d, binFilePath = %s",
                engine::LogText(hdbPath), extractBin, m_csBinFilePath.c_str());
    int result = 0;
    C_RiffFile riff;
    // Reset on each call, so a value found afterwards belongs to this load.
    m_qwRefusedBinSize = 0;
    m_iBinWriteError = 0;
    if (hdbPath != nullptr && riff.Open(hdbPath, kFormType, kMaxChunkCount) != 0 &&
        m_Header.ReadHeaderChunk(riff) != 0 && ReadMaskOptionChunk(riff) != 0 && LoadExtraChunks(riff) != 0) {
        // Without extraction this is the final result: the bin chunk is neither looked for nor
        // compared with the checksums.
        result = 1;
        if (extractBin != 0) {
            uint32_t checksumA = 0;
            uint32_t checksumB = 0;
            // The sums are taken from the file just written, using the flags of the header just
            // read. On a mismatch the result is 0, but the extracted file is already in place.
            result = ReadBinChunk(riff) != 0 &&
                             CalcBinChecksums(&checksumA, &checksumB, &m_iBinWriteError) != 0 &&
                             checksumA == m_Header.GetChecksumA() && checksumB == m_Header.GetChecksumB()
                         ? 1
                         : 0;
        }
    }
    riff.Close();
    engine::Log("<= C_QVHeaderBinFile::Load(), result = %d", result);
    return result;
}
