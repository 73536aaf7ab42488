#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
// The bytes at a file's start that say where everything else lies: the header, and for version 0
// the extra flag after it.
inline constexpr std::size_t kHeadSize = kHeaderSize + kExtraFlagSize;

// Where the parts of a texture file lie, as its first bytes say.
struct TTextureHead {
    TTextureHeader Header;
    std::uint32_t HasExtraBlock = 0;     // version 0's flag; 0 for version 1
    std::uint64_t DescriptorOffset = 0;  // of the 16-byte channel descriptor
    std::uint64_t PixelOffset = 0;       // of the first pixel word
    std::uint64_t Length = 0;            // PixelOffset plus the pixel words: what the file must hold
};

// Parses the first `size` bytes of a texture file (kHeaderSize are needed, and kHeadSize for
// version 0; more are ignored). The checks come in this order, each failure a FileError:
//   12-byte header              "Stream read error"
//   version 0 or 1              "Unsuported format or version!"
//   sizing (0..kMaxDimension)   "Picture size W x H is not supported"
//   version 0's extra flag      "Stream read error"
// Both sides are at most kMaxDimension, so every offset it gives fits in 64 bits with room to spare.
TTextureHead ParseTextureHead(const std::uint8_t* bytes, std::size_t size);

// The 16-byte channel descriptor at DescriptorOffset: four little-endian counts, red first.
TChannelBits ParseChannelBits(const std::uint8_t* bytes);

// The bytes a written texture starts with, up to its first pixel word: version 1, or version 0
// without an extra block, then the descriptor.
std::vector<std::uint8_t> TextureHeadBytes(std::uint32_t version, std::int32_t width, std::int32_t height,
                                           const TChannelBits& bits);

// Throws the sizing error for a Width or Height outside 0..kMaxDimension.
void CheckPictureSize(std::int32_t width, std::int32_t height);

} // namespace tqx
