#include "TextureFormat.h"

#include "FileError.h"

namespace tqx {

namespace {

std::uint32_t LoadU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::int32_t LoadI32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(LoadU32(p)); // two's complement, defined since C++20
}

void StoreU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

void CheckPictureSize(std::int32_t width, std::int32_t height)
{
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension)
        throw PictureSizeError(width, height);
}

TTextureHead ParseTextureHead(const std::uint8_t* bytes, std::size_t size)
{
    if (size < kHeaderSize)
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    TTextureHead head;
    head.Header.Version = LoadU32(bytes);
    head.Header.Width = LoadI32(bytes + 4);
    head.Header.Height = LoadI32(bytes + 8);
    if (head.Header.Version >= 2)
        throw FileError(ErrorCode::UnsupportedVersion, kUnsupportedVersion);
    CheckPictureSize(head.Header.Width, head.Header.Height);

    const std::uint64_t pixels = std::uint64_t(head.Header.Width) * std::uint64_t(head.Header.Height);
    std::uint64_t offset = kHeaderSize;
    if (head.Header.Version == 0) {
        if (size < kHeadSize)
            throw FileError(ErrorCode::StreamRead, kStreamReadError);
        head.HasExtraBlock = LoadU32(bytes + kHeaderSize);
        offset += kExtraFlagSize;
        if (head.HasExtraBlock != 0)
            offset += pixels + kExtraBlockPadding;
    }
    head.DescriptorOffset = offset;
    head.PixelOffset = offset + kChannelBitsSize;
    head.Length = head.PixelOffset + pixels * kBytesPerWord;
    return head;
}

TChannelBits ParseChannelBits(const std::uint8_t* bytes)
{
    return {LoadI32(bytes), LoadI32(bytes + 4), LoadI32(bytes + 8), LoadI32(bytes + 12)};
}

std::vector<std::uint8_t> TextureHeadBytes(std::uint32_t version, std::int32_t width, std::int32_t height,
                                           const TChannelBits& bits)
{
    std::vector<std::uint8_t> head;
    StoreU32(head, version);
    StoreU32(head, static_cast<std::uint32_t>(width));
    StoreU32(head, static_cast<std::uint32_t>(height));
    if (version == 0)
        StoreU32(head, 0); // no extra block
    for (std::int32_t count : {bits.RedBits, bits.GreenBits, bits.BlueBits, bits.AlphaBits})
        StoreU32(head, static_cast<std::uint32_t>(count));
    return head;
}

} // namespace tqx
