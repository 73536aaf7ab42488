#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "PictureReader.h"
#include "PictureWriter.h"

namespace tqx {

struct PngWriteState;

// libpng's simplified interface, which reads PNG files, holds the whole picture in memory, so PNG
// pictures are limited to this many pixels: 1 GiB of blue-green-red-alpha bytes at most (16384 x
// 16384, say).
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t{1} << 28;

// A picture read from a PNG file: Width * Height pixels, blue-green-red-alpha, top row first, rows
// 4 * Width bytes apart.
struct PngPicture {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool HasAlpha = false; // an alpha channel or a transparent colour in the file
    std::unique_ptr<std::uint8_t[]> Pixels;
};

// Any PNG (palette, grey, 16-bit channels, interlaced) comes out as 8-bit BGRA, opaque where the
// file has no alpha. The size is checked before the picture is allocated: each side at most
// tqx::kMaxDimension, at most kMaxPngPixels, and no more pixels than the file's length can hold
// at deflate's largest ratio. Throws tqx::TextureError: "Cannot open file <path>", "Picture size
// W x H is not supported", or "PNG image is not valid: <what libpng found>".
PngPicture ReadPng(const std::filesystem::path& path);

// A PNG file read whole by ReadPng when opened, and handed out in rows.
class PngReader final : public PictureReader {
public:
    explicit PngReader(const std::filesystem::path& path);

    std::int32_t Width() const override { return picture_.Width; }
    std::int32_t Height() const override { return picture_.Height; }
    bool HasAlpha() const override { return picture_.HasAlpha; }
    void ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                  std::ptrdiff_t stride) override;

private:
    PngPicture picture_;
};

// Writes a 24-bit PNG (8-bit RGB, an sRGB chunk, libpng's default compression and filters) a row at
// a time, top row first, each row 3 * width bytes of blue-green-red; only the compressor's window
// is held, never the picture. Written through tqx::AtomicFile, so a failure leaves the old file or
// none. Throws tqx::TextureError: the size error of CheckPngPictureSize (before anything is
// created), "Cannot create file <target>", "Cannot write file <target>" (and ": <what libpng
// found>" when libpng refuses).
class PngWriter final : public PictureWriter {
public:
    PngWriter(const std::filesystem::path& target, std::int32_t width, std::int32_t height);
    ~PngWriter() override;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    RowOrder Order() const override { return RowOrder::TopFirst; }
    int BytesPerPixel() const override { return 3; }
    std::size_t PreferredStride() const override { return std::size_t(width_) * 3; }

    void WriteRows(const std::uint8_t* rows, std::int32_t rowCount, std::ptrdiff_t stride) override;
    void Commit() override;

private:
    [[noreturn]] void Fail();

    std::unique_ptr<PngWriteState> state_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t rowsWritten_ = 0;
};

// Throws "Picture size W x H is not supported" for a side outside 0..tqx::kMaxDimension, and a
// size error for more than kMaxPngPixels pixels.
void CheckPngPictureSize(std::int32_t width, std::int32_t height);

// True if the bytes start with the PNG signature (at least 8 bytes are needed).
bool HasPngSignature(const std::uint8_t* data, std::size_t size);

} // namespace tqx
