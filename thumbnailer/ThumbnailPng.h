#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tqx {

// A thumbnail as the bytes of a PNG file, made in memory: 8-bit RGB, an sRGB chunk, from rows of
// 3 * width bytes of blue-green-red, row 0 at `topRow` and each following row `stride` bytes on.
// Each row takes whichever of the five filters leaves the smallest sum of absolute byte values, and
// the data is deflated with run-length matches only (zlib's Z_RLE): on filtered rows nearly the
// size of zlib's default, in a third of its time. width and height are 1..the size of any texture.
// Throws std::runtime_error if zlib fails (it fails only for want of memory).
std::vector<std::uint8_t> EncodeThumbnailPng(std::int32_t width, std::int32_t height, const std::uint8_t* topRow,
                                             std::ptrdiff_t stride);

} // namespace tqx
