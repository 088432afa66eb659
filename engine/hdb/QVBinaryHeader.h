// The 128-byte header record of an HDB file and its chunk "hdr ": the record's version, the maker's
// company text, the kind of HDB file, the body the image is for, when the file was made, option
// fields and the two checksums of the program image. The chunk holds the record raw (128 bytes) or
// as [u32 header version][password zip of record bytes 4..127].
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/common/CLString.h"

class C_RiffFile;

// The record, all numbers little-endian, read and written field by field.
struct QVBinaryHeaderRecord {
    static constexpr size_t kCompanySize = 28;
    static constexpr size_t kDateSize = 8;
    static constexpr size_t kTimeSize = 6;
    static constexpr size_t kBodyNameSize = 16;
    static constexpr size_t kReservedTailSize = 23;

    // Field offsets; each follows the previous one without a gap.
    static constexpr size_t kHeaderVersionOffset = 0x00;
    static constexpr size_t kCompanyOffset = 0x04;
    static constexpr size_t kHDBTypeOffset = 0x20;
    static constexpr size_t kHDBVersionOffset = 0x22;
    static constexpr size_t kVersion2Offset = 0x26;
    static constexpr size_t kDateOffset = 0x2A;
    static constexpr size_t kTimeOffset = 0x32;
    static constexpr size_t kBodyNameOffset = 0x38;
    static constexpr size_t kReserved48Offset = 0x48;
    static constexpr size_t kFlagsOffset = 0x4C;
    static constexpr size_t kUserROMRangesOffset = 0x4D;
    static constexpr size_t kUserROMRangeSumOffset = 0x4E;
    static constexpr size_t kChipOptionValueOffset = 0x52;
    static constexpr size_t kChipOptionDataOffset = 0x56;
    static constexpr size_t kChipOptionByteOffset = 0x5E;
    static constexpr size_t kReservedTailOffset = 0x5F;
    static constexpr size_t kBinZippedOffset = 0x76;
    static constexpr size_t kChecksumBOffset = 0x78;
    static constexpr size_t kChecksumAOffset = 0x7C;
    static constexpr size_t kSize = 128;

    static constexpr uint32_t kHeaderVersion = 0x01000900;
    static constexpr uint32_t kVersion2 = 0x01000200;
    static constexpr char kCompany[] = "Quorvane Technology Inc.";
    // Flags bit 1: the checksums run over the image with the bit order of every byte reversed.
    static constexpr uint8_t kFlagReversedBits = 0x02;
    static constexpr uint32_t kChipOptionPresent = 0x80000000;

    uint32_t dwHeaderVersion = 0;
    char szCompany[kCompanySize] = {};
    uint16_t wHDBType = 0;
    uint32_t dwHDBVersion = 0;
    uint32_t dwVersion2 = 0;
    char szDate[kDateSize] = {};  // YYYYMMDD, no terminator
    char szTime[kTimeSize] = {};  // HHMMSS, no terminator
    char szBodyName[kBodyNameSize] = {};
    uint32_t dwReserved48 = 0;
    uint8_t byFlags = 0;
    uint8_t byUserROMRangesPresent = 0;
    uint32_t dwUserROMRangeSum = 0;
    uint32_t dwChipOptionValue = 0;
    uint32_t dwChipOptionData[2] = {};
    uint8_t byChipOptionByte = 0;
    uint8_t byReservedTail[kReservedTailSize] = {};
    uint16_t wBinZipped = 0;
    uint32_t dwChecksumB = 0;
    uint32_t dwChecksumA = 0;

    // The record a new header holds: zero, then the header version, the company text, the second
    // version word and the bin-zipped flag 1.
    static QVBinaryHeaderRecord Fresh();

    void ReadFrom(const uint8_t bytes[kSize]);
    void WriteTo(uint8_t bytes[kSize]) const;
};

class C_QVBinaryHeader {
public:
    C_QVBinaryHeader();
    virtual ~C_QVBinaryHeader() = default;

    // The HDB kinds the suite knows.
    static constexpr uint16_t kTypePlain = 0;
    static constexpr uint16_t kTypeWriterConfiguration = 0x108;
    static constexpr uint16_t kTypeMassProduction = 0x109;

    void SetHDBType(uint16_t type) { m_Record.wHDBType = type; }
    void SetHDBVersion(uint32_t version) { m_Record.dwHDBVersion = version; }
    // Clears the field; a name shorter than 16 characters is stored with its terminator, a longer
    // one contributes exactly its first 16 characters.
    void SetBodyName(const char* name);
    void SetReserved48(uint32_t value) { m_Record.dwReserved48 = value; }
    void SetFlags(uint8_t flags) { m_Record.byFlags = flags; }
    // enable 0 clears the chip option fields; otherwise value (with bit 31 set), data and byte.
    void SetChipOption(int enable, uint32_t value, const uint32_t data[2], uint8_t byte);
    // 1: the chunk is written with bytes 4..127 in a password zip; 0: raw.
    void SetEncryptFlag(uint32_t flag) { m_dwEncryptFlag = flag; }

    uint32_t GetHeaderVersion() const { return m_Record.dwHeaderVersion; }
    uint16_t GetHDBType() const { return m_Record.wHDBType; }
    uint32_t GetHDBVersion() const { return m_Record.dwHDBVersion; }
    uint32_t GetVersion2() const { return m_Record.dwVersion2; }
    uint32_t GetReserved48() const { return m_Record.dwReserved48; }
    uint32_t GetChecksumA() const { return m_Record.dwChecksumA; }
    uint32_t GetChecksumB() const { return m_Record.dwChecksumB; }
    uint8_t GetUserROMRangesPresent() const { return m_Record.byUserROMRangesPresent; }
    uint32_t GetUserROMRangeSum() const { return m_Record.dwUserROMRangeSum; }
    uint16_t GetBinZippedFlag() const { return m_Record.wBinZipped; }
    uint8_t GetFlags() const { return m_Record.byFlags; }
    uint32_t GetEncryptFlag() const { return m_dwEncryptFlag; }
    // The YYYYMMDD and HHMMSS texts of the last read or write.
    const C_CLString& GetDateString() const { return m_csDate; }
    const C_CLString& GetTimeString() const { return m_csTime; }
    // The body-name field as a text (at most 16 characters).
    C_CLString GetBodyName() const;
    // 0 with all outputs 0 when no chip option is present; else 1 with the value (without bit 31),
    // the two data words and the byte. Null outputs are skipped.
    int GetChipOption(uint32_t* value, uint32_t data[2], uint32_t* byte) const;

    const QVBinaryHeaderRecord& GetRecord() const { return m_Record; }

    // Stores the checksums, the bin-zipped flag (0 or 1, else 0 and nothing changes), the user-ROM
    // values and the local date and time, then adds the chunk "hdr " to riff. 1 on success.
    int WriteHeaderChunk(C_RiffFile& riff, uint32_t checksumA, uint32_t checksumB, uint16_t binZipped,
                         int rangesPresent, uint32_t rangeSum);
    // Reads and checks the chunk "hdr " of riff. The record (and the date and time texts) change only
    // when the whole chunk is read and checked: a zipped record shorter than 124 bytes keeps in its
    // remaining bytes what a fresh record holds. 1 on success.
    int ReadHeaderChunk(C_RiffFile& riff);

    // The record parsed from chunk data, with the checks of ReadHeaderChunk. 1 on success.
    static int DecodeChunk(const uint8_t* data, uint32_t size, QVBinaryHeaderRecord& record);

private:
    QVBinaryHeaderRecord m_Record;
    C_CLString m_csDate;
    C_CLString m_csTime;
    uint32_t m_dwEncryptFlag = 1;
};
