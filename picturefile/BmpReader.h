#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "BinaryFile.h"
#include "BmpInfo.h"
#include "PictureReader.h"

namespace tqx {

// A BMP file opened and its headers parsed (ParseBmpInfo), nothing more checked yet: what a caller
// may look at (the picture's size) before BmpReader checks the rest and reads the palette.
struct BmpHead {
    std::unique_ptr<BinaryFile> file;
    TBmpInfo info;
};

// Parses the headers from the first `size` bytes of `file` (all of it when it is shorter than
// kBmpProbeSize), read into `head`. Throws FileError "Bitmap image is not valid" if they do not
// describe a BMP picture.
BmpHead ReadBmpHead(std::unique_ptr<BinaryFile> file, const std::uint8_t* head, std::size_t size);
// Opens the file and reads its headers (one read). Throws FileError "Cannot open file <path>",
// "Bitmap image is not valid".
BmpHead ReadBmpHead(const std::filesystem::path& path);

// Reads every valid BMP file:
//   1, 2, 4 and 8 bits per pixel through a palette (as long as the file states, at most as long
//     as the bit count allows); an index past the palette reads as opaque black;
//   RLE8 and RLE4 (runs, literal runs, end of line, end of picture, delta moves; pixels the
//     stream never reaches, by a move or because the file ends, read as opaque black);
//   16 and 32 bits through channel masks: those of the header (BI_BITFIELDS, BI_ALPHABITFIELDS,
//     the alpha mask of a V3, V4 or V5 header), or 5-5-5 and 8-8-8 without; each mask must be one
//     run of bits, and a channel of n bits gives v * 255 / (2^n - 1) rounded when n <= 8, its
//     top 8 bits when n > 8;
//   24 bits; rows bottom-up or top-down (not for RLE);
//   OS/2 headers of 12 and 16 to 64 bytes, Windows headers of 40, 52, 56, 108 and 124 bytes;
//   a colour profile is ignored.
// The constructors do every check (ReadBmpHead's first), each failure a FileError:
//   open                                    "Cannot open file <path>"
//   headers, palette, pixel offset, length  "Bitmap image is not valid"
//   embedded JPEG or PNG data, 64-bit, OS/2 Huffman 1D or RLE24, masks that are not one run of
//   bits, other compressions            "Bitmap image ...; it cannot be encoded" (each its own)
//   a side above kMaxDimension              "Picture size W x H is not supported"
// An uncompressed file must hold every row the headers claim (the last row may lack its padding)
// before anything is allocated; an RLE stream is read and checked whole when the file is opened
// (a stream that runs past the picture is not valid), and only its row starts are kept, so memory
// follows the file's length and the picture's height, never its area.
class BmpReader final : public PictureReader {
public:
    explicit BmpReader(const std::filesystem::path& path);
    // The file ReadBmpHead has opened and whose headers it has parsed.
    explicit BmpReader(BmpHead head);

    std::int32_t Width() const override { return info_.Width; }
    std::int32_t Height() const override { return info_.Height; }
    // True if the file has an alpha mask; without one every pixel reads as opaque.
    bool HasAlpha() const override { return alpha_.mask != 0; }
    const TBmpInfo& Info() const { return info_; }

    // Picture rows [firstRow, firstRow + rowCount), row 0 the top of the picture, into `dst`: row
    // firstRow at `dst`, each following one `stride` bytes further on. Each row receives 4 * Width
    // bytes, blue-green-red-alpha. Throws "Stream read error" if the file no longer holds the rows.
    void ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                  std::ptrdiff_t stride) override;
    // A 24-bit file's rows as they are stored, top row first, a band at a time.
    bool VisitBgrRows(const BgrBandVisitor& visit) override;

    // One channel of a masked pixel: its bits, and the 8-bit value of each when it has 8 or fewer.
    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;
        int bits = 0;
        std::array<std::uint8_t, 256> scaled{};
        std::uint8_t Of(std::uint32_t pixel) const
        {
            const std::uint32_t v = (pixel & mask) >> shift;
            return bits <= 8 ? scaled[v] : static_cast<std::uint8_t>(v >> (bits - 8));
        }
    };

private:
    // Where decoding first enters a row of an RLE picture (file row order, the bottom first).
    struct RowStart {
        std::uint32_t offset = 0; // into stream_
        std::int32_t x = -1;      // -1: the stream never reaches the row
    };

    void ReadPalette(std::uint64_t at, std::uint64_t entries, int entryBytes);
    void ScanRle();
    void DecodeRleRow(std::int32_t fileRow, std::uint8_t* out) const;
    void DecodeRow(const std::uint8_t* src, std::uint8_t* out) const;
    // Reads picture rows [firstRow, firstRow + rowCount) of an uncompressed file in bands and gives
    // each band to `take` as (its top row's pixels, its row count, the step from one row to the
    // next, negative for a bottom-up file).
    template <class Take>
    void ForEachBand(std::int32_t firstRow, std::int32_t rowCount, const Take& take);

    std::unique_ptr<BinaryFile> file_;
    TBmpInfo info_;
    bool rle_ = false;
    std::uint64_t rowBytes_ = 0; // in the file, padded to 4 bytes
    std::size_t pixelRowBytes_ = 0; // of one row in the file without its padding
    std::vector<std::uint8_t> band_; // uncompressed rows read at once, at most kReadChunkBytes or a row
    std::vector<std::array<std::uint8_t, 4>> palette_; // blue, green, red, 255
    Channel red_, green_, blue_, alpha_;
    std::vector<std::uint8_t> stream_; // an RLE picture's compressed data
    std::vector<RowStart> rowStarts_;
};

} // namespace tqx
