#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "Dither.h"
#include "EncodeKernels.h"
#include "PictureWriter.h"
#include "TextureFormat.h"

namespace tqx {

// "R-G-B-A" as in the layout description, e.g. "5-6-5-0". Accepts only layouts that decode exactly:
// every count 0..8, the four adding up to 16, GreenBits + BlueBits >= 8 and the colour counts at
// least 8. Throws TextureError naming the text otherwise.
TChannelBits ParseLayout(const std::string& text);

// Packs 8-bit channels into pixel words; each channel keeps its top bits, the inverse of the
// decoder's rule, so decoding and encoding again gives the same words.
class PixelEncoder {
public:
    explicit PixelEncoder(const TChannelBits& bits); // bits as accepted by ParseLayout

    std::uint16_t Encode(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) const
    {
        return static_cast<std::uint16_t>((blue >> blueDrop_) | (green >> greenDrop_) << greenAt_ |
                                          (red >> redDrop_) << redAt_ | (alpha >> alphaDrop_) << alphaAt_);
    }
    // `count` pixels of `bytesPerPixel` bytes each (3: blue-green-red, opaque; 4: blue-green-red-alpha).
    void EncodeRow(const std::uint8_t* src, std::size_t count, int bytesPerPixel, std::uint16_t* dst) const;

private:
    unsigned blueDrop_, greenDrop_, redDrop_, alphaDrop_;
    unsigned greenAt_, redAt_, alphaAt_;
    detail::EncodeFields bgr_;
    detail::EncodeBgrLoop bgrLoop_; // the fastest loop the processor runs
};

// Writes a texture file: version 1, or version 0 with HasExtraBlock = 0. Rows go top row first,
// as blue-green-red-alpha bytes that the layout's PixelEncoder packs into words, or as words.
// Written through AtomicFile, so a failure leaves the old file or none. With `dither`, the rows
// given to WriteRows go through a Ditherer first (the error spreading over the whole picture).
class TextureWriter final : public PictureWriter {
public:
    TextureWriter(const std::filesystem::path& target, std::int32_t width, std::int32_t height,
                  const TChannelBits& bits, std::uint32_t version = 1, bool dither = false);

    RowOrder Order() const override { return RowOrder::TopFirst; }
    int BytesPerPixel() const override { return 4; }
    std::size_t PreferredStride() const override { return std::size_t(width_) * 4; }

    // Rows of 4 * width bytes, blue-green-red-alpha; each channel keeps its top bits.
    void WriteRows(const std::uint8_t* rows, std::int32_t rowCount, std::ptrdiff_t stride) override;
    // Rows of 3 * width bytes, blue-green-red, opaque, row r at rows + r * step; not dithered.
    void WriteBgrRows(const std::uint8_t* rows, std::int32_t rowCount, std::ptrdiff_t step);
    // Rows already packed: rowCount * width words, one row after another.
    void WriteWords(const std::uint16_t* words, std::int32_t rowCount);
    void Commit() override;

private:
    AtomicFile file_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t rowsWritten_ = 0;
    PixelEncoder encoder_;
    std::vector<std::uint16_t> words_; // the band being encoded
    std::optional<Ditherer> ditherer_;
    std::vector<std::uint8_t> dithered_; // one row, with dithering
};

} // namespace tqx
