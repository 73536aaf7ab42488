#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "BinaryFile.h"
#include "PixelConvert.h"
#include "TextureFormat.h"

namespace tqx {

// Reads one texture file. The constructor does every check that can be made without touching the
// pixels, in this order, each failure a TextureError:
//   open                        "Cannot open file <path>"
//   12-byte header              "Stream read error"
//   version 0 or 1              "Unsuported format or version!"
//   sizing (0..kMaxDimension)   "Picture size W x H is not supported"
//   extra flag, extra block,
//   descriptor, pixel block     "Stream read error" (the file is too short for what it claims)
// Only then does the caller allocate its picture, so a header claiming an absurd size fails before
// any memory is spent on it. Bytes after the pixel block are ignored.
//
// ReadRows converts pixels straight into the caller's rows, reading the file in small chunks, so no
// buffer ever holds the whole pixel block.
class TextureReader {
public:
    explicit TextureReader(const std::filesystem::path& path);

    const TTextureHeader& Header() const { return header_; }
    const TChannelBits& Channels() const { return channels_; }
    std::uint32_t HasExtraBlock() const { return hasExtraBlock_; }
    // Offset of the first pixel word in the file.
    std::uint64_t PixelOffset() const { return pixelOffset_; }
    std::int32_t Width() const { return header_.Width; }
    std::int32_t Height() const { return header_.Height; }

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
    BinaryFile file_;
    TTextureHeader header_;
    TChannelBits channels_;
    std::uint32_t hasExtraBlock_ = 0;
    std::uint64_t pixelOffset_ = 0;
    PixelConverter converter_;
    std::vector<std::uint16_t> chunk_; // words being converted by ReadRows, kept between calls
};

// Throws the sizing error for a header whose Width or Height lies outside 0..kMaxDimension.
void CheckPictureSize(std::int32_t width, std::int32_t height);

} // namespace tqx
