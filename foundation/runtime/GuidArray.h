// A growable array of 16-byte identifiers.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/runtime/Guid.h"

namespace foundation {

class GuidArray {
public:
    int GetSize() const { return static_cast<int>(items_.size()); }
    const GUID& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
    const GUID* GetData() const { return items_.data(); }
    // The index of the new element.
    int Add(const GUID& id);
    // Grows the array with zeroed elements when index is beyond its end; a
    // negative index does nothing and gives false.
    bool SetAtGrow(int index, const GUID& id);
    void RemoveAll() { items_.clear(); }
    // 0 (the default) lets the step follow the size: a quarter of it, at least 4,
    // at most 1,024.
    void SetGrowBy(int step) { growBy_ = step > 0 ? step : 0; }

private:
    void Reserve(size_t needed);

    std::vector<GUID> items_;
    int growBy_ = 0;
};

}  // namespace foundation
