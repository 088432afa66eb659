// The writer HDB file (kind 0x108, the configuration file): an HDB file whose extra chunk "FZCK"
// holds the 201-byte writer-information record as the only entry "QVHDBInfo" of a password zip.
// A file counts as a writer HDB only when the chunk is present and the record starts with the
// marker. The archive is built and read in memory: no side file is written while saving or
// loading.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/hdb/QVHeaderBinFile.h"
#include "foundation/common/CLString.h"

// The writer-information record, 201 bytes, integers little-endian, read and written field by
// field.
struct tagWriterInfoRecord {
    static constexpr size_t kTextSize = 64;
    static constexpr size_t kDataSize = 128;

    static constexpr size_t kMarkerOffset = 0;
    static constexpr size_t kTextOffset = 1;
    static constexpr size_t kValue1Offset = 0x41;
    static constexpr size_t kValue2Offset = 0x45;
    static constexpr size_t kDataOffset = 0x49;
    static constexpr size_t kSize = 201;

    // The first byte of every record a writer HDB carries.
    static constexpr uint8_t kMarker = 0x51;

    uint8_t byMarker = 0;
    char szInfoText[kTextSize] = {};
    uint32_t dwInfoValue1 = 0;
    uint32_t dwInfoValue2 = 0;
    char szInfoData[kDataSize] = {};

    void ReadFrom(const uint8_t bytes[kSize]);
    void WriteTo(uint8_t bytes[kSize]) const;
    bool operator==(const tagWriterInfoRecord& other) const;
};

class CFusewrightHeaderBinFile : public C_QVHeaderBinFile {
public:
    CFusewrightHeaderBinFile();

    // Adds "FZCK": the record zipped with the writer-information password. 1 on success.
    int SaveExtraChunks(C_RiffFile& riff) override;
    // Reads "FZCK" into the record: the archive's first entry, whatever its name; bytes beyond its
    // content are 0, bytes beyond 201 are ignored. A file without the chunk gives 0, and so does any
    // failure, which leaves the record as it was.
    int LoadExtraChunks(C_RiffFile& riff) override;

    int SetWriterInfoRecord(const tagWriterInfoRecord& record);
    int GetWriterInfoRecord(tagWriterInfoRecord* record) const;
    // The four fields after the marker; each text field is zero-filled, then takes at most its size
    // of the text (a null text leaves it zero). 1.
    int SetWriterInfo(const char* text, uint32_t value1, uint32_t value2, const char* data);
    // The information text (at most 64 characters).
    C_CLString GetWriterInfoText() const;

private:
    tagWriterInfoRecord m_WriterInfo;
};
