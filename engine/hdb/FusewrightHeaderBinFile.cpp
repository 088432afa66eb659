/*
 * Keeps one fixed-size record in memory and carries it through a file as a password zip inside an
 * extra RIFF chunk. Saving lays the record out as bytes, zips them and adds the chunk; loading
 * goes the same way back and replaces the record last. The setters and getters touch only the copy
 * in memory, so a change reaches a file with the next save.
 */
#include "engine/hdb/FusewrightHeaderBinFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/EngineLog.h"
#include "engine/hdb/ChunkData.h"
#include "engine/hdb/HdbPasswords.h"
#include "engine/hdb/PasswordZip.h"
#include "foundation/common/RiffFile.h"
#include "platform/base/ByteOrder.h"

namespace {

using R = tagWriterInfoRecord;

// Together these pin the layout without gaps: 1 + 64 = 0x41, then 0x45 and 0x49, and 73 + 128 =
// 201. A field that is resized or moved alone stops the build before it can change the file
// format.
static_assert(R::kTextOffset == R::kMarkerOffset + 1);
static_assert(R::kValue1Offset == R::kTextOffset + R::kTextSize);
static_assert(R::kValue2Offset == R::kValue1Offset + 4);
static_assert(R::kDataOffset == R::kValue2Offset + 4);
static_assert(R::kSize == R::kDataOffset + R::kDataSize);

constexpr char kChunkId[4] = {'F', 'Z', 'C', 'K'};
// The record's name inside the archive.
constexpr char kEntryName[] = "QVHDBInfo";

// Zero-fills the field, then copies at most its size of the text.
void CopyText(char* field, size_t size, const char* text) {
    // The fill comes first so that nothing of a longer earlier text remains. A text that takes up
    // the whole field has no terminating zero, so readers must limit themselves to the field's
    // size.
    std::memset(field, 0, size);
    if (text != nullptr) {
        std::memcpy(field, text, strnlen(text, size));
    }
}

}  // namespace

// The array parameter is only a pointer, so the caller must supply all 201 bytes.
void tagWriterInfoRecord::ReadFrom(const uint8_t bytes[kSize]) {
    byMarker = bytes[kMarkerOffset];
    std::memcpy(szInfoText, bytes + kTextOffset, kTextSize);
    dwInfoValue1 = base::LoadLe32(bytes + kValue1Offset);
    dwInfoValue2 = base::LoadLe32(bytes + kValue2Offset);
    std::memcpy(szInfoData, bytes + kDataOffset, kDataSize);
}

void tagWriterInfoRecord::WriteTo(uint8_t bytes[kSize]) const {
    bytes[kMarkerOffset] = byMarker;
    std::memcpy(bytes + kTextOffset, szInfoText, kTextSize);
    base::StoreLe32(bytes + kValue1Offset, dwInfoValue1);
    base::StoreLe32(bytes + kValue2Offset, dwInfoValue2);
    std::memcpy(bytes + kDataOffset, szInfoData, kDataSize);
}

// Compares the stored form, not the structs themselves, so padding between the fields cannot make
// equal records differ. Bytes after a text's terminating zero do count.
bool tagWriterInfoRecord::operator==(const tagWriterInfoRecord& other) const {
    uint8_t mine[kSize];
    uint8_t theirs[kSize];
    WriteTo(mine);
    other.WriteTo(theirs);
    return std::memcmp(mine, theirs, kSize) == 0;
}

CFusewrightHeaderBinFile::CFusewrightHeaderBinFile() {
    engine::Logger();
}

int CFusewrightHeaderBinFile::SetWriterInfoRecord(const tagWriterInfoRecord& record) {
    m_WriterInfo = record;
    return 1;
}

// A null pointer is accepted: nothing is copied and the result is still 1.
int CFusewrightHeaderBinFile::GetWriterInfoRecord(tagWriterInfoRecord* record) const {
    if (record != nullptr) {
        *record = m_WriterInfo;
    }
    return 1;
}

// The marker byte keeps its value here; setting a whole record or loading one replaces it.
int CFusewrightHeaderBinFile::SetWriterInfo(const char* text, uint32_t value1, uint32_t value2,
                                            const char* data) {
    CopyText(m_WriterInfo.szInfoText, R::kTextSize, text);
    m_WriterInfo.dwInfoValue1 = value1;
    m_WriterInfo.dwInfoValue2 = value2;
    CopyText(m_WriterInfo.szInfoData, R::kDataSize, data);
    return 1;
}

C_CLString CFusewrightHeaderBinFile::GetWriterInfoText() const {
    // A text of 64 characters fills the field without a terminating zero, so the length is bounded
    // by the field.
    return C_CLString(std::string(m_WriterInfo.szInfoText, strnlen(m_WriterInfo.szInfoText, R::kTextSize)));
}

int CFusewrightHeaderBinFile::SaveExtraChunks(C_RiffFile& riff) {
    engine::Log("=> CFusewrightHeaderBinFile::SaveExtraChunks(), marker = 0x%02X", m_WriterInfo.byMarker);
    uint8_t bytes[R::kSize];
    m_WriterInfo.WriteTo(bytes);
    engine::zip::Bytes archive;
    // The chunk is added only after the zip has succeeded, so a failed zip leaves the RIFF file
    // without a new chunk.
    const int result =
        engine::zip::ZipBuffer(bytes, sizeof bytes, kEntryName, engine::HdbWriterInfoPassword(), archive) &&
                engine::AddChunkData(riff, kChunkId, archive) != 0
            ? 1
            : 0;
    engine::Log("<= CFusewrightHeaderBinFile::SaveExtraChunks(), result = %d", result);
    return result;
}

int CFusewrightHeaderBinFile::LoadExtraChunks(C_RiffFile& riff) {
    engine::Log("=> CFusewrightHeaderBinFile::LoadExtraChunks()");
    int result = 0;
    C_RiffChunk* chunk = riff.FindChunk(kChunkId);
    std::vector<uint8_t> archive;
    engine::zip::Bytes content;
    // The record is all that is read of the entry, whatever it claims to hold.
    if (chunk != nullptr && engine::ReadChunkData(*chunk, archive, engine::zip::ArchiveSizeFor(R::kSize)) &&
        engine::zip::UnzipFirstEntry(archive.data(), archive.size(), engine::HdbWriterInfoPassword(),
                                     engine::zip::FirstBytes(R::kSize), content)) {
        // Starts as zeros because the content may be shorter than the record: 100 bytes of content
        // leave the last 101 bytes zero.
        uint8_t bytes[R::kSize] = {};
        std::copy_n(content.begin(), std::min(content.size(), R::kSize), bytes);
        m_WriterInfo.ReadFrom(bytes);
        result = 1;
    }
    engine::Log("<= CFusewrightHeaderBinFile::LoadExtraChunks(), result = %d, marker = 0x%02X", result,
                m_WriterInfo.byMarker);
    return result;
}
