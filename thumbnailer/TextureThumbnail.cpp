#include "TextureThumbnail.h"

#include <cerrno>
#include <fstream>
#include <vector>

#include "FileError.h"
#include "ScaledRows.h"
#include "TextureReader.h"
#include "ThumbnailPng.h"

namespace tqx {

namespace {

// Writes the finished file into `target`, opened for writing and truncated, so that the target
// keeps its inode and whoever holds it open reads the new bytes.
void WriteInto(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& target)
{
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        throw FileError(ErrorCode::CannotCreate,
                        CannotCreateFileMessage(PathText(target), ReasonOf({errno, std::generic_category()})));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        throw FileError(ErrorCode::CannotWrite, "Cannot write file " + PathText(target));
}

} // namespace

void WriteTextureThumbnail(const std::filesystem::path& input, const std::filesystem::path& output,
                           std::int32_t longest)
{
    TextureReader reader(input);
    const PictureSize size = FitWithin({reader.Width(), reader.Height()}, longest);
    if (size.Width < 1 || size.Height < 1)
        throw PictureSizeError(size.Width, size.Height, " has no thumbnail");
    const auto stride = static_cast<std::size_t>(size.Width) * 4;
    std::vector<std::uint8_t> rgba(stride * std::size_t(size.Height));
    const bool alpha = ReadScaledRows(reader, size, ByteOrder::Rgba, rgba.data(), std::ptrdiff_t(stride));
    // Encoded whole before the output is touched, so a failure leaves the output as it was. No
    // text chunks: the thumbnail service that runs us writes Thumb::URI and Thumb::MTime into the
    // entry it makes of this file.
    WriteInto(EncodeThumbnailPng(size.Width, size.Height, rgba.data(), std::ptrdiff_t(stride), alpha), output);
}

} // namespace tqx
