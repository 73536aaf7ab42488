#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "AtomicFile.h"
#include "Dither.h"
#include "PictureWriter.h"
#include "PixelEncoder.h"
#include "TextureFormat.h"
#include "TextureLayout.h"

namespace tqx {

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
