/*
 * Gives each holder a lazily assigned index into the process-wide slot table and reaches the
 * calling thread's object through it. GetSlotValue obtains the index, looks the object up and
 * creates it if needed; the peek functions only look. Releasing resets the index to 0, so a later
 * GetSlotValue starts with a new one.
 */
#include "foundation/runtime/ThreadLocalSlot.h"

#include "foundation/runtime/ThreadSlotTable.h"

namespace foundation {

namespace {
std::atomic<int32_t> g_slotHolders{0};
}  // namespace

CThreadLocalSlot::CThreadLocalSlot() {
    ++g_slotHolders;
}

CThreadLocalSlot::~CThreadLocalSlot() {
    ReleaseSlot(*this);
    --g_slotHolders;
}

CQVXNoTrackObject* GetSlotValue(CThreadLocalSlot& slot, SlotCreator creator) {
    CThreadSlotTable* table = CThreadSlotTable::Instance();
    if (table == nullptr) {
        return nullptr;
    }
    uint32_t index = slot.m_nIndex.load();
    if (index == 0) {
        const uint32_t fresh = table->AllocateSlot();
        if (fresh == 0) {
            return nullptr;
        }
        if (slot.m_nIndex.compare_exchange_strong(index, fresh)) {
            index = fresh;
        } else {
            // The failed exchange has loaded the winner's index into index.
            table->FreeSlot(fresh);  // another thread was first; index holds its choice
        }
    }
    if (CQVXNoTrackObject* value = table->GetValue(index)) {
        return value;
    }
    CQVXNoTrackObject* value = creator != nullptr ? creator() : nullptr;
    if (value == nullptr) {
        return nullptr;
    }
    if (!table->SetValue(index, value)) {
        // A refused object still belongs to this function.
        delete value;
        return nullptr;
    }
    return value;
}

CQVXNoTrackObject* PeekSlotValue(const CThreadLocalSlot& slot) {
    return PeekSlotValueByIndex(slot.m_nIndex.load());
}

CQVXNoTrackObject* PeekSlotValueByIndex(uint32_t index) {
    CThreadSlotTable* table = CThreadSlotTable::Instance();
    return table != nullptr && index != 0 ? table->GetValue(index) : nullptr;
}

void ReleaseSlot(CThreadLocalSlot& slot) {
    // The exchange hands the index to one caller only, so concurrent releases do not free it
    // twice.
    const uint32_t index = slot.m_nIndex.exchange(0);
    CThreadSlotTable* table = CThreadSlotTable::Instance();
    if (index != 0 && table != nullptr) {
        table->FreeSlot(index);
    }
}

void ReleaseThreadData(bool allThreads) {
    if (CThreadSlotTable* table = CThreadSlotTable::Instance()) {
        table->ReleaseThreadData(allThreads);
    }
}

// Counts constructed holders, including those without an index.
int32_t GetThreadLocalSlotCount() {
    return g_slotHolders.load();
}

}  // namespace foundation
