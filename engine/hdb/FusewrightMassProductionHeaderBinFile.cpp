/*
 * Stores five 32-bit values and a zipped Cod file in one RIFF chunk, and unpacks the Cod file
 * again on request. The block begins with the five values in 20 bytes, followed by the archive,
 * whose length is value 0, and then by the bytes the other values count. SetCodFile fills value 0
 * and the archive together, saving and loading move them to and from the chunk, and GetCodFile
 * writes the unzipped content to a new temporary file.
 */
#include "engine/hdb/FusewrightMassProductionHeaderBinFile.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "engine/base/EngineLog.h"
#include "engine/hdb/ChunkData.h"
#include "engine/hdb/HdbPasswords.h"
#include "engine/hdb/PasswordZip.h"
#include "foundation/common/RiffFile.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

namespace {

using MP = CFusewrightMassProductionHeaderBinFile;

constexpr char kChunkId[4] = {'F', 'Z', 'M', 'P'};
// The prefix of the extracted Cod files.
constexpr char kCodFilePrefix[] = "wmp";

// 20 plus the sum of the five values: the bytes the block describes, in 64 bits.
uint64_t DescribedSize(const uint32_t values[MP::kValueCount]) {
    // The sum needs 64 bits: in 32 bits a value of 0xFFFFFFFF plus 20 would wrap to 19 and pass
    // the size checks of both saving and loading.
    uint64_t size = MP::kBlockHeaderSize;
    for (size_t i = 0; i < MP::kValueCount; ++i) {
        size += values[i];
    }
    return size;
}

// A new file in the private temporary folder holding exactly content; empty on failure (nothing
// left behind).
std::string WriteNewTempFile(const engine::zip::Bytes& content) {
    std::string path;
    base::ScopedFd fd(platform::CreateTempFile(kCodFilePrefix, path));
    if (!fd.Valid()) {
        return std::string();
    }
    // Empty content counts as written, so it yields an empty file and not a failure.
    const bool written = content.empty() || base::WriteFull(fd.Get(), content.data(), content.size());
    // Close stands first so that it runs even after a failed write, and because a write error may
    // show up only then. The file is removed in either case.
    if (!fd.Close() || !written) {
        unlink(path.c_str());
        return std::string();
    }
    return path;
}

}  // namespace

CFusewrightMassProductionHeaderBinFile::CFusewrightMassProductionHeaderBinFile() = default;

void CFusewrightMassProductionHeaderBinFile::ClearValues() {
    // Value 0 is the length of the archive, so the values and the data are emptied together.
    std::fill(std::begin(m_dwValues), std::end(m_dwValues), 0u);
    m_CodData.clear();
}

int CFusewrightMassProductionHeaderBinFile::SaveExtraChunks(C_RiffFile& riff) {
    engine::Log("=> CFusewrightMassProductionHeaderBinFile::SaveExtraChunks(), value0 = %u", m_dwValues[0]);
    int result = 0;
    const uint64_t size = DescribedSize(m_dwValues);
    // A chunk states its size in 32 bits, so a larger block is refused before any memory is taken
    // for it.
    if (size <= UINT32_MAX) {
        // The zero fill supplies what is not copied below. With values 100, 0, 0, 0 and 8 the
        // block has 128 bytes: the header in 0 to 19, the archive in 20 to 119 and eight zeros.
        std::vector<uint8_t> data(static_cast<size_t>(size), 0);
        for (size_t i = 0; i < kValueCount; ++i) {
            base::StoreLe32(data.data() + 4 * i, m_dwValues[i]);
        }
        if (m_dwValues[0] != 0) {
            // The smaller of the two lengths keeps the copy inside both the archive and the room
            // that value 0 reserved.
            std::copy_n(m_CodData.begin(), std::min<size_t>(m_CodData.size(), m_dwValues[0]),
                        data.begin() + kBlockHeaderSize);
        }
        result = engine::AddChunkData(riff, kChunkId, data);
    }
    engine::Log("<= CFusewrightMassProductionHeaderBinFile::SaveExtraChunks(), result = %d", result);
    return result;
}

int CFusewrightMassProductionHeaderBinFile::LoadExtraChunks(C_RiffFile& riff) {
    engine::Log("=> CFusewrightMassProductionHeaderBinFile::LoadExtraChunks()");
    int result = 0;
    C_RiffChunk* chunk = riff.FindChunk(kChunkId);
    std::vector<uint8_t> data;
    // The lower limit guarantees that all five values can be read from the data; the upper one
    // refuses an oversized chunk before its data is brought in.
    if (chunk != nullptr && chunk->GetSize() >= kBlockHeaderSize &&
        engine::ReadChunkData(*chunk, data, kBlockHeaderSize + engine::zip::kMaxImageArchiveSize)) {
        // Read into a local array first, so a block that fails the size check leaves the object's
        // values and archive as they were.
        uint32_t values[kValueCount];
        for (size_t i = 0; i < kValueCount; ++i) {
            values[i] = base::LoadLe32(data.data() + 4 * i);
        }
        // A block that describes more bytes than the chunk holds is damaged or forged.
        if (DescribedSize(values) <= data.size()) {
            std::copy(std::begin(values), std::end(values), m_dwValues);
            // The check above makes this range valid, since 20 + value 0 cannot exceed the data.
            // Only the archive is kept, not the bytes behind it.
            m_CodData.assign(data.begin() + kBlockHeaderSize, data.begin() + kBlockHeaderSize + values[0]);
            result = 1;
        }
    }
    engine::Log("<= CFusewrightMassProductionHeaderBinFile::LoadExtraChunks(), result = %d, value0 = %u",
                result, m_dwValues[0]);
    return result;
}

int CFusewrightMassProductionHeaderBinFile::SetCodFile(const char* codFilePath) {
    engine::Log("=> CFusewrightMassProductionHeaderBinFile::SetCodFile(), codFilePath = %s",
                engine::LogText(codFilePath));
    int result = 0;
    engine::zip::Bytes archive;
    if (codFilePath != nullptr && engine::zip::ZipFile(codFilePath, engine::HdbCodPassword(), archive) &&
        !archive.empty() && archive.size() <= UINT32_MAX) {
        // Length and archive change together, and only once the zip is complete, so a failure
        // keeps the previous Cod file.
        m_dwValues[0] = static_cast<uint32_t>(archive.size());
        m_CodData.swap(archive);
        result = 1;
    }
    engine::Log("<= CFusewrightMassProductionHeaderBinFile::SetCodFile(), result = %d, value0 = %u", result,
                m_dwValues[0]);
    return result;
}

C_CLString CFusewrightMassProductionHeaderBinFile::GetCodFile() {
    engine::Log("=> CFusewrightMassProductionHeaderBinFile::GetCodFile(), value0 = %u", m_dwValues[0]);
    std::string path;
    engine::zip::Bytes content;
    // Without a stored archive, or when unzipping or writing fails, the path stays empty, and that
    // is the caller's only sign of failure.
    if (m_dwValues[0] != 0 && !m_CodData.empty() &&
        engine::zip::UnzipFirstEntry(m_CodData.data(), m_CodData.size(), engine::HdbCodPassword(),
                                     engine::zip::UpTo(engine::zip::kMaxImageSize), content)) {
        // Each successful call creates another file, so a caller should keep the path instead of
        // asking again.
        path = WriteNewTempFile(content);
    }
    engine::Log("<= CFusewrightMassProductionHeaderBinFile::GetCodFile(), path = %s", path.c_str());
    return C_CLString(path);
}
