// The common 8-bit byte string of the suite: a std::string with printf-style formatting, trimming and
// a small interface through which other components read and replace the text.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <utility>

// Thin layer over the standard string; a null C string reads as the empty text.
template <typename CT>
class CStdStr : public std::basic_string<CT> {
public:
    using MYBASE = std::basic_string<CT>;

    CStdStr() = default;
    CStdStr(const CT* text) {
        if (text != nullptr) {
            this->assign(text);
        }
    }
    explicit CStdStr(const MYBASE& text) : MYBASE(text) {}
    explicit CStdStr(MYBASE&& text) noexcept : MYBASE(std::move(text)) {}
};

// Read and replace access to a text. Not owning: objects are never deleted through this interface.
class I_CLString {
public:
    // The NUL-terminated text.
    virtual const char* GetString() const = 0;
    // Replaces the text; a null pointer empties it.
    virtual void SetString(const char* text) = 0;
    // Erases the whole text.
    virtual void Empty() = 0;

protected:
    ~I_CLString() = default;
};

// The text may hold any bytes, NUL included; its length is the string's length.
class C_CLString : public CStdStr<char>, public I_CLString {
public:
    C_CLString() = default;
    C_CLString(const char* text) : CStdStr<char>(text) {}
    explicit C_CLString(const std::string& text) : CStdStr<char>(text) {}
    explicit C_CLString(std::string&& text) noexcept : CStdStr<char>(std::move(text)) {}
    C_CLString(const C_CLString& other) = default;
    C_CLString(C_CLString&& other) noexcept = default;
    virtual ~C_CLString() = default;

    // A pointer into this string's own text is allowed.
    C_CLString& operator=(const char* text);
    // Nothing happens when both strings already share one character buffer.
    C_CLString& operator=(const C_CLString& other);
    C_CLString& operator=(C_CLString&& other) noexcept;
    C_CLString& operator=(const std::string& text) {
        assign(text);
        return *this;
    }

    const char* GetString() const override { return c_str(); }
    void SetString(const char* text) override;
    void Empty() override { clear(); }

    // This text followed by another; a null pointer adds nothing.
    C_CLString operator+(const char* text) const;
    C_CLString operator+(const C_CLString& other) const;

    // printf-style formatting that replaces the whole text. A result longer than 43,008 characters
    // is cut to that length.
    C_CLString& Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    C_CLString& FormatV(const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));

    // The first / last n characters; n is clamped to 0..length.
    C_CLString Left(int n) const;
    C_CLString Right(int n) const;

    // Remove leading / trailing characters that belong to set (a NUL-terminated list; null removes
    // nothing). Without a set: blank, tab, carriage return and line feed.
    C_CLString& TrimLeft(const char* set);
    C_CLString& TrimRight(const char* set);
    C_CLString& TrimLeft();
    C_CLString& TrimRight();
};
