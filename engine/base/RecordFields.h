// One field of a byte-exact little-endian record, written or read at its offset: bytes, 16- and
// 32-bit values, arrays of 16-bit values, and byte or character arrays copied as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/base/ByteOrder.h"

namespace engine {

template <typename T>
struct IsWordArray : std::false_type {};
template <size_t N>
struct IsWordArray<std::array<uint16_t, N>> : std::true_type {};

template <typename T>
void StoreField(uint8_t* at, const T& v) {
    if constexpr (std::is_same_v<T, uint8_t>) {
        *at = v;
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        base::StoreLe16(at, v);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        base::StoreLe32(at, v);
    } else if constexpr (IsWordArray<T>::value) {
        for (size_t i = 0; i < v.size(); ++i) {
            base::StoreLe16(at + 2 * i, v[i]);
        }
    } else {
        static_assert(sizeof(typename T::value_type) == 1, "a byte or character array");
        std::memcpy(at, v.data(), v.size());
    }
}

template <typename T>
void LoadField(const uint8_t* at, T& v) {
    if constexpr (std::is_same_v<T, uint8_t>) {
        v = *at;
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        v = base::LoadLe16(at);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        v = base::LoadLe32(at);
    } else if constexpr (IsWordArray<T>::value) {
        for (size_t i = 0; i < v.size(); ++i) {
            v[i] = base::LoadLe16(at + 2 * i);
        }
    } else {
        static_assert(sizeof(typename T::value_type) == 1, "a byte or character array");
        std::memcpy(v.data(), at, v.size());
    }
}

}  // namespace engine
