// What the fuzz harnesses share: typed values taken from the fuzzer's bytes (and a writer that lays
// out seeds the same way), scratch files in the process's private folder, and the check that ends
// the run when a round trip breaks.
//
// A harness is one source file that defines
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
//   std::vector<std::string> fwfuzz::Seeds();  // valid inputs the fuzzer starts from
// and is registered with fw_add_fuzzer in fuzz/CMakeLists.txt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/HexDigits.h"

namespace fwfuzz {

// The valid inputs of a harness; each harness defines it.
std::vector<std::string> Seeds();

// Reads values front to back; once the bytes are used up every value reads as 0 or empty.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    size_t Left() const { return size_ - pos_; }

    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool Flag() { return (Byte() & 1) != 0; }
    // Little-endian; bytes past the end read as 0.
    uint16_t U16() { return base::LoadLe16(Take<2>().data()); }
    uint32_t U32() { return base::LoadLe32(Take<4>().data()); }
    uint64_t U64() { return base::LoadLe64(Take<8>().data()); }

    // A text of up to max bytes: its length (one byte, or two when max is above 255), then the bytes.
    std::string Text(size_t max) {
        size_t length = max > 255 ? U16() : Byte();
        length = length < max ? length : max;
        return Bytes(length);
    }
    std::string Bytes(size_t count) {
        count = count < Left() ? count : Left();
        std::string out(reinterpret_cast<const char*>(data_ + pos_), count);
        pos_ += count;
        return out;
    }
    std::string Rest() { return Bytes(Left()); }

private:
    template <size_t N>
    std::array<uint8_t, N> Take() {
        std::array<uint8_t, N> bytes{};
        for (uint8_t& b : bytes) {
            b = Byte();
        }
        return bytes;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Lays out values the way Input reads them, for seeds.
class SeedWriter {
public:
    SeedWriter& Byte(uint8_t v) {
        text_ += static_cast<char>(v);
        return *this;
    }
    SeedWriter& U16(uint16_t v) { return Put<2>(v, base::StoreLe16); }
    SeedWriter& U32(uint32_t v) { return Put<4>(v, base::StoreLe32); }
    SeedWriter& U64(uint64_t v) { return Put<8>(v, base::StoreLe64); }
    SeedWriter& Text(std::string_view s, size_t max) {
        if (max > 255) {
            U16(static_cast<uint16_t>(s.size()));
        } else {
            Byte(static_cast<uint8_t>(s.size()));
        }
        return Bytes(s);
    }
    SeedWriter& Bytes(std::string_view s) {
        text_ += s;
        return *this;
    }
    const std::string& str() const { return text_; }

private:
    template <size_t N, typename T>
    SeedWriter& Put(T v, void (*store)(uint8_t*, T)) {
        uint8_t bytes[N];
        store(bytes, v);
        text_.append(reinterpret_cast<const char*>(bytes), N);
        return *this;
    }

    std::string text_;
};

// The text with bytes outside printable ASCII shown as \xNN, for messages.
inline std::string Printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x" + base::HexUpper(c, 2);
        }
    }
    return out;
}

[[noreturn]] inline void Fail(const char* file, int line, const char* condition, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", file, line, condition, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// Ends the run (a finding) when the condition does not hold; detail says what was compared.
#define FW_FUZZ_CHECK(condition, detail)                              \
    do {                                                              \
        if (!(condition)) {                                           \
            ::fwfuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
        }                                                             \
    } while (0)

// A path for a fixed name inside the process's private folder (removed at exit).
inline std::string Scratch(const std::string& name) {
    return platform::TempPath(name);
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FW_FUZZ_CHECK(out.good(), "cannot write " + path);
}

// The file's bytes; empty when it is missing.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fwfuzz
