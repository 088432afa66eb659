/*
 * Converts the 128-byte HDB header between a record in memory and the "hdr " chunk of a RIFF file.
 * On the way out WriteHeaderChunk completes the record, WriteTo lays it out as bytes, and the
 * chunk takes them raw or with everything behind the first four bytes zipped. On the way in
 * ReadHeaderChunk fetches the chunk, DecodeChunk tells the two forms apart and rebuilds the 128
 * bytes, and ReadFrom parses them. ReadFrom and WriteTo share one set of offsets, so a layout
 * change has to reach both. Setters only change the record in memory and must run before the write
 * to reach the file.
 */
#include "engine/hdb/QVBinaryHeader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/hdb/BufferEncrypter.h"
#include "engine/hdb/ChunkData.h"
#include "engine/hdb/HdbPasswords.h"
#include "engine/hdb/PasswordZip.h"
#include "foundation/common/RiffFile.h"
#include "platform/Clock.h"
#include "platform/base/ByteOrder.h"

namespace {

using R = QVBinaryHeaderRecord;

// Every field starts where the previous one ends, and the last ends at the record's size.
static_assert(R::kCompanyOffset == R::kHeaderVersionOffset + 4);
// For example, the company text starts at 4 and takes 28 bytes, so the type must start at 32,
// which is 0x20.
static_assert(R::kHDBTypeOffset == R::kCompanyOffset + R::kCompanySize);
static_assert(R::kHDBVersionOffset == R::kHDBTypeOffset + 2);
static_assert(R::kVersion2Offset == R::kHDBVersionOffset + 4);
static_assert(R::kDateOffset == R::kVersion2Offset + 4);
static_assert(R::kTimeOffset == R::kDateOffset + R::kDateSize);
static_assert(R::kBodyNameOffset == R::kTimeOffset + R::kTimeSize);
static_assert(R::kReserved48Offset == R::kBodyNameOffset + R::kBodyNameSize);
static_assert(R::kFlagsOffset == R::kReserved48Offset + 4);
static_assert(R::kUserROMRangesOffset == R::kFlagsOffset + 1);
static_assert(R::kUserROMRangeSumOffset == R::kUserROMRangesOffset + 1);
static_assert(R::kChipOptionValueOffset == R::kUserROMRangeSumOffset + 4);
static_assert(R::kChipOptionDataOffset == R::kChipOptionValueOffset + 4);
static_assert(R::kChipOptionByteOffset == R::kChipOptionDataOffset + 8);
static_assert(R::kReservedTailOffset == R::kChipOptionByteOffset + 1);
static_assert(R::kBinZippedOffset == R::kReservedTailOffset + R::kReservedTailSize);
static_assert(R::kChecksumBOffset == R::kBinZippedOffset + 2);
static_assert(R::kChecksumAOffset == R::kChecksumBOffset + 4);
static_assert(R::kSize == R::kChecksumAOffset + 4);
// The text is 24 characters plus its terminator, 25 bytes in a field of 28. Fresh copies it
// without a length check of its own and relies on this.
static_assert(sizeof(R::kCompany) <= R::kCompanySize);

// The zipped part of the record: everything behind the header version.
constexpr size_t kZippedPartOffset = R::kCompanyOffset;
constexpr size_t kZippedPartSize = R::kSize - kZippedPartOffset;
static_assert(kZippedPartSize == 124);

// A zip archive starts with a local-file header.
constexpr uint8_t kZipMagic[4] = {'P', 'K', 3, 4};

// Exactly four characters including the trailing space; the array has no terminator, so it cannot
// be used as a C string.
constexpr char kChunkId[4] = {'h', 'd', 'r', ' '};

// A field that is filled to its last byte has no terminator, so the length is capped by the field
// size; a shorter text ends at its first zero byte.
C_CLString FixedText(const char* field, size_t size) {
    return C_CLString(std::string(field, strnlen(field, size)));
}

}  // namespace

// Members not set here keep their zero initializers. DecodeChunk also uses this record as the base
// under a short archive, so a changed default alters how such files read.
QVBinaryHeaderRecord QVBinaryHeaderRecord::Fresh() {
    QVBinaryHeaderRecord record;
    record.dwHeaderVersion = kHeaderVersion;
    std::memcpy(record.szCompany, kCompany, sizeof(kCompany));
    record.dwVersion2 = kVersion2;
    record.wBinZipped = 1;
    return record;
}

// Loads by offset instead of copying the whole struct, because the file layout has no padding: the
// 32-bit HDB version sits at 0x22, which is not a multiple of 4.
void QVBinaryHeaderRecord::ReadFrom(const uint8_t bytes[kSize]) {
    using base::LoadLe16;
    using base::LoadLe32;
    dwHeaderVersion = LoadLe32(bytes + kHeaderVersionOffset);
    std::memcpy(szCompany, bytes + kCompanyOffset, kCompanySize);
    wHDBType = LoadLe16(bytes + kHDBTypeOffset);
    dwHDBVersion = LoadLe32(bytes + kHDBVersionOffset);
    dwVersion2 = LoadLe32(bytes + kVersion2Offset);
    std::memcpy(szDate, bytes + kDateOffset, kDateSize);
    std::memcpy(szTime, bytes + kTimeOffset, kTimeSize);
    std::memcpy(szBodyName, bytes + kBodyNameOffset, kBodyNameSize);
    dwReserved48 = LoadLe32(bytes + kReserved48Offset);
    byFlags = bytes[kFlagsOffset];
    byUserROMRangesPresent = bytes[kUserROMRangesOffset];
    dwUserROMRangeSum = LoadLe32(bytes + kUserROMRangeSumOffset);
    dwChipOptionValue = LoadLe32(bytes + kChipOptionValueOffset);
    dwChipOptionData[0] = LoadLe32(bytes + kChipOptionDataOffset);
    dwChipOptionData[1] = LoadLe32(bytes + kChipOptionDataOffset + 4);
    byChipOptionByte = bytes[kChipOptionByteOffset];
    std::memcpy(byReservedTail, bytes + kReservedTailOffset, kReservedTailSize);
    wBinZipped = LoadLe16(bytes + kBinZippedOffset);
    dwChecksumB = LoadLe32(bytes + kChecksumBOffset);
    dwChecksumA = LoadLe32(bytes + kChecksumAOffset);
}

// Since the fields adjoin from 0 to 128, every output byte is written here, and callers may pass
// an uninitialized buffer.
void QVBinaryHeaderRecord::WriteTo(uint8_t bytes[kSize]) const {
    using base::StoreLe16;
    using base::StoreLe32;
    StoreLe32(bytes + kHeaderVersionOffset, dwHeaderVersion);
    std::memcpy(bytes + kCompanyOffset, szCompany, kCompanySize);
    StoreLe16(bytes + kHDBTypeOffset, wHDBType);
    StoreLe32(bytes + kHDBVersionOffset, dwHDBVersion);
    StoreLe32(bytes + kVersion2Offset, dwVersion2);
    std::memcpy(bytes + kDateOffset, szDate, kDateSize);
    std::memcpy(bytes + kTimeOffset, szTime, kTimeSize);
    std::memcpy(bytes + kBodyNameOffset, szBodyName, kBodyNameSize);
    StoreLe32(bytes + kReserved48Offset, dwReserved48);
    bytes[kFlagsOffset] = byFlags;
    bytes[kUserROMRangesOffset] = byUserROMRangesPresent;
    StoreLe32(bytes + kUserROMRangeSumOffset, dwUserROMRangeSum);
    StoreLe32(bytes + kChipOptionValueOffset, dwChipOptionValue);
    StoreLe32(bytes + kChipOptionDataOffset, dwChipOptionData[0]);
    StoreLe32(bytes + kChipOptionDataOffset + 4, dwChipOptionData[1]);
    bytes[kChipOptionByteOffset] = byChipOptionByte;
    std::memcpy(bytes + kReservedTailOffset, byReservedTail, kReservedTailSize);
    StoreLe16(bytes + kBinZippedOffset, wBinZipped);
    StoreLe32(bytes + kChecksumBOffset, dwChecksumB);
    StoreLe32(bytes + kChecksumAOffset, dwChecksumA);
}

C_QVBinaryHeader::C_QVBinaryHeader() : m_Record(QVBinaryHeaderRecord::Fresh()) {}

void C_QVBinaryHeader::SetBodyName(const char* name) {
    // The copy below writes only the characters of the name, so without this a shorter name would
    // keep the tail of the previous one. A null name leaves the field empty.
    std::memset(m_Record.szBodyName, 0, sizeof(m_Record.szBodyName));
    if (name != nullptr) {
        std::memcpy(m_Record.szBodyName, name, strnlen(name, sizeof(m_Record.szBodyName)));
    }
}

void C_QVBinaryHeader::SetChipOption(int enable, uint32_t value, const uint32_t data[2], uint8_t byte) {
    if (enable == 0) {
        m_Record.dwChipOptionValue = 0;
        m_Record.dwChipOptionData[0] = 0;
        m_Record.dwChipOptionData[1] = 0;
        m_Record.byChipOptionByte = 0;
        return;
    }
    // Bit 31 marks the option as present, so it cannot carry data: a value of 0x80000005 is stored
    // unchanged and GetChipOption returns 5. A value of 0 still counts as present.
    m_Record.dwChipOptionValue = value | QVBinaryHeaderRecord::kChipOptionPresent;
    m_Record.dwChipOptionData[0] = data != nullptr ? data[0] : 0;
    m_Record.dwChipOptionData[1] = data != nullptr ? data[1] : 0;
    m_Record.byChipOptionByte = byte;
}

C_CLString C_QVBinaryHeader::GetBodyName() const {
    return FixedText(m_Record.szBodyName, sizeof(m_Record.szBodyName));
}

int C_QVBinaryHeader::GetChipOption(uint32_t* value, uint32_t data[2], uint32_t* byte) const {
    // Presence is decided by bit 31 alone; the data words and the byte may hold anything in a
    // record read from a file and are reported as 0 without it.
    const bool present = (m_Record.dwChipOptionValue & QVBinaryHeaderRecord::kChipOptionPresent) != 0;
    if (value != nullptr) {
        *value = present ? m_Record.dwChipOptionValue & ~QVBinaryHeaderRecord::kChipOptionPresent : 0;
    }
    if (data != nullptr) {
        data[0] = present ? m_Record.dwChipOptionData[0] : 0;
        data[1] = present ? m_Record.dwChipOptionData[1] : 0;
    }
    if (byte != nullptr) {
        *byte = present ? m_Record.byChipOptionByte : 0;
    }
    return present ? 1 : 0;
}

int C_QVBinaryHeader::WriteHeaderChunk(C_RiffFile& riff, uint32_t checksumA, uint32_t checksumB,
                                       uint16_t binZipped, int rangesPresent, uint32_t rangeSum) {
    // Checked before the first assignment, so a refused flag leaves the record untouched. Later
    // failures return 0 with the record already updated.
    if (binZipped > 1) {
        return 0;
    }
    m_Record.dwChecksumB = checksumB;
    m_Record.dwChecksumA = checksumA;
    m_Record.wBinZipped = binZipped;
    m_Record.dwUserROMRangeSum = rangeSum;
    m_Record.byUserROMRangesPresent = rangesPresent != 0 ? 1 : 0;

    const platform::SystemTime now = platform::GetClock().LocalTime();
    char date[16];
    char time[16];
    // The remainders keep each number within its digits, so the texts are exactly 8 and 6
    // characters long, as the fields need. 5 March 2024 gives 20240305.
    std::snprintf(date, sizeof(date), "%04u%02u%02u", now.wYear % 10000u, now.wMonth % 100u, now.wDay % 100u);
    std::snprintf(time, sizeof(time), "%02u%02u%02u", now.wHour % 100u, now.wMinute % 100u,
                  now.wSecond % 100u);
    m_csDate = date;
    m_csTime = time;
    std::memcpy(m_Record.szDate, date, QVBinaryHeaderRecord::kDateSize);
    std::memcpy(m_Record.szTime, time, QVBinaryHeaderRecord::kTimeSize);

    // A zipped record is stamped with the current header version. A raw one keeps the version it
    // holds, which may come from an earlier ReadHeaderChunk.
    if (m_dwEncryptFlag != 0) {
        m_Record.dwHeaderVersion = QVBinaryHeaderRecord::kHeaderVersion;
    }
    uint8_t bytes[QVBinaryHeaderRecord::kSize];
    m_Record.WriteTo(bytes);
    if (m_dwEncryptFlag == 0) {
        C_RiffChunk* chunk = riff.AddChunk(kChunkId, sizeof(bytes));
        return chunk != nullptr && chunk->SetData(bytes) != 0 ? 1 : 0;
    }

    C_BufferEncrypter encrypter;
    uint8_t* archive = nullptr;
    uint32_t archiveSize = 0;
    const std::string password = engine::HdbHeaderPassword();
    // Only bytes 4 to 127 go into the archive. The size limit leaves room for the four version
    // bytes, so the total still fits the 32-bit chunk size.
    if (encrypter.EncryptBuffer(bytes + kZippedPartOffset, kZippedPartSize, &archive, &archiveSize,
                                password.c_str()) == 0 ||
        archiveSize > UINT32_MAX - 4) {
        return 0;
    }
    std::vector<uint8_t> data(4 + static_cast<size_t>(archiveSize));
    // The version stays outside the archive and can be read without the password; DecodeChunk
    // takes it from here.
    base::StoreLe32(data.data(), m_Record.dwHeaderVersion);
    std::memcpy(data.data() + 4, archive, archiveSize);
    C_RiffChunk* chunk = riff.AddChunk(kChunkId, static_cast<uint32_t>(data.size()));
    return chunk != nullptr && chunk->SetData(data.data()) != 0 ? 1 : 0;
}

int C_QVBinaryHeader::DecodeChunk(const uint8_t* data, uint32_t size, QVBinaryHeaderRecord& record) {
    if (data == nullptr) {
        return 0;
    }
    uint8_t bytes[QVBinaryHeaderRecord::kSize];
    // The archive is looked for behind the version word, which needs 4 + 4 bytes to be there. This
    // test comes before the one for size, so an archive chunk of exactly 128 bytes is not taken
    // for a raw record.
    if (size >= 8 && std::memcmp(data + 4, kZipMagic, sizeof(kZipMagic)) == 0) {
        C_BufferEncrypter encrypter;
        uint8_t* content = nullptr;
        uint32_t contentSize = 0;
        const std::string password = engine::HdbHeaderPassword();
        // A longer content is refused before more of it is inflated.
        if (encrypter.DecryptBuffer(data + 4, size - 4, &content, &contentSize, password.c_str(),
                                    kZippedPartSize) == 0) {
            return 0;
        }
        // What the archive does not supply stays as a fresh record holds it.
        QVBinaryHeaderRecord::Fresh().WriteTo(bytes);
        // The order matters: defaults first, then the version, then the content over them. With
        // 100 bytes of content, offsets 4 to 103 come from the archive, while the bin-zipped flag
        // at 118 stays 1 and both checksums stay 0.
        std::memcpy(bytes, data, 4);
        std::memcpy(bytes + kZippedPartOffset, content, contentSize);
    } else if (size == QVBinaryHeaderRecord::kSize) {
        std::memcpy(bytes, data, sizeof(bytes));
    } else {
        return 0;
    }
    QVBinaryHeaderRecord parsed;
    parsed.ReadFrom(bytes);
    // The comparison ends at the terminator of the company text, so the field's bytes behind it do
    // not matter.
    if (strncmp(parsed.szCompany, QVBinaryHeaderRecord::kCompany, QVBinaryHeaderRecord::kCompanySize) != 0 ||
        parsed.wBinZipped > 1) {
        return 0;
    }
    // Assigned only after the checks, so the caller's record is unchanged when 0 is returned.
    record = parsed;
    return 1;
}

int C_QVBinaryHeader::ReadHeaderChunk(C_RiffFile& riff) {
    C_RiffChunk* chunk = riff.FindChunk(kChunkId);
    if (chunk == nullptr || chunk->GetSize() == 0) {
        return 0;
    }
    // The header version and an archive of at most the record's bytes.
    std::vector<uint8_t> data;
    if (!engine::ReadChunkData(*chunk, data, 4 + engine::zip::ArchiveSizeFor(kZippedPartSize))) {
        return 0;
    }
    QVBinaryHeaderRecord record;
    if (DecodeChunk(data.data(), static_cast<uint32_t>(data.size()), record) == 0) {
        return 0;
    }
    // The texts are taken from the new record so that they match it. The encrypt flag is not
    // derived from the form found, so a later write uses whatever was set on this object.
    m_Record = record;
    m_csDate = FixedText(m_Record.szDate, sizeof(m_Record.szDate));
    m_csTime = FixedText(m_Record.szTime, sizeof(m_Record.szTime));
    return 1;
}
