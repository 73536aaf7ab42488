#pragma once

// What a BMP file's own headers say about its picture. Qt converts a BMP while reading it, so the
// pixel format the file was stored in has to be read from the headers themselves.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqx {

struct TBmpInfo {
    std::int32_t Width = 0;
    std::int32_t Height = 0;      // as a positive number; a top-down file stores it negated
    std::uint16_t BitCount = 0;
    std::uint32_t Compression = 0; // BI_RGB 0, BI_RLE8 1, BI_RLE4 2, BI_BITFIELDS 3, ...
    std::uint32_t RedMask = 0;
    std::uint32_t GreenMask = 0;
    std::uint32_t BlueMask = 0;
    std::uint32_t AlphaMask = 0;   // only where the headers hold one (BI_BITFIELDS with a 56-byte or
                                   // larger header, or BI_ALPHABITFIELDS)
    std::uint32_t HeaderSize = 0;  // of the info header: 12 (OS/2 1.x), 16 to 64 (40, 52 and 56:
                                   // Windows, the others OS/2 2.x), 108 or 124
    std::uint16_t Planes = 0;
    std::uint32_t ColorsUsed = 0;  // palette entries stated; 0: as many as the bit count allows
    std::uint32_t PixelOffset = 0; // where the file header says the pixel rows start
    bool TopDown = false;          // rows stored top row first (a negative height in the file)
    bool Os2 = false;              // an OS/2 header (12 bytes, or 16 to 64 but not 40, 52, 56),
                                   // whose compression 3 is Huffman 1D and 4 is RLE24
};

// Bytes from the start of the file that hold everything ParseBmpInfo looks at: the 14-byte file
// header, the largest info header (124 bytes) and the three masks that may follow a 40-byte one.
inline constexpr std::size_t kBmpProbeSize = 14 + 124 + 12;

// Parses the headers at the start of a BMP file (`size` bytes at `data`, fewer than kBmpProbeSize
// when the file is that short). Returns false if they do not describe a BMP picture.
bool ParseBmpInfo(const std::uint8_t* data, std::size_t size, TBmpInfo& info);

// "1-bit", "4-bit", "8-bit", "15-bit", "16-bit", "24-bit" or "32-bit"; "" for any layout that is
// none of these (other channel masks, embedded JPEG or PNG, unusual bit counts).
std::string BmpPixelFormatText(const TBmpInfo& info);

} // namespace tqx
