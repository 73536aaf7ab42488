#pragma once

// The one PNG writer of thumbnails: tqx-thumbnailer's output and the entries the viewer stores in
// the freedesktop thumbnail cache are made by EncodeThumbnailPng, so the same picture gives the
// same pixels, colour type and image data through either.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tqx {

// A text chunk of a thumbnail. Keyword: 1 to 79 printable ASCII characters, no space at either
// end and no two in a row. Text: UTF-8 without NUL bytes; written as tEXt when it is ASCII (as
// Thumb::URI, a URI, and Thumb::MTime, digits, always are: readers of the cache such as GIO look
// for them in tEXt only), otherwise as an uncompressed iTXt.
struct PngText {
    std::string Keyword;
    std::string Text;
};

// A thumbnail as the bytes of a PNG file, made in memory: 8-bit RGBA when `withAlpha`, else 8-bit
// RGB, an sRGB chunk, then `texts` in order, all before the image data. The pixels are rows of
// 4 * width bytes, red-green-blue-alpha, row 0 at `topRow` and each following row `stride` bytes
// on; without alpha the alpha bytes are not read. Each row takes whichever of the five filters
// leaves the smallest sum of absolute byte values, and the data is deflated with run-length matches
// only (zlib's Z_RLE): on filtered rows nearly the size of zlib's default, in a third of its time.
// Throws std::invalid_argument for a side outside 1..kMaxDimension or a keyword or text as above
// does not allow, std::runtime_error if zlib fails (it fails only for want of memory), and FileError
// in a build without zlib.
std::vector<std::uint8_t> EncodeThumbnailPng(std::int32_t width, std::int32_t height, const std::uint8_t* topRow,
                                             std::ptrdiff_t stride, bool withAlpha,
                                             std::span<const PngText> texts = {});

} // namespace tqx
