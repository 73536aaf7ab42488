#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "BinaryFile.h"
#include "ByteSource.h"
#include "PixelConvert.h"
#include "TextureFormat.h"

namespace tqx {

// Reads one texture, from a file or from any other source of bytes. The constructor does every
// check that can be made without touching the pixels, in this order, each failure a FileError:
//   open (a path)               "Cannot open file <path>"
//   12-byte header, version,
//   sizing, extra flag          as ParseTextureHead (TextureFormat.h)
//   extra block, descriptor,
//   pixel block                 "Stream read error" (the file is too short for what it claims)
// A source that does not know its length (a stream) is asked for the last byte the header implies;
// the source is told that length as its limit (ByteSource::SetLimit) as soon as the head is parsed,
// so it holds no more than the texture's own bytes.
// Only then does the caller allocate its picture, so a header claiming an absurd size fails before
// any memory is spent on it. Bytes after the pixel block are ignored.
//
// ReadRows converts pixels straight into the caller's rows, reading the file in small chunks, so no
// buffer ever holds the whole pixel block.
class TextureReader {
public:
    explicit TextureReader(const std::filesystem::path& path);
    explicit TextureReader(std::unique_ptr<ByteSource> source);

    const TTextureHeader& Header() const { return head_.Header; }
    const TTextureHead& Head() const { return head_; }
    const TChannelBits& Channels() const { return channels_; }
    std::uint32_t HasExtraBlock() const { return head_.HasExtraBlock; }
    // Offset of the first pixel word in the file.
    std::uint64_t PixelOffset() const { return head_.PixelOffset; }
    std::int32_t Width() const { return head_.Header.Width; }
    std::int32_t Height() const { return head_.Header.Height; }

    // Converts picture rows [firstRow, firstRow + rowCount) into `dst`: row firstRow starts at `dst`,
    // each following row `stride` bytes further on (stride may be negative for bottom-up buffers).
    // Each row receives 3 * Width bytes, blue-green-red. Rows may be read in any order.
    // Throws "Stream read error" if the file no longer holds the data (it shrank since it was opened).
    void ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst, std::ptrdiff_t stride);

    // Raw pixel words of rows [firstRow, firstRow + rowCount) in file order, into `words`, which must
    // hold rowCount * Width words.
    void ReadWords(std::int32_t firstRow, std::int32_t rowCount, std::uint16_t* words);

    // The one raw word of pixel (x, y), which must lie inside the picture; two bytes are read.
    // Throws "Stream read error" if the file no longer holds it.
    std::uint16_t ReadWord(std::int32_t x, std::int32_t y);

private:
    void Open();

    std::unique_ptr<ByteSource> source_;
    TTextureHead head_;
    TChannelBits channels_;
    PixelConverter converter_;
    std::vector<std::uint16_t> chunk_; // words being converted by ReadRows, kept between calls
};

} // namespace tqx
