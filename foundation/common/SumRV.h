// Simple additive checksums over a memory buffer or over a window of a file. Every sum is unsigned
// 32-bit and wraps modulo 2^32; words are formed from the bytes in the order each sum states, never
// through the host's byte order.
#pragma once

#include <cstdint>

class C_SumRV {
public:
    virtual ~C_SumRV() = default;

    // Buffer sums: initial is added to the result, so a long buffer can be summed piece by piece.
    static uint32_t GetByteSum(const uint8_t* buf, uint32_t len, uint32_t initial);
    // Big-endian 16-bit words, each XORed with the low 16 bits of (startIndex + its index); an odd
    // last byte is ignored.
    static uint32_t GetWordIndexSum(const uint8_t* buf, uint32_t len, uint32_t startIndex, uint32_t initial);
    // High nibble plus low nibble of every byte.
    static uint32_t GetNibbleSum(const uint8_t* buf, uint32_t len, uint32_t initial);
    // Little-endian 16-bit words; an odd last byte is ignored.
    static uint32_t GetWordSum(const uint8_t* buf, uint32_t len, uint32_t initial);
    // Little-endian 32-bit words; 1 to 3 trailing bytes are ignored.
    static uint32_t GetDwordSum(const uint8_t* buf, uint32_t len, uint32_t initial);

    // The matching sum started at 0 (start index 0), stored in *sum. Return 1.
    static int GetBufferByteSum(const uint8_t* buf, uint32_t len, uint32_t* sum);
    static int GetBufferWordIndexSum(const uint8_t* buf, uint32_t len, uint32_t* sum);
    static int GetBufferNibbleSum(const uint8_t* buf, uint32_t len, uint32_t* sum);
    static int GetBufferWordSum(const uint8_t* buf, uint32_t len, uint32_t* sum);
    static int GetBufferDwordSum(const uint8_t* buf, uint32_t len, uint32_t* sum);

    // File-window sums. The window starts at offset and runs for length bytes, or to the end of the
    // file when length is kToEndOfFile. It is read in blocks of kBlockSize bytes. Return 1 with the sum
    // (started at 0) in *sum, or 0 with *sum untouched when the file cannot be opened (a null path or
    // sum, or anything but a regular file, counts as such), the window does not lie inside the file
    // or a read comes up short.
    static constexpr uint32_t kToEndOfFile = 0xFFFFFFFF;
    static constexpr uint32_t kBlockSize = 32768;

    static int GetFileByteSum(const char* path, uint32_t* sum, uint32_t offset, uint32_t length);
    // The word index counts from the start of the window: block k starts at index 16,384 x k.
    static int GetFileWordIndexSum(const char* path, uint32_t* sum, uint32_t offset, uint32_t length);
    static int GetFileNibbleSum(const char* path, uint32_t* sum, uint32_t offset, uint32_t length);
    // Unlike the buffer forms, the last block is padded with zero bytes: an odd last byte counts as
    // a word with a zero high byte.
    static int GetFileWordSum(const char* path, uint32_t* sum, uint32_t offset, uint32_t length);
    // The same padding: 1 to 3 trailing bytes count as a word filled up with zero bytes.
    static int GetFileDwordSum(const char* path, uint32_t* sum, uint32_t offset, uint32_t length);
};
