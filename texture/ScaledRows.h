#pragma once

// Pictures of a texture with their alpha, at the texture's size or smaller, for the programs that
// hand textures to other software (image-format plugins, thumbnailers). Smaller pictures read only
// some of the texture's rows.

#include <cstddef>
#include <cstdint>

#include "TextureFormat.h"
#include "TextureReader.h"
#include "TextureWords.h"

namespace tqx {

// A width and a height.
struct PictureSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// The largest size no side of which exceeds `longest`, with the aspect of `size` kept (each side
// rounded to the nearest, at least 1) and never larger than `size` itself.
PictureSize FitWithin(PictureSize size, std::int32_t longest);

// The bytes of an output pixel in order. Bgr and Rgb leave alpha out (three bytes a pixel); the
// colour of a smaller picture is still weighted by it.
enum class ByteOrder { Bgra, Rgba, Bgr, Rgb };

// 4 for Bgra and Rgba, 3 for Bgr and Rgb.
inline constexpr std::size_t BytesPerPixel(ByteOrder order)
{
    return order == ByteOrder::Bgra || order == ByteOrder::Rgba ? 4 : 3;
}

inline constexpr std::int32_t kRowsPerBox = 4;

// The rows of the box of output row `box`, `rows` source rows tall, that a smaller picture reads, as
// offsets from the box's top in increasing order; returns how many there are. A box of at most
// kRowsPerBox rows is read whole. A taller one is cut into kRowsPerBox equal bands and one row of
// each is read: in each band a group of four rows (one hashed from `box` when the band holds more
// than one group), and in that group the row that a permutation of 0..3 hashed from `box` gives the
// band; a band of fewer than four rows is spread over as one group. So a box of 16 rows, or of a
// multiple of 16, reads one row of each residue modulo 4 (stripes of period 2 and 4 average
// exactly), and since each box reads rows of its own, what a finer pattern aliases into is an error
// that differs from box to box, grain rather than a pattern repeated box after box.
std::int32_t RowsReadOfBox(std::int32_t box, std::int32_t rows, std::int32_t offsets[kRowsPerBox]);

// Reads the texture as a picture of `size` (each side 1..the texture's own), BytesPerPixel(order)
// bytes a pixel in `order`, row 0 at `dst` and each following row `stride` bytes further on. At the
// texture's own size the colour is exactly the viewer's (TextureReader::ReadRows) and alpha is the
// viewer's too (AlphaOf, TextureWords.h): 255 for a layout without alpha.
//
// Smaller pictures: each output pixel stands for a box of source pixels; its colour is the
// alpha-weighted mean of the box and its alpha the mean alpha, taken over every column of the box
// and over the rows RowsReadOfBox gives. Only those rows are read, so a picture of a sixteenth of
// the height (or less) reads a quarter of the pixel block (or less).
// Throws TextureError as TextureReader does.
void ReadScaledRows(TextureReader& reader, PictureSize size, ByteOrder order, std::uint8_t* dst,
                    std::ptrdiff_t stride);

} // namespace tqx
