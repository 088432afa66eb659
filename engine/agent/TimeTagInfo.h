// The time tags of one on-line download as the writer keeps them: 88 bytes, a leading word, twenty
// entries and a trailing word, all little-endian. Each entry holds a 24-bit time tick in its low
// bytes and an action id in its high byte; the id 0xFF ends the list. The main program owns the
// record; the agent keeps a pointer to it for the current download.
#pragma once

#include <cstdint>

struct tagTimeTagInfo {
    static constexpr int kEntryCount = 20;
    static constexpr uint32_t kSize = 88;

    uint32_t dwHead = 0;
    uint32_t dwEntry[kEntryCount] = {};
    uint32_t dwTail = 0;
};
static_assert(sizeof(tagTimeTagInfo) == tagTimeTagInfo::kSize);

// Sets every field of the record to 0.
inline void TimeTagInfoInit(tagTimeTagInfo& record) {
    record = tagTimeTagInfo{};
}
