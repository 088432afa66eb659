/*
 * Keeps one record per storing thread, reached by its own thread through a pthread key and by all
 * others through the list at head_. AllocateSlot hands out indexes, SetValue creates the record
 * and grows its array on demand, and GetValue reads it. The mutex guards the flags, the list and
 * changes to the arrays. Objects to be deleted are first detached under the lock and deleted after
 * it is dropped, because their destructors may call back into the table and the mutex is not
 * recursive.
 */
#include "foundation/runtime/ThreadSlotTable.h"

#include <cstdlib>
#include <new>

#include "platform/base/NeverDestroyed.h"

namespace foundation {

namespace {
constexpr uint32_t kInUse = 0x1;
constexpr uint32_t kGrowStep = 32;
}  // namespace

CThreadSlotTable::CThreadSlotTable() {
    valid_ = pthread_key_create(&key_, &CThreadSlotTable::ThreadEnded) == 0;
}

CThreadSlotTable::~CThreadSlotTable() {
    std::vector<CQVXNoTrackObject*> doomed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        while (head_ != nullptr) {
            QVX_THREAD_DATA* record = head_;
            head_ = record->pNext;
            for (uint32_t i = 1; i < record->nCount; ++i) {
                if (record->pValues[i] != nullptr) {
                    doomed.push_back(record->pValues[i]);
                }
            }
            std::free(record->pValues);
            delete record;
        }
    }
    // Deleting a key runs no thread-exit destructors, so the records had to be emptied by hand
    // above.
    if (valid_) {
        pthread_setspecific(key_, nullptr);
        pthread_key_delete(key_);
    }
    DeleteValues(doomed);
}

CThreadSlotTable* CThreadSlotTable::Instance() {
    static base::NeverDestroyed<CThreadSlotTable> table;
    return table->IsValid() ? &table.Get() : nullptr;
}

// Tries hint_ first and scans from 1 only when that entry is taken or out of range. The first call
// finds no flags, grows them to 32 entries and returns 1; entry 0 is never handed out, so 0 can
// mean failure.
uint32_t CThreadSlotTable::AllocateSlot() {
    std::lock_guard<std::mutex> guard(lock_);
    uint32_t index = hint_;
    if (index >= flags_.size() || (flags_[index] & kInUse) != 0) {
        index = 1;
        while (index < flags_.size() && (flags_[index] & kInUse) != 0) {
            ++index;
        }
        if (index >= flags_.size()) {
            try {
                flags_.resize(flags_.size() + kGrowStep, 0);
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
    }
    flags_[index] |= kInUse;
    hint_ = index + 1;
    // used_ is one past the highest index ever handed out and never shrinks; SetValue sizes the
    // threads' arrays by it.
    if (used_ < index + 1) {
        used_ = index + 1;
    }
    return index;
}

void CThreadSlotTable::FreeSlot(uint32_t index) {
    if (index == 0) {
        return;
    }
    std::vector<CQVXNoTrackObject*> doomed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (QVX_THREAD_DATA* record = head_; record != nullptr; record = record->pNext) {
            if (index < record->nCount && record->pValues[index] != nullptr) {
                doomed.push_back(record->pValues[index]);
                record->pValues[index] = nullptr;
            }
        }
        if (index < flags_.size()) {
            // Cleared under the same lock that emptied the entries, so the next owner of the index
            // finds no leftover objects.
            flags_[index] &= ~kInUse;
        }
    }
    // Outside the lock: a destructor may use the slots again.
    DeleteValues(doomed);
}

CQVXNoTrackObject* CThreadSlotTable::GetValue(uint32_t index) const {
    if (!valid_) {
        return nullptr;
    }
    const auto* record = static_cast<const QVX_THREAD_DATA*>(pthread_getspecific(key_));
    // A slot allocated after this thread's array last grew lies beyond nCount and reads as empty.
    return record != nullptr && index < record->nCount ? record->pValues[index] : nullptr;
}

bool CThreadSlotTable::SetValue(uint32_t index, CQVXNoTrackObject* value) {
    if (!valid_ || index == 0) {
        return false;
    }
    auto* record = static_cast<QVX_THREAD_DATA*>(pthread_getspecific(key_));
    CQVXNoTrackObject* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Refuses indexes that AllocateSlot has never handed out.
        if (index >= used_) {
            return false;
        }
        if (record == nullptr) {
            record = new QVX_THREAD_DATA;
            if (record == nullptr) {
                return false;
            }
            // The thread-exit callback receives only the record, so the record must know its
            // table.
            record->pTable = this;
            record->pNext = head_;
            head_ = record;
            pthread_setspecific(key_, record);
        }
        // Grows to used_ rather than index + 1, covering every slot handed out so far in one step.
        // If realloc fails, the old array and nCount stay valid and the record remains linked for
        // a later try.
        if (record->nCount < used_) {
            // The array is changed under the lock because FreeSlot walks it from
            // other threads.
            void* grown = std::realloc(record->pValues, used_ * sizeof(CQVXNoTrackObject*));
            if (grown == nullptr) {
                return false;
            }
            record->pValues = static_cast<CQVXNoTrackObject**>(grown);
            // realloc leaves the added entries uninitialised, and the other methods take any
            // non-null entry for an object to delete.
            for (uint32_t i = record->nCount; i < used_; ++i) {
                record->pValues[i] = nullptr;
            }
            record->nCount = used_;
        }
        old = record->pValues[index];
        record->pValues[index] = value;
    }
    // Storing the same object again must not delete it.
    if (old != nullptr && old != value) {
        delete old;
    }
    return true;
}

void CThreadSlotTable::ReleaseThreadData(bool allThreads) {
    if (!valid_) {
        return;
    }
    auto* own = static_cast<QVX_THREAD_DATA*>(pthread_getspecific(key_));
    if (allThreads) {
        std::vector<CQVXNoTrackObject*> doomed;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (QVX_THREAD_DATA* record = head_; record != nullptr; record = record->pNext) {
                // The caller's own record is skipped because it is removed completely below.
                if (record == own) {
                    continue;
                }
                for (uint32_t i = 1; i < record->nCount; ++i) {
                    if (record->pValues[i] != nullptr) {
                        doomed.push_back(record->pValues[i]);
                        record->pValues[i] = nullptr;
                    }
                }
            }
        }
        DeleteValues(doomed);
    }
    if (own != nullptr) {
        // Cleared before the record is freed, so that neither a destructor run by RemoveRecord nor
        // the thread's exit meets a dangling pointer.
        pthread_setspecific(key_, nullptr);
        RemoveRecord(own);
    }
}

uint32_t CThreadSlotTable::GetCapacity() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<uint32_t>(flags_.size());
}

// Returns one past the highest index handed out, not the number of slots in use: 4 after indexes 1
// to 3, even if some were freed.
uint32_t CThreadSlotTable::GetUsedCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return used_;
}

void CThreadSlotTable::ThreadEnded(void* record) {
    auto* data = static_cast<QVX_THREAD_DATA*>(record);
    data->pTable->RemoveRecord(data);
}

// The record is no longer the thread-local value of any live thread when this
// runs.
void CThreadSlotTable::RemoveRecord(QVX_THREAD_DATA* record) {
    std::vector<CQVXNoTrackObject*> doomed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Walking the links rather than the records lets the head be unlinked like any other
        // entry.
        for (QVX_THREAD_DATA** link = &head_; *link != nullptr; link = &(*link)->pNext) {
            if (*link == record) {
                *link = record->pNext;
                break;
            }
        }
        for (uint32_t i = 1; i < record->nCount; ++i) {
            if (record->pValues[i] != nullptr) {
                doomed.push_back(record->pValues[i]);
            }
        }
        std::free(record->pValues);
    }
    delete record;
    DeleteValues(doomed);
}

void CThreadSlotTable::DeleteValues(std::vector<CQVXNoTrackObject*>& values) {
    for (CQVXNoTrackObject* value : values) {
        delete value;
    }
    values.clear();
}

}  // namespace foundation
