// Finding the body-information block in a program image. The block is "QV_INFO" with its NUL,
// a u16 that is not examined, a u16 length that must be 72, then the 72-byte record with the bits
// of every byte stored in reverse order. Only the first occurrence of the seven marker bytes in
// the file counts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ideprobe {

inline constexpr char kMarker[] = "QV_INFO";
inline constexpr size_t kMarkerLength = 7;
inline constexpr size_t kHeaderSize = 12;

// 1 with *offset at the first occurrence of the marker's bytes in the file; 0 when there is none
// or the file cannot be read.
int FindMarkerInFile(const char* path, const char* marker, uint32_t markerLength, uint32_t* offset);

// The export's work: 1 with the restored record in record[0..71], else 0 with record untouched.
int ReadBodyInformation(const char* binPath, uint8_t* record);

}  // namespace ideprobe
