#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace tqx {

// A BMP or PNG picture to be encoded or compared, read in bands of rows.
class ImageSource {
public:
    virtual ~ImageSource() = default;

    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    // Picture rows [firstRow, firstRow + rowCount), row 0 the top, each 4 * Width bytes of
    // blue-green-red-alpha at `dst + i * stride`. Throws tqx::TextureError.
    virtual void ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                          std::ptrdiff_t stride) = 0;
};

// Opens a 24- or 32-bit BMP (read a band at a time) or a PNG (read whole). The kind is told by the
// file's signature; a file with neither signature is taken for a PNG if its extension, upper-cased,
// is .PNG and for a BMP otherwise, so that a damaged file gets the message of its kind.
// Throws tqx::TextureError.
std::unique_ptr<ImageSource> OpenImage(const std::filesystem::path& path);

} // namespace tqx
