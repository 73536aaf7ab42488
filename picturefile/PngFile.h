#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace tqx {

// libpng's simplified interface holds the whole picture in memory, so PNG pictures are limited to
// this many pixels: 1 GiB of blue-green-red-alpha bytes at most (16384 x 16384, say).
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t{1} << 28;

// A picture read from a PNG file: Width * Height pixels, blue-green-red-alpha, top row first, rows
// 4 * Width bytes apart.
struct PngPicture {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::unique_ptr<std::uint8_t[]> Pixels;
};

// Any PNG (palette, grey, 16-bit channels, interlaced) comes out as 8-bit BGRA, opaque where the
// file has no alpha. The size is checked before the picture is allocated: each side at most
// tqx::kMaxDimension, at most kMaxPngPixels, and no more pixels than the file's length can hold
// at deflate's largest ratio. Throws tqx::TextureError: "Cannot open file <path>", "Picture size
// W x H is not supported", or "PNG image is not valid: <what libpng found>".
PngPicture ReadPng(const std::filesystem::path& path);

// Writes a 24-bit PNG of the picture whose row 0 is at `topRow`, rows `stride` bytes apart, each
// 3 * width bytes of blue-green-red. Written through tqx::AtomicFile, so a failure leaves the old
// file or none. Throws tqx::TextureError.
void WritePng(const std::filesystem::path& target, std::int32_t width, std::int32_t height,
              const std::uint8_t* topRow, std::ptrdiff_t stride);

// Throws "Picture size W x H is not supported" for a side outside 0..tqx::kMaxDimension, and a
// size error for more than kMaxPngPixels pixels.
void CheckPngPictureSize(std::int32_t width, std::int32_t height);

// True if the bytes start with the PNG signature (at least 8 bytes are needed).
bool HasPngSignature(const std::uint8_t* data, std::size_t size);

} // namespace tqx
