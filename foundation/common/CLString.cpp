#include "foundation/common/CLString.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr const char* kBlanks = " \t\r\n";

// Formatting tries: try k has room for 2048 x (1 + 2 + ... + k) characters and a terminator.
constexpr int kFormatTries = 6;
constexpr size_t kFormatStep = 2048;
constexpr size_t kFormatMaxSize = 1 + kFormatStep * (kFormatTries * (kFormatTries + 1) / 2);  // 43009

}  // namespace

C_CLString& C_CLString::operator=(const char* text) {
    SetString(text);
    return *this;
}

C_CLString& C_CLString::operator=(const C_CLString& other) {
    if (data() != other.data()) {
        assign(other);
    }
    return *this;
}

C_CLString& C_CLString::operator=(C_CLString&& other) noexcept {
    if (this != &other) {
        std::string::operator=(std::move(other));
    }
    return *this;
}

void C_CLString::SetString(const char* text) {
    if (text == nullptr) {
        clear();
        return;
    }
    std::less_equal<const char*> le;
    if (le(data(), text) && le(text, data() + size())) {
        // The source lives in this text: take the tail out before the buffer is rewritten.
        std::string tail(text);
        assign(std::move(tail));
        return;
    }
    assign(text);
}

C_CLString C_CLString::operator+(const char* text) const {
    C_CLString result(*this);
    if (text != nullptr) {
        result.append(text);
    }
    return result;
}

C_CLString C_CLString::operator+(const C_CLString& other) const {
    C_CLString result(*this);
    result.append(other);
    return result;
}

C_CLString& C_CLString::Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
    return *this;
}

C_CLString& C_CLString::FormatV(const char* fmt, va_list args) {
    // One scratch buffer on the stack, large enough for the last try; each try uses a prefix of it.
    char scratch[kFormatMaxSize];
    size_t size = 1;
    for (int k = 1; k <= kFormatTries; ++k) {
        size += kFormatStep * static_cast<size_t>(k);
        va_list copy;
        va_copy(copy, args);
        const int written = std::vsnprintf(scratch, size, fmt, copy);
        va_end(copy);
        if (written < 0) {
            // The formatter failed (an unconvertible wide character): there is no text to keep.
            clear();
            return *this;
        }
        if (static_cast<size_t>(written) < size) {
            assign(scratch, static_cast<size_t>(written));
            return *this;
        }
    }
    // Still too long: keep what fitted.
    assign(scratch, kFormatMaxSize - 1);
    return *this;
}

C_CLString C_CLString::Left(int n) const {
    if (n <= 0) {
        return C_CLString();
    }
    return C_CLString(substr(0, static_cast<size_t>(n)));
}

C_CLString C_CLString::Right(int n) const {
    if (n <= 0) {
        return C_CLString();
    }
    const size_t count = std::min(size(), static_cast<size_t>(n));
    return C_CLString(substr(size() - count));
}

C_CLString& C_CLString::TrimLeft(const char* set) {
    if (set != nullptr) {
        erase(0, find_first_not_of(set));
    }
    return *this;
}

C_CLString& C_CLString::TrimRight(const char* set) {
    if (set != nullptr) {
        const size_t last = find_last_not_of(set);
        erase(last == npos ? 0 : last + 1);
    }
    return *this;
}

C_CLString& C_CLString::TrimLeft() {
    return TrimLeft(kBlanks);
}

C_CLString& C_CLString::TrimRight() {
    return TrimRight(kBlanks);
}
