#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tqx {

// A BMP or PNG picture read in bands of rows, whatever the file's kind.
class PictureReader {
public:
    virtual ~PictureReader() = default;

    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    // True if the file holds an alpha channel; without one every pixel reads as opaque.
    virtual bool HasAlpha() const = 0;
    // Picture rows [firstRow, firstRow + rowCount), row 0 the top, each 4 * Width bytes of
    // blue-green-red-alpha at `dst + i * stride` (stride may be negative). Rows may be read in any
    // order. Throws FileError "Stream read error" for rows outside the picture or no longer in
    // the file.
    virtual void ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                          std::ptrdiff_t stride) = 0;

    // Called with a band of rows: its top row, the number of rows, and the step in bytes from one
    // row to the next (negative when the file stores its rows bottom first).
    using BgrBandVisitor =
        std::function<void(const std::uint8_t* topRow, std::int32_t rowCount, std::ptrdiff_t step)>;
    // For files that store opaque 3-byte blue-green-red pixels (a 24-bit BMP): every row, top
    // first, as stored, with no copy or widening, and true. Any other file visits nothing and
    // gives false; ReadRows reads it.
    virtual bool VisitBgrRows(const BgrBandVisitor& visit)
    {
        static_cast<void>(visit);
        return false;
    }
};

} // namespace tqx
