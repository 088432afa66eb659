/*
 * Decodes a fixed-layout byte block into plain members by loading each field from its own offset,
 * so the layout of the class does not have to match the block.
 */
#include "device/DriveInfoTable.h"

#include <cstring>

#include "platform/base/ByteOrder.h"

namespace {

// A text field up to its first NUL, at most its width.
template <size_t N>
void CopyText(char (&out)[N], const uint8_t* p) {
    // The field may fill its width without a NUL, so the scan stops at N - 1: with N = 9 it takes
    // at most 8 bytes.
    size_t n = 0;
    while (n < N - 1 && p[n] != 0) {
        ++n;
    }
    std::memcpy(out, p, n);
    out[n] = '\0';
}

}  // namespace

bool C_DriveInfoTable::Parse(const uint8_t* pData, size_t size) {
    if (pData == nullptr || size != kSize) {
        return false;
    }
    m_wWord0 = base::LoadLe16(pData + kAtWord0);
    m_wWord1 = base::LoadLe16(pData + kAtWord1);
    std::memcpy(m_abReserved16, pData + kAtReserved16, sizeof m_abReserved16);
    std::memcpy(m_abReserved32, pData + kAtReserved32, sizeof m_abReserved32);
    // Cleared because the object can be parsed into again and the loop only appends.
    m_strSerial.clear();
    for (size_t i = 0; i < kSerialUnits; ++i) {
        m_awSerial[i] = base::LoadLe16(pData + kAtSerial + 2 * i);
        const char c = static_cast<char>(m_awSerial[i] & 0xFF);
        if (c != '\0') {
            m_strSerial.push_back(c);
        }
    }
    CopyText(m_szVendor, pData + kAtVendor);
    CopyText(m_szProduct, pData + kAtProduct);
    CopyText(m_szRevision, pData + kAtRevision);
    m_byByte256 = pData[kAtByte256];
    m_byByte257 = pData[kAtByte257];
    return true;
}
