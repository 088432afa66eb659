/*
 * Lets an array of identifiers grow in steps, so that a run of Add calls rarely has to move it.
 */
#include "foundation/runtime/GuidArray.h"

#include <algorithm>

namespace foundation {

void GuidArray::Reserve(size_t needed) {
    if (needed <= items_.capacity()) {
        return;
    }
    // With 100 elements in a full array and no fixed step, Add needs 101 and reserves 125.
    size_t step = growBy_ > 0 ? static_cast<size_t>(growBy_) : std::clamp<size_t>(items_.size() / 4, 4, 1024);
    items_.reserve(std::max(needed, items_.size() + step));
}

int GuidArray::Add(const GUID& id) {
    Reserve(items_.size() + 1);
    items_.push_back(id);
    return GetSize() - 1;
}

bool GuidArray::SetAtGrow(int index, const GUID& id) {
    if (index < 0) {
        return false;
    }
    const auto at = static_cast<size_t>(index);
    if (at >= items_.size()) {
        Reserve(at + 1);
        items_.resize(at + 1);
    }
    items_[at] = id;
    return true;
}

}  // namespace foundation
