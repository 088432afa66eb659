// The array family of the common class library: one small interface (I_CLArray), an array of values
// (C_CLElementArray) and an array of pointers that owns what they point to (C_CLCustomArray,
// C_CLArray). Indices are int; a bad index raises std::out_of_range.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace foundation::detail {

[[noreturn]] inline void ThrowBadSubscript() {
    throw std::out_of_range("invalid vector<T> subscript");
}

inline void CheckIndex(int index, size_t count) {
    if (index < 0 || static_cast<size_t>(index) >= count) {
        ThrowBadSubscript();
    }
}

// index..index+count-1 must lie inside 0..size-1; an empty range is allowed at 0..size.
inline void CheckRange(int index, int count, size_t size) {
    if (index < 0 || count < 0 || static_cast<size_t>(index) > size ||
        static_cast<size_t>(count) > size - static_cast<size_t>(index)) {
        ThrowBadSubscript();
    }
}

}  // namespace foundation::detail

// Read and remove access to an array. Not owning: arrays are never deleted through this interface.
template <typename T>
class I_CLArray {
public:
    virtual int GetCount() const = 0;
    virtual T GetAt(int index) const = 0;
    virtual void RemoveAt(int index) = 0;
    virtual void RemoveAll() = 0;

protected:
    ~I_CLArray() = default;
};

template <typename T>
class I_CLElementArray : public I_CLArray<T> {
public:
    // Appends a copy of item; returns its index.
    virtual int Add(const T& item) = 0;

protected:
    ~I_CLElementArray() = default;
};

// An array of values: Add copies in, GetAt copies out.
template <typename T>
class C_CLElementArray : public I_CLElementArray<T> {
public:
    C_CLElementArray() = default;
    C_CLElementArray(const C_CLElementArray&) = default;
    C_CLElementArray(C_CLElementArray&&) noexcept = default;
    C_CLElementArray& operator=(const C_CLElementArray&) = default;
    C_CLElementArray& operator=(C_CLElementArray&&) noexcept = default;
    virtual ~C_CLElementArray() = default;

    int GetCount() const override { return static_cast<int>(items_.size()); }
    T GetAt(int index) const override {
        foundation::detail::CheckIndex(index, items_.size());
        return items_[static_cast<size_t>(index)];
    }
    void RemoveAt(int index) override {
        foundation::detail::CheckIndex(index, items_.size());
        items_.erase(items_.begin() + index);
    }
    void RemoveAll() override { items_.clear(); }
    int Add(const T& item) override {
        items_.push_back(item);
        return static_cast<int>(items_.size()) - 1;
    }

    // Appends copies of all of other's elements in index order; returns the count before. The
    // other array's count is read once, so appending an array to itself doubles it.
    int Append(const I_CLArray<T>& other) {
        const int before = GetCount();
        const int count = other.GetCount();
        for (int i = 0; i < count; ++i) {
            items_.push_back(other.GetAt(i));
        }
        return before;
    }

private:
    std::vector<T> items_;
};

// An array of TYPE (a pointer) behind the interface BASE. With OWNS = 1 it owns the pointed-to
// objects: removing an element deletes its object, and the destructor deletes all that are left.
// Null elements are allowed and skipped. An owning array cannot be copied.
template <class BASE, class TYPE, class ARG_TYPE, int OWNS>
class C_CLCustomArray : public BASE {
    static_assert(OWNS == 0 || std::is_pointer_v<TYPE>, "an owning array holds pointers");

public:
    C_CLCustomArray() = default;
    C_CLCustomArray(const C_CLCustomArray&) = delete;
    C_CLCustomArray& operator=(const C_CLCustomArray&) = delete;
    virtual ~C_CLCustomArray() { C_CLCustomArray::RemoveAll(); }

    int GetCount() const override { return static_cast<int>(items_.size()); }
    TYPE GetAt(int index) const override {
        foundation::detail::CheckIndex(index, items_.size());
        return items_[static_cast<size_t>(index)];
    }
    void RemoveAt(int index) override {
        foundation::detail::CheckIndex(index, items_.size());
        Destroy(items_[static_cast<size_t>(index)]);
        items_.erase(items_.begin() + index);
    }
    void RemoveAll() override {
        for (TYPE item : items_) {
            Destroy(item);
        }
        items_.clear();
    }

    // Appends item; returns its index.
    int Add(ARG_TYPE item) {
        items_.push_back(item);
        return static_cast<int>(items_.size()) - 1;
    }

    // Removes count elements from index on, destroying their objects in index order.
    void RemoveAt(int index, int count) {
        foundation::detail::CheckRange(index, count, items_.size());
        const auto first = items_.begin() + index;
        const auto last = first + count;
        for (auto it = first; it != last; ++it) {
            Destroy(*it);
        }
        items_.erase(first, last);
    }

private:
    static void Destroy(TYPE item) {
        if constexpr (OWNS != 0) {
            if (item != nullptr) {
                delete item;
            }
        }
    }

    std::vector<TYPE> items_;
};

// The owning array of pointers as the suite uses it, e.g. C_CLArray<C_RiffChunk*>. Add and the range
// removal come from C_CLCustomArray.
template <class TYPE, class ARG_TYPE = TYPE, int OWNS = 1>
class C_CLArray : public C_CLCustomArray<I_CLArray<TYPE>, TYPE, ARG_TYPE, OWNS> {
public:
    C_CLArray() = default;
};
