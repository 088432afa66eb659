// A holder of one per-thread slot of the process table, and the lookups over
// it.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/runtime/QVXNoTrackObject.h"

namespace foundation {

class CThreadLocalSlot {
public:
    CThreadLocalSlot();
    // Releases the slot: every thread's object in it is deleted.
    ~CThreadLocalSlot();
    CThreadLocalSlot(const CThreadLocalSlot&) = delete;
    CThreadLocalSlot& operator=(const CThreadLocalSlot&) = delete;

    std::atomic<uint32_t> m_nIndex{0};  // 0 until first use
};

using SlotCreator = CQVXNoTrackObject* (*)();

// The calling thread's object in the slot, made by creator when there is none
// (the slot gets its index on first use). Null when the table does not exist or
// nothing could be made or stored.
CQVXNoTrackObject* GetSlotValue(CThreadLocalSlot& slot, SlotCreator creator);
// The calling thread's object, or null, without making one.
CQVXNoTrackObject* PeekSlotValue(const CThreadLocalSlot& slot);
CQVXNoTrackObject* PeekSlotValueByIndex(uint32_t index);
// Deletes the object of every thread in the slot and frees its index.
void ReleaseSlot(CThreadLocalSlot& slot);
// Removes the records of all threads, or only the calling thread's.
void ReleaseThreadData(bool allThreads);
// Number of slot holders alive.
int32_t GetThreadLocalSlotCount();

}  // namespace foundation
