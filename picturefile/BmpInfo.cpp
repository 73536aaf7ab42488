#include "BmpInfo.h"

namespace tqx {

namespace {

std::uint16_t LoadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t LoadU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;    // OS/2 BITMAPCOREHEADER
constexpr std::size_t kMasksOffset = 14 + 40;  // masks follow the 40-byte header, or sit inside larger ones

} // namespace

bool ParseBmpInfo(const std::uint8_t* data, std::size_t size, TBmpInfo& info)
{
    info = TBmpInfo{};
    if (size < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M')
        return false;
    const std::uint32_t headerSize = LoadU32(data + kFileHeaderSize);
    const std::uint8_t* h = data + kFileHeaderSize;
    info.HeaderSize = headerSize;
    info.PixelOffset = LoadU32(data + 10);

    if (headerSize == kCoreHeaderSize) {
        if (size < kFileHeaderSize + kCoreHeaderSize)
            return false;
        info.Width = LoadU16(h + 4);
        info.Height = LoadU16(h + 6);
        info.Planes = LoadU16(h + 8);
        info.BitCount = LoadU16(h + 10);
        info.Os2 = true;
        return info.Width > 0 && info.Height > 0;
    }
    // OS/2 2.x headers are 16 to 64 bytes, the first 40 laid out as Windows' 40-byte header and
    // cut short where the header ends.
    if ((headerSize < 16 || headerSize > 64) && headerSize != 108 && headerSize != 124)
        return false;
    const std::size_t known = headerSize < 40 ? headerSize : 40;
    if (size < kFileHeaderSize + known)
        return false;
    std::uint8_t fields[40] = {};
    for (std::size_t i = 0; i < known; ++i)
        fields[i] = h[i];
    info.Os2 = headerSize <= 64 && headerSize != 40 && headerSize != 52 && headerSize != 56;

    const auto width = static_cast<std::int32_t>(LoadU32(fields + 4));
    const auto height = static_cast<std::int32_t>(LoadU32(fields + 8));
    // INT32_MIN has no positive counterpart; no real BMP comes near it.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    info.Width = width;
    info.Height = height < 0 ? -height : height;
    info.Planes = LoadU16(fields + 12);
    info.BitCount = LoadU16(fields + 14);
    info.Compression = LoadU32(fields + 16);
    info.ColorsUsed = LoadU32(fields + 32);
    if (!info.Os2 && (info.Compression == kBiBitfields || info.Compression == kBiAlphaBitfields) &&
        size >= kMasksOffset + 12) {
        info.RedMask = LoadU32(data + kMasksOffset);
        info.GreenMask = LoadU32(data + kMasksOffset + 4);
        info.BlueMask = LoadU32(data + kMasksOffset + 8);
        if ((headerSize >= 56 || info.Compression == kBiAlphaBitfields) && size >= kMasksOffset + 16)
            info.AlphaMask = LoadU32(data + kMasksOffset + 12);
    }
    info.TopDown = height < 0;
    return true;
}

std::string BmpPixelFormatText(const TBmpInfo& info)
{
    const bool bitfields = info.Compression == kBiBitfields;
    const auto masks = [&info](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return info.RedMask == r && info.GreenMask == g && info.BlueMask == b;
    };
    switch (info.BitCount) {
    case 1:
        return info.Compression == kBiRgb ? "1-bit" : "";
    case 4:
        return info.Compression == kBiRgb || info.Compression == kBiRle4 ? "4-bit" : "";
    case 8:
        return info.Compression == kBiRgb || info.Compression == kBiRle8 ? "8-bit" : "";
    case 16:
        if (info.Compression == kBiRgb || (bitfields && masks(0x7C00, 0x03E0, 0x001F)))
            return "15-bit";
        if (bitfields && masks(0xF800, 0x07E0, 0x001F))
            return "16-bit";
        return "";
    case 24:
        return info.Compression == kBiRgb ? "24-bit" : "";
    case 32:
        if (info.Compression == kBiRgb || (bitfields && masks(0xFF0000, 0xFF00, 0xFF)))
            return "32-bit";
        return "";
    default:
        return "";
    }
}

} // namespace tqx
