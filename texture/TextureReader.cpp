#include "TextureReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "FileError.h"

namespace tqx {

namespace {

// Words read and converted per chunk: 128 Ki words = 256 KiB of input, which stays in the
// second-level cache while it is converted. Each read call costs several microseconds whatever its
// size, so chunks much smaller than this make reading the file, not converting it, the slow part.
constexpr std::size_t kChunkWords = 128 * 1024;

} // namespace

TextureReader::TextureReader(const std::filesystem::path& path)
    : TextureReader(std::make_unique<BinaryFile>(path))
{
}

TextureReader::TextureReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), converter_(TChannelBits{})
{
    Open();
}

void TextureReader::Open()
{
    const std::optional<std::uint64_t> size = source_->KnownSize();
    // Whether the source holds `end` bytes: by its length where it knows it, else by reading the
    // last of them.
    auto need = [&](std::uint64_t end) {
        if (size) {
            if (end > *size)
                throw FileError(ErrorCode::StreamRead, kStreamReadError);
        } else if (end > 0) {
            std::uint8_t last = 0;
            source_->ReadAt(end - 1, &last, 1);
        }
    };

    std::array<std::uint8_t, kHeadSize> bytes{};
    need(kHeaderSize);
    source_->ReadAt(0, bytes.data(), kHeaderSize);
    std::size_t got = kHeaderSize;
    // Version 0 has its extra flag after the header. A file too short for it still gets the
    // version and sizing checks first: ParseTextureHead makes them before it misses the flag.
    const bool version0 = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
    if (version0 && (!size || *size >= kHeadSize)) {
        try {
            source_->ReadAt(kHeaderSize, bytes.data() + kHeaderSize, kExtraFlagSize);
            got = kHeadSize;
        } catch (const FileError& e) {
            if (e.Code() != ErrorCode::StreamRead)
                throw;
        }
    }
    head_ = ParseTextureHead(bytes.data(), got);
    // Nothing past the texture is asked for: a stream is neither kept nor read beyond it.
    source_->SetLimit(head_.Length);

    std::array<std::uint8_t, kChannelBitsSize> desc{};
    need(head_.DescriptorOffset + kChannelBitsSize);
    source_->ReadAt(head_.DescriptorOffset, desc.data(), desc.size());
    channels_ = ParseChannelBits(desc.data());

    need(head_.Length);
    converter_ = PixelConverter(channels_);
}

void TextureReader::ReadWords(std::int32_t firstRow, std::int32_t rowCount, std::uint16_t* words)
{
    if (firstRow < 0 || rowCount < 0 || firstRow > head_.Header.Height - rowCount)
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    const std::uint64_t width = static_cast<std::uint64_t>(head_.Header.Width);
    const std::uint64_t count = width * static_cast<std::uint64_t>(rowCount);
    if (count == 0)
        return;
    source_->ReadAt(head_.PixelOffset + width * static_cast<std::uint64_t>(firstRow) * kBytesPerWord, words,
                 static_cast<std::size_t>(count * kBytesPerWord));
    if constexpr (std::endian::native == std::endian::big) {
        for (std::uint64_t i = 0; i < count; ++i)
            words[i] = static_cast<std::uint16_t>(words[i] >> 8 | words[i] << 8);
    }
}

std::uint16_t TextureReader::ReadWord(std::int32_t x, std::int32_t y)
{
    if (x < 0 || y < 0 || x >= head_.Header.Width || y >= head_.Header.Height)
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    const std::uint64_t index = std::uint64_t(y) * std::uint64_t(head_.Header.Width) + std::uint64_t(x);
    std::uint8_t bytes[2];
    source_->ReadAt(head_.PixelOffset + index * kBytesPerWord, bytes, sizeof bytes);
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void TextureReader::ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                             std::ptrdiff_t stride)
{
    if (firstRow < 0 || rowCount < 0 || firstRow > head_.Header.Height - rowCount)
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    const std::size_t width = static_cast<std::size_t>(head_.Header.Width);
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
            head_.PixelOffset + std::uint64_t(firstRow + r) * width * kBytesPerWord;
        std::uint8_t* out = dst + r * stride;
        for (std::size_t x = 0; x < width; x += chunkWords) {
            const std::size_t n = std::min(chunkWords, width - x);
            source_->ReadAt(rowStart + x * kBytesPerWord, buffer, n * kBytesPerWord);
            if constexpr (std::endian::native == std::endian::big) {
                for (std::size_t i = 0; i < n; ++i)
                    buffer[i] = static_cast<std::uint16_t>(buffer[i] >> 8 | buffer[i] << 8);
            }
            converter_.ConvertRow(buffer, n, out + x * 3);
        }
    }
}

} // namespace tqx
