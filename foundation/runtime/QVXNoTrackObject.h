// Base of the run time's own bookkeeping objects: zero-filled memory straight
// from the C heap, outside the program's own allocator; an allocation failure
// makes the new-expression give null. The one virtual operation is the deleting
// destructor.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace foundation {

class CQVXNoTrackObject {
public:
    CQVXNoTrackObject() = default;
    CQVXNoTrackObject(const CQVXNoTrackObject&) = delete;
    CQVXNoTrackObject& operator=(const CQVXNoTrackObject&) = delete;
    virtual ~CQVXNoTrackObject() = default;

    static void* operator new(std::size_t size) noexcept { return std::calloc(1, size); }
    static void operator delete(void* memory) noexcept { std::free(memory); }
};

}  // namespace foundation
