/*
 * Packs short texts back to back in one string, each closed by a separator byte, and finds an item
 * by scanning for separators from the front. GetItem does that scan, and the search, edit and copy
 * methods build on the offset and length it gives. The edits keep count_ equal to the number of
 * separators in data_, which is why a text holding the separator is refused before anything
 * changes.
 */
#include "foundation/runtime/PackedStringList.h"

#include <algorithm>
#include <cstring>

namespace foundation {

// A step of 0 becomes 1 because Reserve divides by it.
CPackedStringList::CPackedStringList(char separator, uint32_t growStep)
    : growStep_(growStep != 0 ? growStep : 1), separator_(separator) {}

bool CPackedStringList::SetSeparator(char separator) {
    if (separator == '\0') {
        return false;
    }
    // The current separator is let through, so setting the same one again succeeds. The check runs
    // over the whole buffer before the first byte is rewritten.
    for (char c : data_) {
        if (c == separator && c != separator_) {
            return false;
        }
    }
    std::replace(data_.begin(), data_.end(), separator_, separator);
    separator_ = separator;
    return true;
}

bool CPackedStringList::GetItem(int index, uint32_t* offset, uint32_t* length) const {
    if (index < 0 || index >= count_) {
        return false;
    }
    size_t start = 0;
    // Each pass steps over one item. In "a\nbb\n", index 1 finds the separator at 1 and starts at
    // 2; the closing one at 4 gives length 2.
    for (int i = 0; i < index; ++i) {
        start = data_.find(separator_, start) + 1;
    }
    const size_t end = data_.find(separator_, start);
    if (offset != nullptr) {
        *offset = static_cast<uint32_t>(start);
    }
    if (length != nullptr) {
        *length = static_cast<uint32_t>(end - start);
    }
    return true;
}

int CPackedStringList::Find(const char* text, int start) const {
    if (text == nullptr) {
        return -1;
    }
    const size_t wanted = std::strlen(text);
    for (int i = std::max(start, 0); i < count_; ++i) {
        uint32_t offset = 0;
        uint32_t length = 0;
        GetItem(i, &offset, &length);
        if (length == wanted && data_.compare(offset, length, text) == 0) {
            return i;
        }
    }
    return -1;
}

bool CPackedStringList::Acceptable(const char* text) const {
    return text != nullptr && std::strchr(text, separator_) == nullptr;
}

void CPackedStringList::Reserve(size_t length) {
    // The extra byte is room for the terminator. With a step of 256, length 255 needs 256 and
    // stays at one step, while length 256 needs 257 and rounds up to 512.
    if (length + 1 > capacity_) {
        capacity_ = static_cast<uint32_t>((length + 1 + growStep_ - 1) / growStep_ * growStep_);
        data_.reserve(capacity_);
    }
}

bool CPackedStringList::Insert(int index, const char* text) {
    if (index < 0 || index > count_ || !Acceptable(text)) {
        return false;
    }
    // The end of the buffer is the place for an append; GetItem replaces it only when an existing
    // item has to move back.
    uint32_t offset = static_cast<uint32_t>(data_.size());
    if (index < count_) {
        GetItem(index, &offset, nullptr);
    }
    const std::string item = std::string(text) + separator_;
    Reserve(data_.size() + item.size());
    data_.insert(offset, item);
    ++count_;
    return true;
}

bool CPackedStringList::Replace(int index, const char* text) {
    uint32_t offset = 0;
    uint32_t length = 0;
    if (!Acceptable(text) || !GetItem(index, &offset, &length)) {
        return false;
    }
    Reserve(data_.size() - length + std::strlen(text));
    data_.replace(offset, length, text);
    return true;
}

bool CPackedStringList::Remove(int index) {
    uint32_t offset = 0;
    uint32_t length = 0;
    if (!GetItem(index, &offset, &length)) {
        return false;
    }
    // The item's separator goes with it, otherwise an empty item would remain and count_ would no
    // longer match.
    data_.erase(offset, length + 1);
    --count_;
    return true;
}

int CPackedStringList::RemoveAll(const char* text, bool firstOnly) {
    int removed = 0;
    // The search resumes at i because removal moves the next item into that index; starting at i +
    // 1 would miss adjacent duplicates.
    for (int i = Find(text, 0); i >= 0; i = Find(text, i)) {
        Remove(i);
        ++removed;
        if (firstOnly) {
            break;
        }
    }
    return removed;
}

void CPackedStringList::Clear() {
    std::fill(data_.begin(), data_.end(), '\0');
    data_.clear();
    count_ = 0;
}

uint32_t CPackedStringList::CopyItem(int index, char* buffer, uint32_t size) const {
    uint32_t offset = 0;
    uint32_t length = 0;
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    buffer[0] = '\0';
    if (!GetItem(index, &offset, &length)) {
        return 0;
    }
    // A long item is cut but its full length is returned: 10 characters into a size of 4 copy 3
    // and answer 10.
    const uint32_t n = std::min(length, size - 1);
    std::memcpy(buffer, data_.data() + offset, n);
    buffer[n] = '\0';
    return length;
}

}  // namespace foundation
