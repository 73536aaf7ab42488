#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "BinaryFile.h"
#include "BmpInfo.h"
#include "PictureReader.h"

namespace tqx {

// Reads an uncompressed 24- or 32-bit BMP file: BI_RGB, or BI_BITFIELDS / BI_ALPHABITFIELDS whose
// masks each pick one whole byte of the pixel; rows stored bottom-up or top-down. The constructor
// does every check, each failure a TextureError:
//   open                                 "Cannot open file <path>"
//   headers, pixel offset, file length   "Bitmap image is not valid"
//   other bit counts                     "Bitmap image is N-bit; only 24-bit and 32-bit ..."
//   compressed, or masks not whole bytes "Bitmap image is compressed; ..." / "... channel masks ..."
//   a side above kMaxDimension           "Picture size W x H is not supported"
// The file must hold every row the headers claim (the last row may lack its padding) before
// anything is allocated for the picture, so a short file claiming a huge picture fails at once.
class BmpReader final : public PictureReader {
public:
    explicit BmpReader(const std::filesystem::path& path);

    std::int32_t Width() const override { return info_.Width; }
    std::int32_t Height() const override { return info_.Height; }
    // True if the file has an alpha mask; without one every pixel reads as opaque.
    bool HasAlpha() const override { return alphaShift_ >= 0; }
    const TBmpInfo& Info() const { return info_; }

    // Picture rows [firstRow, firstRow + rowCount), row 0 the top of the picture, into `dst`: row
    // firstRow at `dst`, each following one `stride` bytes further on. Each row receives 4 * Width
    // bytes, blue-green-red-alpha. Throws "Stream read error" if the file no longer holds the rows.
    void ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                  std::ptrdiff_t stride) override;

private:
    BinaryFile file_;
    TBmpInfo info_;
    int bytesPerPixel_ = 0;
    std::uint64_t rowBytes_ = 0; // in the file, padded to 4 bytes
    // Bit positions of each channel's byte in a 32-bit pixel; -1: no alpha (opaque).
    int blueShift_ = 0, greenShift_ = 8, redShift_ = 16, alphaShift_ = -1;
    std::vector<std::uint8_t> row_;
};

} // namespace tqx
