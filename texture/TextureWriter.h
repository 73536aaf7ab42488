#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "AtomicFile.h"
#include "ByteSink.h"
#include "Dither.h"
#include "PictureWriter.h"
#include "PixelEncoder.h"
#include "TextureFormat.h"
#include "TextureLayout.h"

namespace tqx {

// Writes a texture: version 1, or version 0 with HasExtraBlock = 0. Rows go top row first, as
// blue-green-red-alpha bytes that the layout's PixelEncoder packs into words, or as words. Written
// to any ByteSink; to a path through AtomicFile, so a failure leaves the old file or none. With
// `dither`, the rows given to WriteRows go through a Ditherer first (the error spreading over the
// whole picture).
//
// The constructors refuse, before anything is created or written, a side outside 0..kMaxDimension
// (PictureSizeError "Picture size W x H is not supported") and a version above 1
// (UnsupportedVersion "Unsuported format or version!"). Rows beyond the height, dithered 3-byte
// rows, and a Commit before every row are the caller's faults: the sink fails (ByteSink::Fail;
// for a path "Cannot write file <target>", the new file dropped), and nothing is committed.
class TextureWriter final : public PictureWriter {
public:
    // With IfExists::Refuse an existing target is not replaced (OutputExists, here or at Commit).
    TextureWriter(const std::filesystem::path& target, std::int32_t width, std::int32_t height,
                  const TChannelBits& bits, std::uint32_t version = 1, bool dither = false,
                  IfExists ifExists = IfExists::Replace);
    // Writes to `sink`, which outlives the writer; Commit() commits it.
    TextureWriter(ByteSink& sink, std::int32_t width, std::int32_t height, const TChannelBits& bits,
                  std::uint32_t version = 1, bool dither = false);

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
    // Makes the checks; the public constructors then give the sink to Begin.
    TextureWriter(std::int32_t width, std::int32_t height, const TChannelBits& bits, std::uint32_t version,
                  bool dither);
    // Writes the head to `sink`.
    void Begin(ByteSink& sink, std::uint32_t version, const TChannelBits& bits);

    std::unique_ptr<AtomicFile> file_; // the file written, for a path
    ByteSink* sink_ = nullptr;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t rowsWritten_ = 0;
    PixelEncoder encoder_;
    std::vector<std::uint16_t> words_; // the band being encoded
    std::optional<Ditherer> ditherer_;
    std::vector<std::uint8_t> dithered_; // one row, with dithering
};

} // namespace tqx
