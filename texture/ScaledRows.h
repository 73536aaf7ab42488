#pragma once

// Pictures of a texture with their alpha, at the texture's size or smaller, for the programs that
// hand textures to other software (image-format plugins, thumbnailers). Smaller pictures read only
// some of the texture's rows.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PixelConvert.h"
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

// Makes the picture ReadScaledRows makes from the texture's rows, handed to it one at a time by
// whoever has them: a reader, or a loader whose bytes arrive in pieces. Only the rows NextRow names
// are wanted, always further down than the last, so a stream can skip the others as they pass and
// keep no more than one row. The constructor throws the size error of ReadScaledRows.
class ScaledRowWriter {
public:
    ScaledRowWriter(PictureSize source, const TChannelBits& bits, PictureSize size, ByteOrder order,
                    std::uint8_t* dst, std::ptrdiff_t stride);

    // The source row wanted next, or -1 when the picture is complete.
    std::int32_t NextRow() const;
    // The words of row NextRow(), source.Width of them.
    void AddRow(const std::uint16_t* words);

private:
    // Running sums of one output pixel's box. With at most kMaxDimension columns and kRowsPerBox
    // rows in a box, a sum of 255 * 255 products stays below 2^35: 64 bits hold it.
    struct BoxSum {
        std::uint64_t weighted[3] = {0, 0, 0}; // blue, green, red, each times alpha
        std::uint64_t plain[3] = {0, 0, 0};    // blue, green, red
        std::uint64_t alpha = 0;
        std::uint64_t count = 0;
    };

    // Output row row_ starts: which source rows it takes.
    void StartBox();

    PictureSize source_;
    PictureSize size_;
    ByteOrder order_;
    std::uint8_t* dst_;
    std::ptrdiff_t stride_;
    PixelConverter converter_;
    AlphaField field_;
    bool full_;                               // at the texture's own size: each row as it is
    std::vector<std::uint8_t> alphaOfValue_;  // AlphaOf of each value of the alpha field
    std::vector<std::uint32_t> boxOf_;        // the output column of each source column
    std::vector<BoxSum> sums_;                // the current output row's boxes
    std::vector<std::uint8_t> bgr_;           // the row being added, converted
    std::int32_t row_ = 0;                    // the output row being made
    std::int32_t top_ = 0;                    // its box's top source row
    std::int32_t offsets_[kRowsPerBox] = {};  // the rows it takes, from top_
    std::int32_t samples_ = 0;
    std::int32_t sample_ = 0;                 // of those, the next one wanted
};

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
