// Small helpers shared by the XML tests: record trees built in place, the canonical text of a tree,
// and the thread's error information.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/runtime/ErrorInfo.h"
#include "foundation/xml/XmlTag.h"
#include "foundation/xml/XmlTagWriter.h"

namespace xml_test {

using foundation::CXmlTag;

template <typename... Children>
std::unique_ptr<CXmlTag> E(std::string name, Children... children) {
    auto tag = std::make_unique<CXmlTag>(CXmlTag::kElement, std::move(name));
    (tag->Append(std::move(children)), ...);
    return tag;
}

inline std::unique_ptr<CXmlTag> V(std::string name, std::string text) {
    return std::make_unique<CXmlTag>(CXmlTag::kValue, std::move(name), std::move(text));
}

// Lines joined by CR LF, each '|' ending one.
inline std::string Lines(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '|') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The text the writer makes of a tree, without a declaration.
inline std::string Written(const CXmlTag& tag) {
    std::string out;
    return foundation::WriteXmlTreeToString(tag, out, 0, false) == 0 ? out : "(not writable)";
}

inline std::string Field(uint32_t (foundation::IQVErrorInfo::*getter)(char*, uint32_t*)) {
    char buffer[512] = {};
    uint32_t length = sizeof(buffer);
    return (foundation::GetErrorInfoObject()->*getter)(buffer, &length) == 0 ? buffer : "(unset)";
}

// Holds one reference and releases it at the end of the scope.
template <typename T>
class Held {
public:
    Held() = default;
    explicit Held(T* p) : p_(p) {}
    ~Held() { Reset(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    T** out() {
        Reset();
        return &p_;
    }
    void Reset() {
        if (p_ != nullptr) {
            p_->Release();
            p_ = nullptr;
        }
    }

private:
    T* p_ = nullptr;
};

inline std::string Description() {
    return Field(&foundation::IQVErrorInfo::GetDescription);
}

inline std::string Source() {
    return Field(&foundation::IQVErrorInfo::GetSource);
}

}  // namespace xml_test
