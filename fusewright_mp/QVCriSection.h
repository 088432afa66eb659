// A critical section: a lock the holding thread may take again. Made ready when the object is
// constructed; Init, Enter and Leave each give 1.
#pragma once

#include <mutex>

class C_QVCriSection {
public:
    C_QVCriSection() { Init(); }
    virtual ~C_QVCriSection() = default;
    C_QVCriSection(const C_QVCriSection&) = delete;
    C_QVCriSection& operator=(const C_QVCriSection&) = delete;

    int Init() { return 1; }
    int Enter() {
        m_Mutex.lock();
        return 1;
    }
    int Leave() {
        m_Mutex.unlock();
        return 1;
    }

    // For std::lock_guard and std::unique_lock.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_Mutex;
};
