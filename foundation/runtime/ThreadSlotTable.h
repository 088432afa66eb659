// The table of per-thread slots: each slot index holds one object per thread. A
// thread's objects are deleted when the thread ends, when their slot is
// released, or on request.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/runtime/QVXNoTrackObject.h"

namespace foundation {

class CThreadSlotTable;

// One per thread that stored a value; entry i holds the thread's object in slot
// i, or null.
struct QVX_THREAD_DATA : public CQVXNoTrackObject {
    QVX_THREAD_DATA* pNext = nullptr;
    CThreadSlotTable* pTable = nullptr;
    uint32_t nCount = 0;
    CQVXNoTrackObject** pValues = nullptr;
};

class CThreadSlotTable {
public:
    CThreadSlotTable();
    // Deletes every thread's objects; only for tables made apart from the process
    // table.
    ~CThreadSlotTable();
    CThreadSlotTable(const CThreadSlotTable&) = delete;
    CThreadSlotTable& operator=(const CThreadSlotTable&) = delete;

    // The process table: made on first use and kept until exit, because threads
    // that are never joined may still use their slots while static objects are
    // destroyed. Null when the system gave no thread-local key.
    static CThreadSlotTable* Instance();

    bool IsValid() const { return valid_; }
    // A free index (never 0); 0 when the flags cannot grow.
    uint32_t AllocateSlot();
    // Deletes the object of every thread in that slot and frees the index.
    void FreeSlot(uint32_t index);
    // The calling thread's object in the slot, or null.
    CQVXNoTrackObject* GetValue(uint32_t index) const;
    // Stores the object for the calling thread (the table owns it from now on; an
    // object already there is deleted). False when no record can be had; the
    // object is then still the caller's.
    bool SetValue(uint32_t index, CQVXNoTrackObject* value);
    // Removes the calling thread's record, or with allThreads every record.
    // Another thread's record only loses its objects: the record stays until that
    // thread ends, since the thread still points at it.
    void ReleaseThreadData(bool allThreads);

    uint32_t GetCapacity() const;
    uint32_t GetUsedCount() const;

private:
    static void ThreadEnded(void* record);
    void RemoveRecord(QVX_THREAD_DATA* record);
    static void DeleteValues(std::vector<CQVXNoTrackObject*>& values);

    pthread_key_t key_{};
    bool valid_ = false;
    mutable std::mutex lock_;
    std::vector<uint32_t> flags_;  // bit 0 = in use; grows by 32 entries
    uint32_t hint_ = 1;
    uint32_t used_ = 0;
    QVX_THREAD_DATA* head_ = nullptr;
};

}  // namespace foundation
