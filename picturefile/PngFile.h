#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "AtomicFile.h"
#include "BinaryFile.h"
#include "Limits.h"
#include "PictureReader.h"
#include "PictureWriter.h"
#include "PngEncoder.h"
#include "PngHeader.h"

namespace tqx {

struct PngReadState;
struct PngWriteState;

// An interlaced PNG is read whole, and a written PNG's size is checked against the same bound: those
// pictures are limited to kMaxHeldPixels (Limits.h). Other PNG files are read a row at a time, at any size.

// Reads a PNG file through libpng's row-by-row interface. Every kind (palette with or without
// transparency, grey with a transparent colour, 1-, 2-, 4-, 8- and 16-bit samples, interlaced)
// comes out as 8-bit BGRA, opaque where the file has no alpha, with the samples as stored: no gamma,
// chromaticity, sRGB or ICC chunk changes a pixel, samples of fewer bits are widened by repeating
// their bits (a 4-bit 0xA gives 0xAA), and a 16-bit sample keeps its own high byte. The size is
// checked before anything is allocated for the picture: each side at most tqx::kMaxDimension, no
// more pixels than the file's length can hold at deflate's largest ratio, and for an interlaced
// file (held whole) at most kMaxHeldPixels. Rows are decoded as they are asked for, so rows asked
// for in order cost one pass; asking for an earlier row starts the file over.
// Throws tqx::FileError: "Cannot open file <path>: <reason>", "Picture size W x H is not supported",
// NotEnoughMemoryError when an interlaced file's picture cannot be had, or
// "PNG image is not valid: <what libpng found>" (also from ReadRows, for damage found further on:
// a bad CRC, a missing or misplaced chunk, a cut-off file; the end of the file is checked when the
// last row is read).
class PngReader final : public PictureReader {
public:
    explicit PngReader(const std::filesystem::path& path);
    // The open `file`, whose first `headSize` bytes (the whole file when it is shorter) have been
    // read into `head`: libpng is given those from memory and the rest from the file.
    PngReader(std::unique_ptr<BinaryFile> file, const std::uint8_t* head, std::size_t headSize);
    ~PngReader() override;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    bool HasAlpha() const override { return hasAlpha_; }
    void ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                  std::ptrdiff_t stride) override;

private:
    void Open();

    std::unique_ptr<BinaryFile> file_;
    std::uint8_t head_[kPngHeadSize] = {};
    std::size_t headSize_ = 0;
    std::unique_ptr<PngReadState> state_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool hasAlpha_ = false;
};

// Writes a 24-bit PNG (8-bit RGB, an sRGB chunk) a row at a time, top row first, each row
// 3 * width bytes of blue-green-red; or `withAlpha`, a 32-bit one (8-bit RGBA) of rows of
// 4 * width bytes of blue-green-red-alpha; through PngEncoder at `level` (PngEncoder.h), so only a
// few bands of rows are held, never the picture. Written through tqx::AtomicFile, so a failure
// leaves the old file or none. Throws tqx::FileError: the size error of CheckPngPictureSize
// (before anything is created), "Cannot create file <target>", "Cannot write file <target>" (and
// ": <what the compressor found>" when it fails); with IfExists::Refuse, OutputExists for an
// existing target; std::invalid_argument for a level outside kFastestPngLevel..kSmallestPngLevel.
class PngWriter final : public PictureWriter {
public:
    PngWriter(const std::filesystem::path& target, std::int32_t width, std::int32_t height,
              bool withAlpha = false, IfExists ifExists = IfExists::Replace, int level = kDefaultPngLevel);
    ~PngWriter() override;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    RowOrder Order() const override { return RowOrder::TopFirst; }
    int BytesPerPixel() const override { return bytesPerPixel_; }
    std::size_t PreferredStride() const override { return std::size_t(width_) * std::size_t(bytesPerPixel_); }

    void WriteRows(const std::uint8_t* rows, std::int32_t rowCount, std::ptrdiff_t stride) override;
    void Commit() override;

private:
    std::unique_ptr<PngWriteState> state_;
    std::int32_t width_;
    std::int32_t height_;
    int bytesPerPixel_;
    std::int32_t rowsWritten_ = 0;
};

// Throws "Picture size W x H is not supported" for a side outside 0..tqx::kMaxDimension, and a
// size error for more than kMaxHeldPixels pixels.
void CheckPngPictureSize(std::int32_t width, std::int32_t height);

// True if the bytes start with the PNG signature (at least 8 bytes are needed).
bool HasPngSignature(const std::uint8_t* data, std::size_t size);

} // namespace tqx
