/*
 * Computes the checksums, blank checks and CRCs used on firmware images, and keeps track of which
 * common object the process treats as current. Each checksum comes as a buffer form and a file
 * form; the 12-bit and bit-mode pairs share one summing helper, so both forms agree on the same
 * bytes. The hardware CRC entry resets the object's trace counters and register, then sends each
 * word to the step for its mode or, in mode 6, passes the whole array to zlib in blocks. The step
 * tables are built at compile time. Since register and counters live in the object, two CRC runs
 * on one object must not overlap.
 */
#include "engine/common/FusewrightCommon.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "engine/actions/BodySeriesListReader.h"
#include "engine/base/EngineLog.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/PathHelpers.h"
#include "foundation/common/SumRV.h"
#include "platform/Module.h"

namespace {

// Neither pointer owns its object. They are atomic, but the objects behind them are not locked.
std::atomic<CFusewrightCommon*> g_current{nullptr};
std::atomic<CFusewrightCommon*> g_startup{nullptr};

// Counts the 12-bit CRC steps of the whole process; every 10,000th writes a trace line.
std::atomic<uint32_t> g_12BitStepCalls{0};
constexpr uint32_t k12BitTraceEvery = 10000;

// The same CRC-32 polynomial in its two bit orders: the first is for registers shifted left, the
// second, its mirror image, for registers shifted right. A table built from one gives wrong
// results in a step that shifts the other way.
constexpr uint32_t kMsbPolynomial = 0x04C11DB7;
constexpr uint32_t kReflectedPolynomial = 0xEDB88320;

// MSB-first CRC-32 steps over 8 and 4 data bits: entry n is the register after the bits of n
// were shifted in on a zero register.
constexpr std::array<uint32_t, 256> MakeMsbTable8() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        // The index sits in the top bits because the register shifts left. For n = 1 seven shifts
        // bring the bit to the top and the eighth drops it and applies the polynomial, so entry 1
        // is 0x04C11DB7.
        uint32_t c = n << 24;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 0x80000000u) != 0 ? (c << 1) ^ kMsbPolynomial : c << 1;
        }
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 16> MakeMsbTable4() {
    std::array<uint32_t, 16> table{};
    for (uint32_t n = 0; n < 16; ++n) {
        uint32_t c = n << 28;
        for (int bit = 0; bit < 4; ++bit) {
            c = (c & 0x80000000u) != 0 ? (c << 1) ^ kMsbPolynomial : c << 1;
        }
        table[n] = c;
    }
    return table;
}
// The reflected polynomial's nibble table: four shift-right steps on n.
constexpr std::array<uint32_t, 16> MakeReflectedTable4() {
    std::array<uint32_t, 16> table{};
    for (uint32_t n = 0; n < 16; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 4; ++bit) {
            c = (c & 1u) != 0 ? (c >> 1) ^ kReflectedPolynomial : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kMsbTable8 = MakeMsbTable8();
constexpr std::array<uint32_t, 16> kMsbTable4 = MakeMsbTable4();
constexpr std::array<uint32_t, 16> kReflectedTable4 = MakeReflectedTable4();
// Stops the build if the table generator is changed wrongly. Entry 8 is easy to follow: three
// shifts take 8 to 1, and the fourth leaves the bare polynomial.
static_assert(kReflectedTable4[1] == 0x1DB71064 && kReflectedTable4[8] == 0xEDB88320 &&
              kReflectedTable4[15] == 0xBDBDF21C);

// The top byte of the register and the data byte together pick the table entry, and the other 24
// bits move up. From a zero register, byte 1 gives 0x04C11DB7. The mask keeps the index inside the
// table whatever the upper bits of the argument hold.
constexpr uint32_t MsbStep8(uint32_t crc, uint32_t byte) {
    return (crc << 8) ^ kMsbTable8[((crc >> 24) ^ byte) & 0xFF];
}
constexpr uint32_t MsbStep4(uint32_t crc, uint32_t nibble) {
    return (crc << 4) ^ kMsbTable4[((crc >> 28) ^ nibble) & 0xF];
}

// Byte k of a word, least significant first, whatever the host's byte order.
constexpr uint8_t ByteOf(uint32_t word, int k) {
    return static_cast<uint8_t>(word >> (8 * k));
}

// The word width of a bit mode in bytes; 0 for a mode outside 1..32.
uint32_t BitModeWidth(int32_t bitMode) {
    // Rounds up to whole bytes: 8 gives 1, 9 and 12 give 2, 17 gives 3, 32 gives 4. Callers must
    // test for 0 before summing, because a width of 0 would never advance the word loop.
    return bitMode >= 1 && bitMode <= 32 ? static_cast<uint32_t>(bitMode + 7) / 8 : 0;
}

uint32_t Sum12Bit(const uint8_t* buf, uint32_t n) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; i += 2) {
        // Bytes 34 12 56 make the words 0x1234 and 0xFF56; the sum goes 0x234, then 0x1018A masked
        // to 0x18A. Masking at each step gives the same result as masking once at the end.
        const uint32_t high = i + 1 < n ? buf[i + 1] : 0xFF;
        sum = (sum + buf[i] + 256 * high) & 0xFFF;
    }
    return sum;
}

// Reads no byte at or beyond m: a last word that runs past it is filled up with 0xFF.
uint32_t SumBitModeWords(const uint8_t* buf, uint32_t m, uint32_t width) {
    uint32_t sum = 0;
    // The index is 64 bits wide because a 32-bit one could wrap to 0 near the top of the range and
    // never reach m: with m = 0xFFFFFFFF and width 2, the step after 0xFFFFFFFE would start again
    // at 0.
    for (uint64_t i = 0; i < m; i += width) {
        uint32_t word = 0;
        for (uint32_t k = 0; k < width; ++k) {
            const uint32_t byte = i + k < m ? buf[i + k] : 0xFF;
            word |= byte << (8 * k);
        }
        // Wraps modulo 2^32. With width 4 the bytes 01 00 00 00 02 give 0x00000001 + 0xFFFFFF02 =
        // 0xFFFFFF03.
        sum += word;
    }
    return sum;
}

// The first min(file size, limit) bytes of a file; empty when it cannot be read.
std::vector<uint8_t> ReadFileStart(const C_CLString& path, uint32_t limit) {
    const std::string native = foundation::ToNativePath(path);
    const uint32_t size = std::min(foundation::GetFileSizeByName(native.c_str()), limit);
    std::vector<uint8_t> data(size);
    // A failed read drops the whole buffer, so its zero-filled bytes are never summed as if they
    // were file content.
    if (size != 0 && foundation::ReadFileHead(native.c_str(), data.data(), size) == 0) {
        data.clear();
    }
    return data;
}

}  // namespace

CFusewrightCommon::CFusewrightCommon() {
    StartupInstance();  // exists before any other instance, so it never becomes current later
    Initialise();
}

// Must not call StartupInstance() as the public constructor does: this constructor runs while that
// function's static is being initialised, and entering it again would be undefined behaviour.
CFusewrightCommon::CFusewrightCommon(StartupTag) {
    Initialise();
    g_startup.store(this);
}

void CFusewrightCommon::Initialise() {
    engine::Logger();
    m_csModuleFolder = platform::ProgramFolder();
    // Comes last, so the object has its module folder before Current() can hand it out.
    g_current.store(this);
}

// A common object that goes away while it is current hands that role to the start-up instance,
// so nobody reaches a destroyed object through the current pointer.
CFusewrightCommon::~CFusewrightCommon() {
    CFusewrightCommon* startup = this;
    // The exchange does two jobs. For the start-up instance it clears the pointer; for any other
    // object it fails and loads the start-up instance's address into the local, which is the
    // successor used below.
    if (g_startup.compare_exchange_strong(startup, nullptr)) {
        startup = nullptr;  // the start-up instance itself goes at exit
    }
    CFusewrightCommon* self = this;
    // Changes the pointer only if this object is the current one; destroying an object that has
    // already been superseded leaves the current one in place.
    g_current.compare_exchange_strong(self, startup);
}

CFusewrightCommon& CFusewrightCommon::StartupInstance() {
    // Built on first use. Every other instance calls this first in its constructor, so the
    // start-up instance is complete before them and, among objects with static lifetime, is
    // destroyed after them.
    static CFusewrightCommon instance{StartupTag{}};
    return instance;
}

CFusewrightCommon& CFusewrightCommon::Current() {
    CFusewrightCommon* current = g_current.load();
    // Before any instance exists the pointer is null; the fallback then builds the start-up
    // instance, which makes itself current.
    return current != nullptr ? *current : StartupInstance();
}

// ---- Checksums ----

uint32_t CFusewrightCommon::GetCheckSumByteBase(const uint8_t* buf, uint32_t dwByAryLength,
                                                uint32_t* dwCheckSum) {
    engine::Log("=> CFusewrightCommon::GetCheckSumByteBase(), dwByAryLength = %u", dwByAryLength);
    uint32_t sum = 0;
    // A null buffer counts as empty: the sum is 0 and the result still reports success.
    if (buf != nullptr) {
        sum = C_SumRV::GetByteSum(buf, dwByAryLength, 0);
    }
    if (dwCheckSum != nullptr) {
        *dwCheckSum = sum;
    }
    engine::Log("<= CFusewrightCommon::GetCheckSumByteBase(), dwCheckSum = 0x%08X", sum);
    return 0;
}

uint32_t CFusewrightCommon::GetCheckSumByteBase(const C_CLString& csBinFilePath, uint32_t* dwCheckSum) {
    engine::Log("=> CFusewrightCommon::GetCheckSumByteBase(), csBinFilePath = %s", csBinFilePath.c_str());
    uint32_t sum = 0;
    const std::string native = foundation::ToNativePath(csBinFilePath);
    uint32_t result = 0;
    if (C_SumRV::GetFileByteSum(native.c_str(), &sum, 0, C_SumRV::kToEndOfFile) == 0) {
        // Reset so that a failed read never passes on whatever the call left in the sum.
        sum = 0;
        result = kChecksumFailed;
    }
    if (dwCheckSum != nullptr) {
        *dwCheckSum = sum;
    }
    engine::Log("<= CFusewrightCommon::GetCheckSumByteBase(), dwCheckSum = 0x%08X, result = 0x%08X", sum,
                result);
    return result;
}

uint32_t CFusewrightCommon::GetCheckSum12BitBase(const uint8_t* buf, uint32_t dwByAryLength,
                                                 uint32_t* dwCheckSum) {
    engine::Log("=> CFusewrightCommon::GetCheckSum12BitBase(), dwByAryLength = %u", dwByAryLength);
    // Bytes beyond the limit are ignored without notice, so two images that differ only after
    // 0x30000 bytes have the same sum.
    const uint32_t sum = buf != nullptr ? Sum12Bit(buf, std::min(dwByAryLength, k12BitSumLimit)) : 0;
    if (dwCheckSum != nullptr) {
        *dwCheckSum = sum;
    }
    engine::Log("<= CFusewrightCommon::GetCheckSum12BitBase(), dwCheckSum = 0x%08X", sum);
    return 0;
}

uint32_t CFusewrightCommon::GetCheckSum12BitBase(const C_CLString& csBinFilePath, uint32_t* dwCheckSum) {
    engine::Log("=> CFusewrightCommon::GetCheckSum12BitBase(), csBinFilePath = %s", csBinFilePath.c_str());
    // A file that cannot be read becomes an empty buffer here and gives sum 0 with result 0.
    // Unlike the byte sum, the result does not tell it from an empty file.
    const std::vector<uint8_t> data = ReadFileStart(csBinFilePath, k12BitSumLimit);
    const uint32_t sum = Sum12Bit(data.data(), static_cast<uint32_t>(data.size()));
    if (dwCheckSum != nullptr) {
        *dwCheckSum = sum;
    }
    engine::Log("<= CFusewrightCommon::GetCheckSum12BitBase(), dwCheckSum = 0x%08X", sum);
    return 0;
}

uint32_t CFusewrightCommon::GetCheckSumBitModeBase(const uint8_t* buf, uint32_t dwByAryLength,
                                                   uint32_t dwCodeSize, int32_t i32BitMode,
                                                   uint32_t* dwCheckSum) {
    engine::Log(
        "=> CFusewrightCommon::GetCheckSumBitModeBase(), dwByAryLength = %u, dwCodeSize = %u, i32BitMode = "
        "%d",
        dwByAryLength, dwCodeSize, i32BitMode);
    const uint32_t width = BitModeWidth(i32BitMode);
    uint32_t sum = 0;
    if (width != 0 && buf != nullptr) {
        // The smaller of the two lengths ends the data; a larger code size adds no padding up to
        // it. Bit mode 12 over bytes 01 02 03 with code size 100 sums 0x0201 + 0xFF03 = 0x10104.
        sum = SumBitModeWords(buf, std::min(dwByAryLength, dwCodeSize), width);
    }
    if (dwCheckSum != nullptr) {
        *dwCheckSum = sum;
    }
    const uint32_t result = width == 0 ? kChecksumFailed : 0;
    engine::Log("<= CFusewrightCommon::GetCheckSumBitModeBase(), dwCheckSum = 0x%08X, result = 0x%08X", sum,
                result);
    return result;
}

uint32_t CFusewrightCommon::GetCheckSumBitModeBase(const C_CLString& csBinFilePath, uint32_t dwCodeSize,
                                                   int32_t i32BitMode, uint32_t* dwCheckSum) {
    engine::Log(
        "=> CFusewrightCommon::GetCheckSumBitModeBase(), csBinFilePath = %s, dwCodeSize = %u, i32BitMode = "
        "%d",
        csBinFilePath.c_str(), dwCodeSize, i32BitMode);
    const uint32_t width = BitModeWidth(i32BitMode);
    uint32_t sum = 0;
    // An unsupported bit mode is settled before the file is opened. With a supported one, an
    // unreadable file gives sum 0 and result 0.
    if (width != 0) {
        const std::vector<uint8_t> data = ReadFileStart(csBinFilePath, dwCodeSize);
        sum = SumBitModeWords(data.data(), static_cast<uint32_t>(data.size()), width);
    }
    if (dwCheckSum != nullptr) {
        *dwCheckSum = sum;
    }
    const uint32_t result = width == 0 ? kChecksumFailed : 0;
    engine::Log("<= CFusewrightCommon::GetCheckSumBitModeBase(), dwCheckSum = 0x%08X, result = 0x%08X", sum,
                result);
    return result;
}

int CFusewrightCommon::CheckIsBlank(const uint8_t* buf, uint32_t dwBufLength, int32_t i32StartAddress,
                                    int32_t i32Size, int32_t i32Value) {
    engine::Log(
        "=> CFusewrightCommon::CheckIsBlank(), dwBufLength = %u, i32StartAddress = %d, i32Size = %d, "
        "i32Value = 0x%X",
        dwBufLength, i32StartAddress, i32Size, static_cast<uint32_t>(i32Value));
    int blank = 1;
    if (i32Size > 0) {
        // The end is computed in 64 bits, since a start near the 32-bit maximum plus the size
        // would overflow a signed 32-bit sum and could pass the test.
        const bool inside = buf != nullptr && i32StartAddress >= 0 &&
                            int64_t{i32StartAddress} + i32Size <= int64_t{dwBufLength};
        if (!inside || i32Value < 0 || i32Value > 0xFF) {
            blank = 0;
        } else {
            const uint8_t* first = buf + i32StartAddress;
            blank =
                std::all_of(first, first + i32Size, [i32Value](uint8_t b) { return b == i32Value; }) ? 1 : 0;
        }
    }
    engine::Log("<= CFusewrightCommon::CheckIsBlank(), bIsBlank = %d", blank);
    return blank;
}

// ---- CRCs ----

uint32_t CFusewrightCommon::GetChecksumCRC32E(const uint16_t* data, uint32_t DataLength, uint32_t SeedKey) {
    engine::Log("=> CFusewrightCommon::GetChecksumCRC32E(), DataLength = %u, SeedKey = 0x%08X", DataLength,
                SeedKey);
    uint32_t result = SeedKey;
    if (DataLength != 0 && data != nullptr) {
        // The register is inverted on the way in and out, so the result of one call can be the
        // SeedKey of the next: two calls over consecutive parts equal one call over the whole.
        uint32_t crc = ~SeedKey;
        for (uint32_t i = 0; i < DataLength; ++i) {
            // All 16 bits of the word enter, but the two nibble steps shift out only 8. The word's
            // high byte therefore moves down to bits 7..0 and mixes with the low byte of the next
            // word.
            crc ^= data[i];
            crc = (crc >> 4) ^ kReflectedTable4[crc & 0xF];
            crc = (crc >> 4) ^ kReflectedTable4[crc & 0xF];
        }
        result = ~crc;
    }
    engine::Log("<= CFusewrightCommon::GetChecksumCRC32E(), crc = 0x%08X", result);
    return result;
}

uint32_t CFusewrightCommon::GetCheckSumHardwareCRC(const uint32_t* data, uint32_t DataLength,
                                                   uint32_t eBitNum, uint32_t InitialValue) {
    engine::Log(
        "=> CFusewrightCommon::GetCheckSumHardwareCRC(), DataLength = %u, eBitNum = %u, InitialValue = "
        "0x%08X",
        DataLength, eBitNum, InitialValue);
    // Each run starts its trace and register afresh, so nothing of an earlier run shows in the
    // result.
    m_i32StepCounter = 0;
    m_i32TraceInterval = 1;
    m_i32TracesWritten = 0;
    m_i32TraceLimit = 200;
    m_dwCRC32Register = InitialValue;
    uint32_t crc = InitialValue;
    if (data == nullptr) {
        DataLength = 0;
    }
    if (eBitNum == 6) {
        // The table step keeps its state in the register, so the words go through in blocks.
        if (DataLength != 0) {
            crc = CalculateNextHardwareCRC32Bit(data, DataLength);
        }
    } else {
        // The returned value is fed into the next word, so the order of the words matters. An
        // unsupported mode is noticed only here, once per word; with no words it also returns
        // InitialValue.
        for (uint32_t k = 0; k < DataLength; ++k) {
            crc = CalculateHardwareCRCWord(k, data[k], crc, eBitNum);
        }
    }
    engine::Log("<= CFusewrightCommon::GetCheckSumHardwareCRC(), dwCRC = 0x%08X", crc);
    return crc;
}

uint32_t CFusewrightCommon::CalculateHardwareCRCWord(uint32_t /*index*/, uint32_t word, uint32_t crc,
                                                     uint32_t eBitNum) {
    // The modes differ in the order of the bits fed. For word 0x44332211, mode 3 feeds bytes 11 22
    // 33 44, mode 4 feeds nibble 2, byte 11, nibble 4, byte 33, and mode 5 feeds bytes 22 11 44
    // 33.
    switch (eBitNum) {
        case 3:
            for (int k = 0; k < 4; ++k) {
                crc = CalculateNextHardwareCRC8Bit(ByteOf(word, k), crc);
            }
            return crc;
        case 4:
            crc = CalculateNextHardwareCRCCheckSumValue12Bit(static_cast<uint16_t>(word), crc);
            return CalculateNextHardwareCRCCheckSumValue12Bit(static_cast<uint16_t>(word >> 16), crc);
        case 5:
            crc = CalculateNextHardwareCRCCheckSumValue16Bit(static_cast<uint16_t>(word), crc);
            return CalculateNextHardwareCRCCheckSumValue16Bit(static_cast<uint16_t>(word >> 16), crc);
        case 6:
            // The crc argument plays no part here: the state is in the object's register, which
            // must be set beforehand. The returned value is the inverted register, not a state to
            // carry on from.
            return CalculateNextHardwareCRC32Bit(&word, 1);
        default:
            engine::Log("**** The bit num is not supported. Please check! ****");
            return 0;
    }
}

uint32_t CFusewrightCommon::CalculateNextHardwareCRC8Bit(uint8_t data, uint32_t crc) const {
    return MsbStep8(crc, data);
}

uint32_t CFusewrightCommon::CalculateNextHardwareCRCCheckSumValue12Bit(uint16_t wValue, uint32_t dwPreCRC) {
    // The counter is read before it is raised, so the first step of the process is traced, then
    // the 10,001st and so on.
    if (g_12BitStepCalls.fetch_add(1) % k12BitTraceEvery == 0) {
        engine::Log(
            "\t\t _CalculateNextHardwareCRCCheckSumValue12Bit [0x%08X], wValue = 0x%08X, dwPreCRC = 0x%08X",
            static_cast<uint32_t>(m_i32StepCounter), uint32_t{wValue}, dwPreCRC);
    }
    // Bits 11..8 first, then bits 7..0; bits 12..15 do not take part.
    const uint32_t crc = MsbStep4(dwPreCRC, (wValue >> 8) & 0xF);
    return MsbStep8(crc, wValue & 0xFF);
}

uint32_t CFusewrightCommon::CalculateNextHardwareCRCCheckSumValue16Bit(uint16_t wValue, uint32_t dwPreCRC) {
    // The interval is tested for being positive first, which keeps the remainder from dividing by
    // zero.
    if (m_i32TraceInterval > 0 && m_i32StepCounter % m_i32TraceInterval == 0 &&
        m_i32TracesWritten <= m_i32TraceLimit) {
        engine::Log(
            "\t\t _CalculateNextHardwareCRCCheckSumValue16Bit [0x%08X], wValue = 0x%08X, dwPreCRC = 0x%08X",
            static_cast<uint32_t>(m_i32StepCounter), uint32_t{wValue}, dwPreCRC);
        ++m_i32TracesWritten;
    }
    ++m_i32StepCounter;
    // High byte first, so the 16 bits enter from the most significant down, as one MSB-first unit.
    const uint32_t crc = MsbStep8(dwPreCRC, wValue >> 8);
    return MsbStep8(crc, wValue & 0xFF);
}

// zlib's crc32 inverts the register on the way in and out, so the register r continues as
// ~crc32(~r, bytes) for any start value.
uint32_t CFusewrightCommon::CalculateNextHardwareCRC32Bit(const uint32_t* words, uint32_t count) {
    // Bounds the stack buffer to 4096 bytes. The register carries over between blocks, so the
    // split does not alter the result; 2500 words go through as 1024, 1024 and 452.
    constexpr uint32_t kBlockWords = 1024;
    uint8_t bytes[4 * kBlockWords];
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(count - done, kBlockWords);
        for (uint32_t i = 0; i < n; ++i) {
            for (int k = 0; k < 4; ++k) {
                // Laying the bytes out explicitly gives the same CRC on a host of either byte
                // order, which passing the word array straight to zlib would not.
                bytes[4 * i + static_cast<uint32_t>(k)] = ByteOf(words[done + i], k);
            }
        }
        // A register of 0xFFFFFFFF passes 0 to zlib, its start value for a new CRC. The outer
        // inversion turns zlib's result back into the raw register for the next block.
        m_dwCRC32Register = ~static_cast<uint32_t>(crc32(~m_dwCRC32Register & 0xFFFFFFFFul, bytes, 4 * n));
        done += n;
    }
    return ~m_dwCRC32Register;
}

void CFusewrightCommon::LoadBodySeriesList(const C_CLString& xmlPath, tagBodyListData* list) const {
    // Uses no state of this object, and as nothing is returned, the caller has only the list to go
    // by.
    C_BodySeriesListReader::LoadBodySeriesList(xmlPath.c_str(), list);
}
