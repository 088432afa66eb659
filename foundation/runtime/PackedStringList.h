// A list of short texts kept in one byte buffer, each item followed by the
// separator byte. The buffer grows in whole steps.
#pragma once

#include <cstdint>
#include <string>

namespace foundation {

class CPackedStringList {
public:
    explicit CPackedStringList(char separator = '\n', uint32_t growStep = 256);

    char Separator() const { return separator_; }
    // Rewrites every separator byte; false (unchanged) when an item holds the
    // new separator, since it would split that item.
    bool SetSeparator(char separator);

    int Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }
    bool GetItem(int index, uint32_t* offset, uint32_t* length) const;
    // The index of the first item equal to text at or after start, or -1.
    int Find(const char* text, int start = 0) const;
    // Before index (at the end for Count()). Texts holding the separator or
    // out-of-range indexes are refused.
    bool Insert(int index, const char* text);
    bool Replace(int index, const char* text);
    bool Remove(int index);
    // The number of items removed.
    int RemoveAll(const char* text, bool firstOnly = false);
    void Clear();
    // The whole buffer, NUL-terminated.
    const char* Text() const { return data_.c_str(); }
    // The item cut to size and terminated; its length, 0 when absent.
    uint32_t CopyItem(int index, char* buffer, uint32_t size) const;

private:
    bool Acceptable(const char* text) const;
    void Reserve(size_t length);

    std::string data_;
    uint32_t capacity_ = 0;
    int count_ = 0;
    uint32_t growStep_ = 256;
    char separator_ = '\n';
};

}  // namespace foundation
