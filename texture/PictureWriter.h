#pragma once

#include <cstddef>
#include <cstdint>

namespace tqx {

// The order in which a writer takes a picture's rows: as its file holds them.
enum class RowOrder { TopFirst, BottomFirst };

// A picture file written a band of rows at a time (BMP, PNG, texture). Rows go in the writer's
// Order(), each BytesPerPixel() * width bytes of blue-green-red (3) or blue-green-red-alpha (4).
// Everything goes to a temporary file beside the target that Commit() renames into place; a failure,
// or a writer dropped before Commit(), leaves the old file or none.
class PictureWriter {
public:
    virtual ~PictureWriter() = default;

    virtual RowOrder Order() const = 0;
    virtual int BytesPerPixel() const = 0;
    // The distance between rows at which a band goes to the file with the least copying (a BMP row
    // with its padding); rows may be given at any stride.
    virtual std::size_t PreferredStride() const = 0;

    // Appends `rowCount` rows in Order(), row i read from `rows + i * stride` (stride may be
    // negative). More rows than the picture has left fail, and drop the temporary file.
    virtual void WriteRows(const std::uint8_t* rows, std::int32_t rowCount, std::ptrdiff_t stride) = 0;
    // Checks that every row was written and puts the file in place. Throws "Cannot write file
    // <target>" (rows missing, or the file could not be completed), leaving nothing behind.
    virtual void Commit() = 0;
};

} // namespace tqx
