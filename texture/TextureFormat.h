#pragma once

#include <cstdint>

#include "Limits.h"

namespace tqx {

// The 12 bytes at the start of every texture file (little-endian).
struct TTextureHeader {
    std::uint32_t Version = 0; // 0 or 1
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// Bit counts of the channels of a pixel word, packed from bit 0 upward: blue, green, red, then the
// AlphaBits top bits, which are described but never decoded.
struct TChannelBits {
    std::int32_t RedBits = 0;
    std::int32_t GreenBits = 0;
    std::int32_t BlueBits = 0;
    std::int32_t AlphaBits = 0;
};

inline constexpr std::uint64_t kHeaderSize = 12;
inline constexpr std::uint64_t kExtraFlagSize = 4;      // version 0 only
inline constexpr std::uint64_t kExtraBlockPadding = 1024; // extra block = Width * Height + 1024
inline constexpr std::uint64_t kChannelBitsSize = 16;
inline constexpr std::uint64_t kBytesPerWord = 2;

} // namespace tqx
