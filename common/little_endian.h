// Integer fields kept as little-endian bytes. A record built from them is its own wire image
// on every host: no alignment, no padding, no byte swapping at the edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

template <class T> struct LittleEndian {
    static_assert(std::is_integral_v<T>);
    using Unsigned = std::make_unsigned_t<T>;

    std::uint8_t Bytes[sizeof(T)];

    constexpr operator T() const {
        Unsigned value = 0;
        for (std::size_t i = sizeof(T); i-- > 0;)
            value = static_cast<Unsigned>(value << 8 | Bytes[i]);
        return static_cast<T>(value);
    }
    constexpr LittleEndian& operator=(T value) {
        auto bits = static_cast<Unsigned>(value);
        for (auto& byte : Bytes) {
            byte = static_cast<std::uint8_t>(bits);
            bits = static_cast<Unsigned>(bits >> 8);
        }
        return *this;
    }
};

using LE16 = LittleEndian<std::uint16_t>;
using LE16S = LittleEndian<std::int16_t>;
using LE32 = LittleEndian<std::uint32_t>;

static_assert(sizeof(LE16) == 2 && alignof(LE16) == 1);
static_assert(sizeof(LE32) == 4 && alignof(LE32) == 1);
static_assert(std::is_trivially_copyable_v<LE32>);
