#include "TextureReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "TextureError.h"

namespace tqx {

namespace {

std::uint32_t LoadU32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::int32_t LoadI32(const unsigned char* p)
{
    return static_cast<std::int32_t>(LoadU32(p)); // two's complement, defined since C++20
}

// Words read and converted per chunk: 128 Ki words = 256 KiB of input, which stays in the
// second-level cache while it is converted. Each read call costs several microseconds whatever its
// size, so chunks much smaller than this make reading the file, not converting it, the slow part.
constexpr std::size_t kChunkWords = 128 * 1024;

} // namespace

void CheckPictureSize(std::int32_t width, std::int32_t height)
{
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension)
        throw PictureSizeError(width, height);
}

TextureReader::TextureReader(const std::filesystem::path& path)
    : file_(path), converter_(TChannelBits{})
{
    const std::uint64_t fileSize = file_.Size();
    auto need = [fileSize](std::uint64_t end) {
        if (end > fileSize)
            throw TextureError(ErrorCode::StreamRead, kStreamReadError);
    };

    std::array<unsigned char, kHeaderSize> head{};
    need(kHeaderSize);
    file_.ReadAt(0, head.data(), head.size());
    header_.Version = LoadU32(head.data());
    header_.Width = LoadI32(head.data() + 4);
    header_.Height = LoadI32(head.data() + 8);

    if (header_.Version >= 2)
        throw TextureError(ErrorCode::UnsupportedVersion, kUnsupportedVersion);

    CheckPictureSize(header_.Width, header_.Height);
    // Both sides are at most kMaxDimension, so these products fit in 64 bits with room to spare.
    const std::uint64_t pixels = std::uint64_t(header_.Width) * std::uint64_t(header_.Height);

    std::uint64_t offset = kHeaderSize;
    if (header_.Version == 0) {
        std::array<unsigned char, kExtraFlagSize> flag{};
        need(offset + kExtraFlagSize);
        file_.ReadAt(offset, flag.data(), flag.size());
        offset += kExtraFlagSize;
        hasExtraBlock_ = LoadU32(flag.data());
        if (hasExtraBlock_ != 0)
            offset += pixels + kExtraBlockPadding;
    }

    std::array<unsigned char, kChannelBitsSize> desc{};
    need(offset + kChannelBitsSize);
    file_.ReadAt(offset, desc.data(), desc.size());
    channels_.RedBits = LoadI32(desc.data());
    channels_.GreenBits = LoadI32(desc.data() + 4);
    channels_.BlueBits = LoadI32(desc.data() + 8);
    channels_.AlphaBits = LoadI32(desc.data() + 12);
    offset += kChannelBitsSize;

    pixelOffset_ = offset;
    need(pixelOffset_ + pixels * kBytesPerWord);
    converter_ = PixelConverter(channels_);
}

void TextureReader::ReadWords(std::int32_t firstRow, std::int32_t rowCount, std::uint16_t* words)
{
    if (firstRow < 0 || rowCount < 0 || firstRow > header_.Height - rowCount)
        throw TextureError(ErrorCode::StreamRead, kStreamReadError);
    const std::uint64_t width = static_cast<std::uint64_t>(header_.Width);
    const std::uint64_t count = width * static_cast<std::uint64_t>(rowCount);
    if (count == 0)
        return;
    file_.ReadAt(pixelOffset_ + width * static_cast<std::uint64_t>(firstRow) * kBytesPerWord, words,
                 static_cast<std::size_t>(count * kBytesPerWord));
    if constexpr (std::endian::native == std::endian::big) {
        for (std::uint64_t i = 0; i < count; ++i)
            words[i] = static_cast<std::uint16_t>(words[i] >> 8 | words[i] << 8);
    }
}

std::uint16_t TextureReader::ReadWord(std::int32_t x, std::int32_t y)
{
    if (x < 0 || y < 0 || x >= header_.Width || y >= header_.Height)
        throw TextureError(ErrorCode::StreamRead, kStreamReadError);
    const std::uint64_t index = std::uint64_t(y) * std::uint64_t(header_.Width) + std::uint64_t(x);
    std::uint8_t bytes[2];
    file_.ReadAt(pixelOffset_ + index * kBytesPerWord, bytes, sizeof bytes);
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void TextureReader::ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                             std::ptrdiff_t stride)
{
    if (firstRow < 0 || rowCount < 0 || firstRow > header_.Height - rowCount)
        throw TextureError(ErrorCode::StreamRead, kStreamReadError);
    const std::size_t width = static_cast<std::size_t>(header_.Width);
    if (width == 0 || rowCount == 0)
        return;

    // Whole rows per chunk when they fit; otherwise a row is converted in pieces. The chunk is never
    // larger than the rows asked for, so small pictures do not pay for a large one.
    const auto chunkWords = static_cast<std::size_t>(
        std::min<std::uint64_t>(kChunkWords, std::uint64_t(width) * std::uint64_t(rowCount)));
    if (chunk_.size() < chunkWords)
        chunk_.resize(chunkWords);
    std::uint16_t* const buffer = chunk_.data();
    if (width <= chunkWords) {
        const std::int32_t rowsPerChunk = static_cast<std::int32_t>(chunkWords / width);
        for (std::int32_t done = 0; done < rowCount;) {
            const std::int32_t n = std::min(rowsPerChunk, rowCount - done);
            ReadWords(firstRow + done, n, buffer);
            for (std::int32_t r = 0; r < n; ++r)
                converter_.ConvertRow(buffer + std::size_t(r) * width, width,
                                      dst + (done + r) * stride);
            done += n;
        }
        return;
    }
    for (std::int32_t r = 0; r < rowCount; ++r) {
        const std::uint64_t rowStart =
            pixelOffset_ + std::uint64_t(firstRow + r) * width * kBytesPerWord;
        std::uint8_t* out = dst + r * stride;
        for (std::size_t x = 0; x < width; x += chunkWords) {
            const std::size_t n = std::min(chunkWords, width - x);
            file_.ReadAt(rowStart + x * kBytesPerWord, buffer, n * kBytesPerWord);
            if constexpr (std::endian::native == std::endian::big) {
                for (std::size_t i = 0; i < n; ++i)
                    buffer[i] = static_cast<std::uint16_t>(buffer[i] >> 8 | buffer[i] << 8);
            }
            converter_.ConvertRow(buffer, n, out + x * 3);
        }
    }
}

} // namespace tqx
