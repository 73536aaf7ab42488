#pragma once

// Pictures of a texture with their alpha, at the texture's size or smaller, for the programs that
// hand textures to other software (image-format plugins, thumbnailers). Smaller pictures are box
// means over every texel.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PixelConvert.h"
#include "ScaledRowsKernels.h"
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

// Makes the picture ReadScaledRows makes from the texture's rows, handed to it one at a time by
// whoever has them: a reader, or a loader whose bytes arrive in pieces. NextRow names every row in
// order, top to bottom, so a stream keeps no more than one row. The constructor throws the size
// error of ReadScaledRows.
class ScaledRowWriter {
public:
    ScaledRowWriter(PictureSize source, const TChannelBits& bits, PictureSize size, ByteOrder order,
                    std::uint8_t* dst, std::ptrdiff_t stride);

    // The source row wanted next, or -1 when the picture is complete.
    std::int32_t NextRow() const;
    // The output rows written so far, from the top: rows [0, RowsDone()) hold their final bytes
    // (but for the alpha that AddRow may set after the last row).
    std::int32_t RowsDone() const { return row_; }
    // The words of row NextRow(), source.Width of them. After the last row, a texture whose alpha
    // bits are all 0 (AnyAlphaBits, TextureWords.h) has every output alpha byte set to 255: the
    // colour is then the plain mean already, as for boxes without alpha.
    void AddRow(const std::uint16_t* words);
    // Whether the picture carries alpha: the layout has alpha bits and some row added so far has
    // one set. Once the picture is complete, false means it was made opaque.
    bool CarriesAlpha() const { return alphaSeen_; }

private:
    // Adds the row (its words, and alpha_) to the column sums of the current output row.
    void AddToColumns(const std::uint16_t* words);
    // The last source row of output row row_ has been added: its boxes are written out.
    void FinishOutputRow();
    // Every output pixel's alpha byte set to 255, for a texture without any alpha bit set.
    void MakeOpaque();

    PictureSize source_;
    PictureSize size_;
    ByteOrder order_;
    std::uint8_t* dst_;
    std::ptrdiff_t stride_;
    PixelConverter converter_;
    AlphaField field_;
    bool full_;                               // at the texture's own size: each row as it is
    bool alphaSeen_ = false;                  // a row added had an alpha bit set
    std::vector<std::uint8_t> alphaOfValue_;  // AlphaOf of each value of the alpha field
    std::vector<std::uint8_t> bgr_;           // the row being added, converted
    std::vector<std::uint8_t> alpha_;         // its alpha, one byte a pixel
    // Per source column, over the rows of the current output row so far: blue, green and red
    // (3 a column), the same each times alpha, and alpha. A box is at most kMaxDimension rows
    // tall, so even a sum of 255 * 255 products stays below 2^32. The plain sums gather in 16 bits
    // first, half the memory traffic, and move to 32 bits before 257 rows of 255 could overflow them.
    void MovePlainSums();
    // Opaque layouts whose every colour byte is one bit field of the word moved up, (word >> lo &
    // mask) << up, as the converter's shifts and masks make them: the fields are summed straight
    // from the words, each channel in its own plane of columnPlain16_ and columnPlain_ (blue,
    // green, red, each source.Width long), and moved up when they go to 32 bits. Found by SplitFields, which checks it against the converter for every word.
    struct Field {
        unsigned lo = 0, mask = 0, up = 0;
    };
    bool SplitFields();
    bool fields_ = false;
    Field field3_[3];
    std::vector<std::uint16_t> columnPlain16_;
    std::int32_t rows16_ = 0;                 // rows in columnPlain16_
    bool moved_ = false;                      // columnPlain_ holds sums of the current output row
    detail::FieldSumKernel fieldSums_ = detail::FieldSumKernel::Portable; // the loop that adds the fields
    std::vector<std::uint32_t> columnPlain_;
    std::vector<std::uint32_t> columnWeighted_;
    std::vector<std::uint32_t> columnAlpha_;
    std::vector<std::uint32_t> boxStart_;     // first source column of each output column, and the end
    std::vector<std::uint64_t> boxPlain_;     // the plain sums of each box of the output row, 3 a box
    std::int32_t next_ = 0;                   // the source row wanted next
    std::int32_t row_ = 0;                    // the output row being made
    std::int32_t bottom_ = 0;                 // the source row below its box
};

// Reads the texture as a picture of `size` (each side 1..the texture's own), BytesPerPixel(order)
// bytes a pixel in `order`, row 0 at `dst` and each following row `stride` bytes further on. At the
// texture's own size the colour is exactly the viewer's (TextureReader::ReadRows) and alpha is the
// viewer's too (AlphaOf, TextureWords.h): 255 for a layout without alpha.
//
// Smaller pictures: each output pixel (x, y) stands for a box of source pixels, the columns
// [x * W / size.Width, (x + 1) * W / size.Width) of the rows [y * H / size.Height,
// (y + 1) * H / size.Height), W x H the texture's size; its colour is the
// alpha-weighted mean of every pixel of the box and its alpha the mean alpha (a box with no alpha
// at all takes the plain mean colour; layouts without alpha the plain means and 255). Every row is
// read, in bands of several rows a call. A texture whose alpha bits are all 0 comes out opaque
// (ScaledRowWriter::AddRow). Returns whether the picture carries alpha
// (ScaledRowWriter::CarriesAlpha).
// Throws FileError as TextureReader does.
bool ReadScaledRows(TextureReader& reader, PictureSize size, ByteOrder order, std::uint8_t* dst,
                    std::ptrdiff_t stride);

} // namespace tqx
