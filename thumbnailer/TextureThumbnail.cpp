#include "TextureThumbnail.h"

#include <vector>

#include "PictureFile.h"
#include "ScaledRows.h"
#include "TextureError.h"
#include "TextureReader.h"

namespace tqx {

void WriteTextureThumbnail(const std::filesystem::path& input, const std::filesystem::path& output,
                           std::int32_t longest)
{
    TextureReader reader(input);
    const PictureSize size = FitWithin({reader.Width(), reader.Height()}, longest);
    if (size.Width < 1 || size.Height < 1)
        throw PictureSizeError(size.Width, size.Height, " has no thumbnail");
    const auto width = static_cast<std::size_t>(size.Width);
    std::vector<std::uint8_t> bgr(width * 3 * std::size_t(size.Height));
    ReadScaledRows(reader, size, ByteOrder::Bgr, bgr.data(), std::ptrdiff_t(width * 3));
    WritePicture(PictureFormat::Png, output, size.Width, size.Height, bgr.data(), std::ptrdiff_t(width * 3));
}

} // namespace tqx
