#pragma once

// The one PNG writer of thumbnails: tqx-thumbnailer's output and the entries the viewer stores in
// the freedesktop thumbnail cache are made by EncodeThumbnailPng, so the same picture gives the
// same pixels, colour type and image data through either.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "PngEncoder.h" // PngText

namespace tqx {

// A thumbnail as the bytes of a PNG file, made in memory: 8-bit RGBA when `withAlpha`, else 8-bit
// RGB, an sRGB chunk, then `texts` in order, all before the image data. The pixels are rows of
// 4 * width bytes, red-green-blue-alpha, row 0 at `topRow` and each following row `stride` bytes
// on; without alpha the alpha bytes are not read. Made by PngEncoder (PngEncoder.h: its filters,
// its default level, text chunks as PngText allows), as every PNG we write.
// Throws std::invalid_argument for a side outside 1..kMaxDimension or a keyword or text PngText
// does not allow, std::runtime_error if the compressor fails, and FileError in a build without
// zlib.
std::vector<std::uint8_t> EncodeThumbnailPng(std::int32_t width, std::int32_t height, const std::uint8_t* topRow,
                                             std::ptrdiff_t stride, bool withAlpha,
                                             std::span<const PngText> texts = {});

} // namespace tqx
