// The body-information reader library libIdeprobe.so: one C function that finds the
// body-information block a development environment embeds in a program image and hands back its
// 72-byte record with the bit order of every byte restored. Callers load the library for each
// query and free it right after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ideprobe {

// The record's size; the block's length field must hold it.
inline constexpr size_t kRecordSize = 72;

// The body name at the start of a record. The record comes from a file and need not hold a NUL,
// so the name is bounded by the record's size.
inline std::string RecordBodyName(const uint8_t* record) {
    size_t length = 0;
    while (length < kRecordSize && record[length] != 0) {
        ++length;
    }
    return std::string(reinterpret_cast<const char*>(record), length);
}

}  // namespace ideprobe

extern "C" {
// The export's name and type, for loading it with dlsym.
using GetIDEInformationFunction = int (*)(const char* binPath, uint8_t* record);
// 1 when the first "QV_INFO" of the file starts a valid block and its record was copied into the
// caller's 72 bytes; 0 otherwise (the buffer then stays untouched).
int GetIDEInformation(const char* binPath, uint8_t* record);
}
