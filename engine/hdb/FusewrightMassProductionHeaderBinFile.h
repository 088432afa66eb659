// The mass-production HDB file (kind 0x109): an HDB file whose image is the TSK file and whose
// extra chunk "FZMP" carries a second file, the Cod file. The chunk's data is five little-endian
// u32 values, then value 0 bytes of a password zip that holds the Cod file as its only entry, then
// values 1 + 2 + 3 + 4 zero bytes (none in the files written here, where they are 0).
//
// The Cod archive is built and read in memory; the only file made on the way is the extracted Cod
// file that GetCodFile hands to its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/hdb/QVHeaderBinFile.h"
#include "foundation/common/CLString.h"

class CFusewrightMassProductionHeaderBinFile : public C_QVHeaderBinFile {
public:
    static constexpr size_t kValueCount = 5;
    // The five values in front of the archive.
    static constexpr size_t kBlockHeaderSize = 4 * kValueCount;

    CFusewrightMassProductionHeaderBinFile();

    // Adds "FZMP" with the values and the archive (20 zero bytes without a Cod file). 1 on success.
    int SaveExtraChunks(C_RiffFile& riff) override;
    // Reads "FZMP". A missing chunk, one shorter than the values, or one that holds fewer bytes than
    // its values describe gives 0 and leaves the block as it was; otherwise the values and the
    // archive replace the block's (no archive when value 0 is 0). 1 on success.
    int LoadExtraChunks(C_RiffFile& riff) override;

    // Zips the Cod file (stored under its file name, with the Cod password) and keeps the archive as
    // the block's data, value 0 its size. 0 when the file cannot be read or zipped (block unchanged).
    int SetCodFile(const char* codFilePath);
    // The Cod file extracted from the kept archive into a new file in the private temporary folder,
    // which the caller owns; empty when there is no archive or it cannot be extracted.
    C_CLString GetCodFile();
    // Clears the five values and drops the archive.
    void ClearValues();

    uint32_t GetValue(size_t index) const { return index < kValueCount ? m_dwValues[index] : 0; }
    const std::vector<uint8_t>& GetCodData() const { return m_CodData; }

private:
    uint32_t m_dwValues[kValueCount] = {};
    std::vector<uint8_t> m_CodData;
};
